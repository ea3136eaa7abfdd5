#include "decode/record_decoder.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <charconv>

namespace {

std::string hex(uint32_t value) {
    char text[16] = "0x";
    const auto end = std::to_chars(text + 2, text + sizeof(text), value, 16);
    return std::string(text, end.ptr);
}

bool fail(DecodeError* error, size_t record, size_t offset, const std::string& message) {
    *error = DecodeError{record, offset, message};
    return false;
}

}  // namespace

bool decodeRecord(const uint8_t* bytes, size_t available, size_t number, size_t offset,
                  const DecodeOptions& options, DecodedRecord* record, DecodeError* error) {
    if (available < FLP_BATCH_RECORD_SIZE) {
        return fail(error, number, offset,
                    "truncated record: " + std::to_string(available) + " of " +
                            std::to_string(FLP_BATCH_RECORD_SIZE) + " bytes");
    }
    DecodedRecord& r = *record;
    r.number = number;
    r.offset = offset;
    memcpy(&r.header, bytes, sizeof(r.header));
    if (options.checkHeader && r.header.length != FLP_BATCH_RECORD_SIZE) {
        return fail(error, number, offset + offsetof(OsmetRecordHeader, length),
                    "header names length " + std::to_string(r.header.length) + ", not " +
                            std::to_string(FLP_BATCH_RECORD_SIZE));
    }
    if (options.checkHeader && r.header.logCode != FLP_BATCH_DIAG_ID) {
        return fail(error, number, offset + offsetof(OsmetRecordHeader, logCode),
                    "header names log code " + hex(r.header.logCode) + ", not " +
                            hex(FLP_BATCH_DIAG_ID));
    }

    r.version = loadLe<uint32_t>(bytes + offsetof(FlpBatchLogRecord, version));
    r.count = loadLe<uint32_t>(bytes + offsetof(FlpBatchLogRecord, count));
    // An empty batch is committed with version and count as the service
    // handed them out, which the stand-in service zero-fills.
    r.empty = r.version == 0 && r.count == 0;
    if (!r.empty && r.version != FLP_BATCH_VERSION) {
        return fail(error, number, offset + offsetof(FlpBatchLogRecord, version),
                    "version " + std::to_string(r.version) + ", not " +
                            std::to_string(FLP_BATCH_VERSION));
    }
    if (r.count > FLP_BATCH_MAX_ENTRIES) {
        return fail(error, number, offset + offsetof(FlpBatchLogRecord, count),
                    "count " + std::to_string(r.count) + " is above " +
                            std::to_string(FLP_BATCH_MAX_ENTRIES));
    }
    for (uint32_t i = 0; i < FLP_BATCH_MAX_ENTRIES; ++i) r.entryIndex[i] = static_cast<uint8_t>(i);
    for (uint32_t i = 0; i < r.count; ++i) {
        const size_t at = flpBatchEntryOffset(i);
        FlpBatchLogEntry& e = r.entries[i];
        memcpy(&e, bytes + at, sizeof(e));
        if (e.size != FLP_BATCH_ENTRY_SIZE) {
            return fail(error, number, offset + at + offsetof(FlpBatchLogEntry, size),
                        "entry " + std::to_string(i) + " has size " + std::to_string(e.size) +
                                ", not " + std::to_string(FLP_BATCH_ENTRY_SIZE));
        }
        if ((e.flags & ~FLP_BATCH_FLAGS_DEFINED) != 0) {
            return fail(error, number, offset + at + offsetof(FlpBatchLogEntry, flags),
                        "entry " + std::to_string(i) + " has undefined flag bits set: flags " +
                                hex(e.flags));
        }
    }
    return true;
}

namespace {

// Where a stream of records has got to, across the spans of one input.
struct StreamPosition {
    size_t number = 0;       // of the next record
    size_t offset = 0;       // of bytes[0] of the next span, in the input
    bool resyncing = false;  // after a bad record, looking for the next good one
    size_t skippedFrom = 0;  // where the bytes being skipped began
};

// A cheap first look: could a record start at |bytes|?
bool mayStartRecord(const uint8_t* bytes, const DecodeOptions& options) {
    if (options.checkHeader) {
        return loadLe<uint16_t>(bytes + offsetof(OsmetRecordHeader, length)) ==
                       FLP_BATCH_RECORD_SIZE &&
               loadLe<uint16_t>(bytes + offsetof(OsmetRecordHeader, logCode)) == FLP_BATCH_DIAG_ID;
    }
    return loadLe<uint32_t>(bytes + offsetof(FlpBatchLogRecord, version)) <= FLP_BATCH_VERSION &&
           loadLe<uint32_t>(bytes + offsetof(FlpBatchLogRecord, count)) <= FLP_BATCH_MAX_ENTRIES;
}

// The offset inside the record at |bytes| (|available| bytes to the input's
// end) where another whole record starts, or 0: a record that holds the
// header of a whole one is a torn one, cut short by the next. Only with the
// service header checked, which makes a start recognisable.
size_t recordInside(const uint8_t* bytes, size_t available, const DecodeOptions& options) {
    if (!options.checkHeader) return 0;
    for (size_t k = 1; k < FLP_BATCH_RECORD_SIZE && k + FLP_BATCH_RECORD_SIZE <= available; ++k) {
        DecodedRecord record;
        DecodeError error;
        if (mayStartRecord(bytes + k, options) &&
            decodeRecord(bytes + k, available - k, 0, 0, options, &record, &error)) {
            return k;
        }
    }
    return 0;
}

}  // namespace

bool decodeStreamRecord(const uint8_t* bytes, size_t available, size_t number, size_t offset,
                        const DecodeOptions& options, bool lenient, DecodedRecord* record,
                        DecodeError* error) {
    if (!decodeRecord(bytes, available, number, offset, options, record, error)) return false;
    if (!lenient) return true;
    const size_t inner = recordInside(bytes, available, options);
    if (inner == 0) return true;
    *error = DecodeError{
            number, offset,
            "torn: a whole record starts inside it, at byte " + std::to_string(offset + inner)};
    return false;
}

namespace {

// While resynchronising: moves on a byte at a time to the next offset where
// a whole record decodes, and reports the bytes passed over. Returns the
// bytes of |bytes| used; stops early, still resynchronising, when a
// candidate needs bytes of the next span.
size_t resync(const uint8_t* bytes, size_t size, bool final, const DecodeOptions& options,
              RecordSink* sink, StreamPosition* pos) {
    size_t at = 0;
    bool found = false;
    while (at < size) {
        if (size - at < FLP_BATCH_RECORD_SIZE) {
            if (!final) {
                pos->offset += at;
                return at;
            }
            at = size;  // too few bytes for a record: the rest is skipped
            break;
        }
        DecodedRecord record;
        DecodeError error;
        if (mayStartRecord(bytes + at, options) &&
            decodeRecord(bytes + at, size - at, 0, 0, options, &record, &error)) {
            found = true;
            break;
        }
        ++at;
    }
    const size_t offset = pos->offset + at;
    sink->skipped(SkippedBytes{pos->skippedFrom, offset - pos->skippedFrom, !found});
    pos->resyncing = false;
    pos->offset = offset;
    return at;
}

// Decodes the records in |bytes|, the span of the input from pos->offset.
// With |final| the bytes that remain after the last whole record are a
// truncated record; otherwise they are left for the next span. Returns the
// bytes used.
size_t decodeSpan(const uint8_t* bytes, size_t size, bool final, const DecodeOptions& options,
                  bool lenient, RecordSink* sink, StreamPosition* pos, StreamResult* result) {
    DecodedRecord record;
    size_t at = 0;
    while (at < size) {
        if (pos->resyncing) {
            const size_t used = resync(bytes + at, size - at, final, options, sink, pos);
            at += used;
            if (pos->resyncing) return at;  // the next span goes on looking
            continue;
        }
        // Lenient looks a record further, for a torn record's successor.
        const size_t needed = streamLookahead(lenient);
        if (!final && size - at < needed) return at;
        DecodeError error;
        const bool good = decodeStreamRecord(bytes + at, size - at, pos->number, pos->offset,
                                             options, lenient, &record, &error);
        ++pos->number;
        if (good) {
            at += FLP_BATCH_RECORD_SIZE;
            pos->offset += FLP_BATCH_RECORD_SIZE;
            if (!sink->record(record)) {
                result->stopped = true;
                return at;
            }
            continue;
        }
        result->clean = false;
        sink->badRecord(error);
        if (!lenient) {
            result->stopped = true;
            return std::min<size_t>(size, at + FLP_BATCH_RECORD_SIZE);
        }
        if (size - at < FLP_BATCH_RECORD_SIZE) return size;  // a truncated tail ends the input
        // Look for the next record from the byte after this one's start.
        pos->resyncing = true;
        pos->skippedFrom = pos->offset;
        at += 1;
        pos->offset += 1;
    }
    return at;
}

}  // namespace

StreamResult decodeBuffer(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                          bool lenient, RecordSink* sink) {
    StreamResult result;
    StreamPosition pos;
    decodeSpan(bytes, size, true, options, lenient, sink, &pos, &result);
    return result;
}

StreamResult decodeFile(FILE* in, const DecodeOptions& options, bool lenient, RecordSink* sink,
                        size_t chunkBytes) {
    return decodeFileFrom(in, options, lenient, sink, 0, 0, chunkBytes);
}

StreamResult decodeFileFrom(FILE* in, const DecodeOptions& options, bool lenient, RecordSink* sink,
                            size_t number, size_t offset, size_t chunkBytes) {
    StreamResult result;
    // Room for two whole records after what a span leaves over.
    std::vector<uint8_t> buffer(std::max<size_t>(chunkBytes, 3 * FLP_BATCH_RECORD_SIZE));
    size_t have = 0;
    StreamPosition pos;
    pos.number = number;
    pos.offset = offset;
    while (true) {
        const size_t n = fread(buffer.data() + have, 1, buffer.size() - have, in);
        have += n;
        const bool final = n == 0 || feof(in) || ferror(in);
        if (ferror(in)) {
            const int error = errno != 0 ? errno : EIO;
            // The whole records read before the error are handed on first,
            // as cat writes every byte it read; what follows them is unread.
            // The span ends at its last whole record: the bytes after it are unread, not torn.
            decodeSpan(buffer.data(), have - have % FLP_BATCH_RECORD_SIZE, true, options, lenient,
                       sink, &pos, &result);
            result.readError = error;
            return result;
        }
        const size_t used =
                decodeSpan(buffer.data(), have, final, options, lenient, sink, &pos, &result);
        if (result.stopped || final) return result;
        memmove(buffer.data(), buffer.data() + used, have - used);
        have -= used;
    }
}
