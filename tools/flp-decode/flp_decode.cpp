#include "flp_decode.h"

#include <errno.h>
#include <string.h>

#include <charconv>

namespace {

const char* const kFlagNames[kFlagBits] = {
        "HAS_LAT_LONG",         "HAS_ALTITUDE",         "HAS_SPEED",
        "HAS_BEARING",          "HAS_ACCURACY",         "HAS_VERTICAL_ACCURACY",
        "HAS_SPEED_ACCURACY",   "HAS_BEARING_ACCURACY", "HAS_ELAPSED_REALTIME",
        "HAS_CONFORMITY_INDEX", "HAS_QUALITY_TYPE",     "HAS_TECH_MASK",
};

constexpr int64_t kMillisPerSecond = 1000;
constexpr int64_t kMillisPerDay = 86400 * kMillisPerSecond;
constexpr unsigned kSecondsPerHour = 3600;
constexpr unsigned kSecondsPerMinute = 60;

// Records read from a file at a time.
constexpr size_t kChunkRecords = 512;

std::string hex(uint32_t value) {
    char text[16] = "0x";
    const auto end = std::to_chars(text + 2, text + sizeof(text), value, 16);
    return std::string(text, end.ptr);
}

bool fail(DecodeError* error, size_t record, size_t offset, const std::string& message) {
    *error = DecodeError{record, offset, message};
    return false;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), exact for the
// whole int64 range of days this tool can see (Howard Hinnant's algorithm).
void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    constexpr int64_t kDaysFrom0000To1970 = 719468;  // from 0000-03-01, the era's start
    constexpr int64_t kDaysPerEra = 146097;          // 400 years
    z += kDaysFrom0000To1970;
    const int64_t era = (z >= 0 ? z : z - (kDaysPerEra - 1)) / kDaysPerEra;
    const unsigned doe = static_cast<unsigned>(z - era * kDaysPerEra);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

char* writeDigits(char* text, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        text[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return text + width;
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
        const size_t used = std::min<size_t>(FLP_BATCH_RECORD_SIZE, size - at);
        at += used;
        *offset += used;
        ++*number;
        if (good) {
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
        const bool final = n == 0 || feof(in) || ferror(in);
        if (ferror(in)) {
            result.readError = errno != 0 ? errno : EIO;
            return result;
        }
        const size_t used = decodeSpan(buffer.data(), have, final, options, lenient, sink, &number,
                                       &offset, &result);
        if (result.stopped || final) return result;
        memmove(buffer.data(), buffer.data() + used, have - used);
        have -= used;
    }
}

const char* flagName(unsigned bit) {
    return bit < kFlagBits ? kFlagNames[bit] : "?";
}

char* writeIsoTime(char* text, int64_t millis) {
    // Floor division, so times before 1970 come out right.
    int64_t days = millis / kMillisPerDay;
    int64_t rest = millis % kMillisPerDay;
    if (rest < 0) {
        rest += kMillisPerDay;
        days -= 1;
    }
    int64_t year;
    unsigned month, day;
    civilFromDays(days, &year, &month, &day);
    const unsigned ms = static_cast<unsigned>(rest % kMillisPerSecond);
    const unsigned secs = static_cast<unsigned>(rest / kMillisPerSecond);

    // The year as printf's "%04" PRId64 writes it: at least four characters,
    // the sign included.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), year < 0 ? -year : year);
    const size_t n = static_cast<size_t>(end.ptr - digits);
    char* p = text;
    if (year < 0) *p++ = '-';
    for (size_t width = year < 0 ? 3 : 4; n < width; --width) *p++ = '0';
    memcpy(p, digits, n);
    p += n;
    *p++ = '-';
    p = writeDigits(p, month, 2);
    *p++ = '-';
    p = writeDigits(p, day, 2);
    *p++ = 'T';
    p = writeDigits(p, secs / kSecondsPerHour, 2);
    *p++ = ':';
    p = writeDigits(p, secs / kSecondsPerMinute % 60, 2);
    *p++ = ':';
    p = writeDigits(p, secs % kSecondsPerMinute, 2);
    *p++ = '.';
    p = writeDigits(p, ms, 3);
    *p++ = 'Z';
    return p;
}

std::string isoTime(int64_t millis) {
    char text[kIsoTimeMax];
    return std::string(text, writeIsoTime(text, millis));
}
