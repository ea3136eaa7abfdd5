/*
 * Decoding of committed FLP batch records (log code 0x1D4C), as delivered by
 * the diagnostic service: 1780 bytes each, the service's 12-byte header first.
 * The layout is the library's own, flp_batch_record.h, and the header's the
 * stand-in service's, osmet_record_header.h: entries are decoded into
 * FlpBatchLogEntry itself.
 *
 * Input is read in chunks and handed on record by record, so that memory
 * does not grow with the input.
 */
#ifndef FLP_DECODE_H
#define FLP_DECODE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "flp_batch_record.h"
#include "osmet_record_header.h"

static_assert(OSMET_HEADER_SIZE == FLP_BATCH_SERVICE_HEADER_SIZE,
              "the service header the record layout leaves room for");

struct DecodedRecord {
    size_t number;  // counting from 0 in its input
    size_t offset;  // of its first byte in its input
    OsmetRecordHeader header;
    uint32_t version;
    uint32_t count;  // entries decoded, at most FLP_BATCH_MAX_ENTRIES
    bool empty;      // an empty batch: version and count never written
    FlpBatchLogEntry entries[FLP_BATCH_MAX_ENTRIES];
    // Each entry's place in the record: i itself, unless a filter left some
    // out.
    uint8_t entryIndex[FLP_BATCH_MAX_ENTRIES];
    uint32_t indexOf(uint32_t i) const { return entryIndex[i]; }
};

struct DecodeError {
    size_t record;
    size_t offset;  // in the input
    std::string message;
};

struct DecodeOptions {
    // Check the service header (length 1780, log code 0x1D4C). Off for raw
    // records whose header came from another service.
    bool checkHeader = true;
};

// Decodes the record at |bytes| (|available| bytes from there to the end of
// the input). Reads nothing at or past bytes + available. On failure fills
// |error| and returns false.
bool decodeRecord(const uint8_t* bytes, size_t available, size_t number, size_t offset,
                  const DecodeOptions& options, DecodedRecord* record, DecodeError* error);

// A record as a stream decodes it: decodeRecord, and when |lenient| also
// not torn (no whole record starts inside it, which needs up to
// 2 * FLP_BATCH_RECORD_SIZE - 1 bytes of |available| to tell). The one
// test of a record that the serial and the parallel reading share.
bool decodeStreamRecord(const uint8_t* bytes, size_t available, size_t number, size_t offset,
                        const DecodeOptions& options, bool lenient, DecodedRecord* record,
                        DecodeError* error);
// Bytes a stream needs from a record's start to decide on it.
inline size_t streamLookahead(bool lenient) {
    return (lenient ? 2 : 1) * FLP_BATCH_RECORD_SIZE;
}

// Bytes a lenient stream passed over after a bad record, to the next
// offset where a whole record decodes (or to the end of the input).
struct SkippedBytes {
    size_t offset;  // of the first byte skipped, in the input
    size_t bytes;
    bool toEnd;  // no record after them
};

// What a stream of records is handed to.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // False stops the stream (the sink could not write).
    virtual bool record(const DecodedRecord& record) = 0;
    virtual void badRecord(const DecodeError& error) = 0;
    virtual void skipped(const SkippedBytes& /* skipped */) {}
};

struct StreamResult {
    bool clean = true;     // no bad record
    bool stopped = false;  // the sink stopped it
    int readError = 0;     // errno of a failed read, 0 when none
};

// Bytes read from a file at a time: 512 records.
constexpr size_t kChunkBytes = 512 * FLP_BATCH_RECORD_SIZE;

// Decodes records of FLP_BATCH_RECORD_SIZE bytes one after the other. Strict
// (|lenient| false): stops at the first bad record, after handing on every
// good one before it. Lenient: reports each bad record, then resynchronises:
// scans forward a byte at a time for the next offset where a whole record
// decodes (its header, version, count, entry sizes and flags all good),
// reports the bytes it passed over, and decodes on from there. A truncated
// tail ends the input.
StreamResult decodeBuffer(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                          bool lenient, RecordSink* sink);
// The same, read from |in| in chunks of about |chunkBytes|.
StreamResult decodeFile(FILE* in, const DecodeOptions& options, bool lenient, RecordSink* sink,
                        size_t chunkBytes = kChunkBytes);
// The same from the current position of |in|, which is byte |offset| of the
// input and the start of its record |number|.
StreamResult decodeFileFrom(FILE* in, const DecodeOptions& options, bool lenient, RecordSink* sink,
                            size_t number, size_t offset, size_t chunkBytes = kChunkBytes);

#endif  // FLP_DECODE_H
