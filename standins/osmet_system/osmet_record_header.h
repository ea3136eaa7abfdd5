/*
 * The 12-byte header the stand-in diagnostic service writes at the start of
 * every buffer it hands out, and so of every record it delivers. The stand-in
 * writes it and flp-decode reads it; both use this layout.
 */
#ifndef OSMET_RECORD_HEADER_H
#define OSMET_RECORD_HEADER_H

#include <stddef.h>
#include <stdint.h>

struct __attribute__((packed)) OsmetRecordHeader {
    uint16_t length;          // of the whole record, header included
    uint16_t logCode;         // e.g. 0x1D4C
    uint64_t reservedMillis;  // time of the reservation, ms since the epoch (UTC)
};

constexpr size_t OSMET_HEADER_SIZE = 12;
static_assert(sizeof(OsmetRecordHeader) == OSMET_HEADER_SIZE, "header size");
static_assert(offsetof(OsmetRecordHeader, length) == 0, "length");
static_assert(offsetof(OsmetRecordHeader, logCode) == 2, "logCode");
static_assert(offsetof(OsmetRecordHeader, reservedMillis) == 4, "reservedMillis");

#endif  // OSMET_RECORD_HEADER_H
