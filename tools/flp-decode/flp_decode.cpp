#include "flp_decode.h"

#include <inttypes.h>
#include <stdio.h>

namespace {

const char* const kFlagNames[] = {
        "HAS_LAT_LONG",         "HAS_ALTITUDE",         "HAS_SPEED",
        "HAS_BEARING",          "HAS_ACCURACY",         "HAS_VERTICAL_ACCURACY",
        "HAS_SPEED_ACCURACY",   "HAS_BEARING_ACCURACY", "HAS_ELAPSED_REALTIME",
        "HAS_CONFORMITY_INDEX", "HAS_QUALITY_TYPE",     "HAS_TECH_MASK",
};

std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

bool fail(DecodeError* error, size_t record, size_t offset, const std::string& message) {
    *error = DecodeError{record, offset, message};
    return false;
}

template <typename T>
T field(const uint8_t* entry, size_t offset) {
    return loadLe<T>(entry + offset);
}

DecodedFix decodeEntry(const uint8_t* e) {
    DecodedFix f;
    f.flags = field<uint16_t>(e, offsetof(FlpBatchLogEntry, flags));
    f.timestamp = static_cast<int64_t>(field<uint64_t>(e, offsetof(FlpBatchLogEntry, timestamp)));
    f.latitude = field<double>(e, offsetof(FlpBatchLogEntry, latitude));
    f.longitude = field<double>(e, offsetof(FlpBatchLogEntry, longitude));
    f.altitude = field<double>(e, offsetof(FlpBatchLogEntry, altitude));
    f.speed = field<float>(e, offsetof(FlpBatchLogEntry, speed));
    f.bearing = field<float>(e, offsetof(FlpBatchLogEntry, bearing));
    f.accuracy = field<float>(e, offsetof(FlpBatchLogEntry, accuracy));
    f.verticalAccuracy = field<float>(e, offsetof(FlpBatchLogEntry, verticalAccuracy));
    f.speedAccuracy = field<float>(e, offsetof(FlpBatchLogEntry, speedAccuracy));
    f.bearingAccuracy = field<float>(e, offsetof(FlpBatchLogEntry, bearingAccuracy));
    f.conformityIndex = field<float>(e, offsetof(FlpBatchLogEntry, conformityIndex));
    f.techMask = field<uint16_t>(e, offsetof(FlpBatchLogEntry, techMask));
    f.elapsedRealtimeNanos = static_cast<int64_t>(
            field<uint64_t>(e, offsetof(FlpBatchLogEntry, elapsedRealtimeNanos)));
    f.elapsedRealtimeUncertaintyNanos =
            field<uint64_t>(e, offsetof(FlpBatchLogEntry, elapsedRealtimeUncertaintyNanos));
    f.qualityType = field<int32_t>(e, offsetof(FlpBatchLogEntry, qualityType));
    return f;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), exact for the
// whole int64 range of days this tool can see.
void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

}  // namespace

bool decodeRecord(const uint8_t* bytes, size_t available, size_t number, size_t offset,
                  const DecodeOptions& options, DecodedRecord* record, DecodeError* error) {
    if (available < FLP_BATCH_RECORD_SIZE) {
        return fail(error, number, offset,
                    "truncated record: " + std::to_string(available) + " of " +
                            std::to_string(FLP_BATCH_RECORD_SIZE) + " bytes");
    }
    DecodedRecord r;
    r.number = number;
    r.offset = offset;
    r.headerLength = loadLe<uint16_t>(bytes);
    r.headerLogCode = loadLe<uint16_t>(bytes + 2);
    r.headerMillis = loadLe<uint64_t>(bytes + 4);
    if (options.checkHeader && r.headerLength != FLP_BATCH_RECORD_SIZE) {
        return fail(error, number, offset,
                    "header names length " + std::to_string(r.headerLength) + ", not " +
                            std::to_string(FLP_BATCH_RECORD_SIZE));
    }
    if (options.checkHeader && r.headerLogCode != FLP_BATCH_DIAG_ID) {
        return fail(error, number, offset + 2,
                    "header names log code " + hex(r.headerLogCode) + ", not " +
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
        const uint8_t* e = bytes + at;
        const uint32_t size = field<uint32_t>(e, offsetof(FlpBatchLogEntry, size));
        if (size != FLP_BATCH_ENTRY_SIZE) {
            return fail(error, number, offset + at,
                        "entry " + std::to_string(i) + " has size " + std::to_string(size) +
                                ", not " + std::to_string(FLP_BATCH_ENTRY_SIZE));
        }
        DecodedFix fix = decodeEntry(e);
        if ((fix.flags & ~FLP_BATCH_FLAGS_DEFINED) != 0) {
            return fail(error, number, offset + at + offsetof(FlpBatchLogEntry, flags),
                        "entry " + std::to_string(i) + " has undefined flag bits set: flags " +
                                hex(fix.flags));
        }
        r.fixes.push_back(fix);
    }
    *record = std::move(r);
    return true;
}

bool decodeStream(const uint8_t* bytes, size_t size, const DecodeOptions& options, bool lenient,
                  std::vector<DecodedRecord>* records, std::vector<DecodeError>* errors) {
    bool clean = true;
    size_t number = 0;
    for (size_t at = 0; at < size; at += FLP_BATCH_RECORD_SIZE, ++number) {
        DecodedRecord record;
        DecodeError error;
        if (decodeRecord(bytes + at, size - at, number, at, options, &record, &error)) {
            records->push_back(std::move(record));
            continue;
        }
        errors->push_back(error);
        clean = false;
        if (!lenient) break;
    }
    return clean;
}

std::vector<std::string> flagNames(uint16_t flags) {
    std::vector<std::string> names;
    for (unsigned bit = 0; bit < sizeof(kFlagNames) / sizeof(kFlagNames[0]); ++bit) {
        if (flags & (1u << bit)) names.push_back(kFlagNames[bit]);
    }
    return names;
}

std::string isoTime(int64_t millis) {
    // Floor division, so times before 1970 come out right.
    int64_t days = millis / 86400000;
    int64_t rest = millis % 86400000;
    if (rest < 0) {
        rest += 86400000;
        days -= 1;
    }
    int64_t year;
    unsigned month, day;
    civilFromDays(days, &year, &month, &day);
    const unsigned ms = static_cast<unsigned>(rest % 1000);
    const unsigned secs = static_cast<unsigned>(rest / 1000);
    char text[64];
    snprintf(text, sizeof(text), "%04" PRId64 "-%02u-%02uT%02u:%02u:%02u.%03uZ", year, month, day,
             secs / 3600, secs / 60 % 60, secs % 60, ms);
    return text;
}
