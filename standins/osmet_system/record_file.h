/*
 * The stand-in service's record file: each submitted record appended to the
 * file OSMET_RECORD_FILE names, whole or not at all, and a report of what
 * was delivered and what was not.
 *
 * The file stays open between records. Each record goes to the file the
 * name points to when it is submitted: a file renamed, deleted or replaced
 * underneath (rotated) is let go, and the next record is appended to the
 * file now at the name (made if missing), judged as any file is the first
 * time. A forked child opens the file for itself. The descriptor is
 * close-on-exec.
 *
 * Only the one write is locked, per file: this process's threads take a
 * mutex of the open file, and processes an exclusive flock on it, from the
 * size the write starts at to its end (or its cut-back). Nothing is held
 * across the other system calls (the door check, the stat of the name).
 */
#ifndef OSMET_RECORD_FILE_H
#define OSMET_RECORD_FILE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// Appends the record [bytes, bytes + length) to $OSMET_RECORD_FILE, if set.
void deliverToRecordFile(const uint8_t* bytes, size_t length);

struct DeliveryReport {
    size_t failed = 0;   // records not delivered, since the process started
    size_t records = 0;  // records delivered
    uint64_t bytes = 0;  // their bytes
};

DeliveryReport deliveryReport();
// The reason of the last failure, "" when none failed: a pointer stable
// until the next failure, and a copy.
const char* lastDeliveryError();
std::string lastDeliveryErrorCopy();

#endif  // OSMET_RECORD_FILE_H
