/*
 * Turns a byte stream of fixed-size batch records into decoded records, or into errors that name
 * the record, the byte offset and what was wrong. Buffers and files both go through decodeSpan,
 * which cuts them into records, has decodeRecord check and copy each one, and hands the outcome to
 * the caller's sink. The running number and offset belong to the entry points, so positions stay
 * right across the chunks of a file. Decoding ends with the input, on a read error, when the sink
 * returns false, or at the first bad record unless lenient.
 */
#include "flp_decode.h"

#include <errno.h>
#include <string.h>

#include <charconv>

namespace {

// Records read from a file at a time.
constexpr size_t kChunkRecords = 512;

std::string hex(uint32_t value) {
    char text[16] = "0x";
    const auto end = std::to_chars(text + 2, text + sizeof(text), value, 16);
    return std::string(text, end.ptr);
}

// Returns false so that a check can end in one return statement. The offset is that of the
// offending field, or of the record itself when it is truncated.
bool fail(DecodeError* error, size_t record, size_t offset, const std::string& message) {
    *error = DecodeError{record, offset, message};
    return false;
}

}  // namespace

// Checks run from the outside in, and the first failure returns. The record is filled along the
// way, so after a false return it may mix new and earlier values and must not be used.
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
    // Both fields must be zero to skip this check: a zero version beside a count of 3 is still
    // compared, not taken for an empty batch.
    if (!r.empty && r.version != FLP_BATCH_VERSION) {
        return fail(error, number, offset + offsetof(FlpBatchLogRecord, version),
                    "version " + std::to_string(r.version) + ", not " +
                            std::to_string(FLP_BATCH_VERSION));
    }
    // Must come before the loop, where this count from the input bounds the reads from bytes and
    // the writes to r.entries.
    if (r.count > FLP_BATCH_MAX_ENTRIES) {
        return fail(error, number, offset + offsetof(FlpBatchLogRecord, count),
                    "count " + std::to_string(r.count) + " is above " +
                            std::to_string(FLP_BATCH_MAX_ENTRIES));
    }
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

// Decodes the records in |bytes|; |*number| and |*offset| count on from
// earlier spans of the same input. With |final| the bytes that remain
// after the last whole record are a truncated record; otherwise they are
// left for the next span. Returns the bytes used.
size_t decodeSpan(const uint8_t* bytes, size_t size, bool final, const DecodeOptions& options,
                  bool lenient, RecordSink* sink, size_t* number, size_t* offset,
                  StreamResult* result) {
    DecodedRecord record;
    size_t at = 0;
    while (at < size && (final || size - at >= FLP_BATCH_RECORD_SIZE)) {
        DecodeError error;
        const bool good =
                decodeRecord(bytes + at, size - at, *number, *offset, options, &record, &error);
        // A cut-off tail uses what is left. With 1780-byte records and 4000 bytes, a final span
        // decodes at 0, 1780 and 3560, the last with 440 bytes, which decodeRecord reports as
        // truncated.
        const size_t used = std::min<size_t>(FLP_BATCH_RECORD_SIZE, size - at);
        at += used;
        *offset += used;
        ++*number;
        if (good) {
            // The next round overwrites this same record object, so a sink that keeps it needs a
            // copy.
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
            return at;
        }
    }
    return at;
}

}  // namespace

StreamResult decodeBuffer(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                          bool lenient, RecordSink* sink) {
    StreamResult result;
    size_t number = 0, offset = 0;
    decodeSpan(bytes, size, true, options, lenient, sink, &number, &offset, &result);
    return result;
}

StreamResult decodeFile(FILE* in, const DecodeOptions& options, bool lenient, RecordSink* sink) {
    StreamResult result;
    std::vector<uint8_t> buffer(kChunkRecords * FLP_BATCH_RECORD_SIZE);
    size_t have = 0, number = 0, offset = 0;
    while (true) {
        const size_t n = fread(buffer.data() + have, 1, buffer.size() - have, in);
        have += n;
        // fread comes up short only at the end or on an error. Input that ends exactly with the
        // buffer takes one more round, with n of 0 and nothing to decode.
        const bool final = n == 0 || feof(in) || ferror(in);
        if (ferror(in)) {
            result.readError = errno != 0 ? errno : EIO;
            return result;
        }
        const size_t used = decodeSpan(buffer.data(), have, final, options, lenient, sink, &number,
                                       &offset, &result);
        if (result.stopped || final) return result;
        // What is left is shorter than a record, so the next read has room and its n of 0 can only
        // mean the end or an error.
        memmove(buffer.data(), buffer.data() + used, have - used);
        have -= used;
    }
}
