/*
 * A record file, as the door policy knows one: records of one length and
 * log code, each beginning with the diagnostic service's header (its
 * length and log code), one after the other with nothing in between. The
 * stand-in service appends them, the replay checks the file before it
 * sends anything, flp-doors checks it for the tools that are not C++.
 */
#ifndef DOORS_RECORD_FILES_H
#define DOORS_RECORD_FILES_H

#include <stdint.h>
#include <sys/types.h>

#include <string>

struct RecordShape {
    uint16_t length = 1780;     // FLP_BATCH_RECORD_SIZE, header included
    uint16_t logCode = 0x1D4C;  // FLP_BATCH_DIAG_ID
};

// True when |head| is empty or begins with a record header of |shape|.
bool startsWithRecordHeader(const std::string& head, RecordShape shape = {});

// Why records of |shape| may not be appended to the regular file open as
// |fd| (|size| bytes; |name| as the user gave it), or "" when it holds
// whole records and nothing else: its first and last records begin with
// the header, and its size is a whole number of records. A torn tail says
// how to keep the whole records before it.
std::string recordFileFault(int fd, off_t size, const std::string& name, RecordShape shape = {});

// The same for the file at |path|, read under a shared flock so that a
// record being appended (under an exclusive one) is not taken for a torn
// tail; "" when it cannot be opened (the opening for the write says why).
// FLP records of 1780 bytes: the kindFault of a record file's door.
std::string recordFileFaultAt(const std::string& path);

// |name| quoted for a POSIX shell: 'r.bin', 'it'\''s'.
std::string shellQuoted(const std::string& name);

#endif  // DOORS_RECORD_FILES_H
