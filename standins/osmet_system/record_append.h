/*
 * Records appended to one open record file by many threads at once, each
 * whole or not at all. A thread queues its record on a lock-free list; the
 * one that finds no write under way leads: it takes every record queued,
 * writes them, those of one shape with one writev (up to IOV_MAX) under an
 * exclusive flock, and wakes each of their threads with its outcome; then
 * it takes what was queued meanwhile, until nothing is. So one flock, fstat
 * and write carry as many records as came in during the last, no thread
 * holds a lock while it waits, and no wake-up stands between one write and
 * the next. (Each pass takes at most one record of each other thread, since
 * a thread waits for its record's outcome.)
 */
#ifndef OSMET_RECORD_APPEND_H
#define OSMET_RECORD_APPEND_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>

#include "doors/record_files.h"

// Why a record was not delivered; |what| null: it was.
struct AppendFailure {
    const char* what = nullptr;  // "cannot append", "cannot lock", ...
    std::string reason;
    std::string cutBack;  // why a torn write could not be cut back, or ""
};

struct PendingRecord {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    RecordShape shape;              // its length and log code
    AppendFailure failure;          // its outcome, once |done|
    PendingRecord* next = nullptr;  // the one queued before it
    std::atomic<int> done{0};  // 1: |failure| holds its outcome (a futex word: record_append.cpp)
};

// The records queued for one open file, in this process.
struct AppendQueue {
    std::atomic<PendingRecord*> queued{nullptr};  // the last queued, or null
    std::atomic<bool> writing{false};             // a thread leads
};

// Appends |record| to the regular file open as |fd| (O_APPEND), named |path|
// in messages, through |queue|; returns its outcome. Under the flock the
// file is judged at its size then (record_files.h: whole records of the
// record's shape and nothing else; a record another process is appending is
// not taken for a torn tail), and a write the system takes only part of is
// cut back to the end of the last whole record.
AppendFailure appendQueued(int fd, const std::string& path, AppendQueue* queue,
                           PendingRecord* record);

#endif  // OSMET_RECORD_APPEND_H
