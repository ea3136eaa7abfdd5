// The floors flp-decode's CSV view and --summary are measured against
// (decode_bench.sh): the records of one file read in chunks and decoded
// with the decoder itself, then
//   csv-floor --csv FILE     the CSV view's bytes written to standard output
//                            by a plain std::to_chars loop: no column table,
//                            no view, shortest digits as to_chars gives them
//                            and ".0" after those that need it;
//   csv-floor --decode FILE  nothing written: a few adds per fix, the cost
//                            of reading and decoding alone.
// Only for the bench: it writes the bytes of the view's single-input CSV
// for records without a filter (decode_bench.sh compares them), and says
// so and stops on anything else.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "decode/record_decoder.h"
#include "views/value_format.h"

namespace {

constexpr size_t kOutBytes = 1 << 20;

struct Writer {
    // Written out once past kOutBytes, after a record: room for one more.
    std::vector<char> buffer = std::vector<char>(kOutBytes + 65536);
    size_t size = 0;
    void flushIfFull() {
        if (size >= kOutBytes) flush();
    }
    void flush() {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = write(STDOUT_FILENO, buffer.data() + done, size - done);
            if (n <= 0) {
                perror("csv-floor: write");
                _exit(1);
            }
            done += static_cast<size_t>(n);
        }
        size = 0;
    }
    char* at() { return buffer.data() + size; }
};

// A real value's shortest digits, with ".0" where they hold no '.' or 'e'.
template <typename T>
char* writeReal(char* p, T value) {
    if (!std::isfinite(value)) {
        if (std::isnan(value)) return static_cast<char*>(memcpy(p, "NaN", 3)) + 3;
        if (value < 0) *p++ = '-';
        return static_cast<char*>(memcpy(p, "inf", 3)) + 3;
    }
    char* const start = p;
    p = std::to_chars(p, p + 32, value).ptr;
    for (const char* q = start; q < p; ++q) {
        if (*q == '.' || *q == 'e') return p;
    }
    *p++ = '.', *p++ = '0';
    return p;
}

template <typename T>
char* writeInt(char* p, T value) {
    return std::to_chars(p, p + 24, value).ptr;
}

struct FlagTable {
    std::string names[FLP_BATCH_FLAGS_DEFINED + 1];
    FlagTable() {
        for (unsigned mask = 0; mask <= FLP_BATCH_FLAGS_DEFINED; ++mask) {
            for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
                if (!(mask & (1u << bit))) continue;
                if (!names[mask].empty()) names[mask] += '|';
                names[mask] += flagName(bit);
            }
        }
    }
};

char* writeFix(char* p, const DecodedRecord& r, uint32_t i, const FlagTable& flags) {
    const FlpBatchLogEntry& e = r.entries[i];
    p = writeInt(p, r.number);
    *p++ = ',';
    p = writeInt(p, i);
    *p++ = ',';
    p = writeIsoTime(p, static_cast<int64_t>(e.timestamp));
    *p++ = ',';
    p = writeInt(p, static_cast<int64_t>(e.timestamp));
    *p++ = ',';
    if (has(e, HAS_LAT_LONG)) p = writeReal(p, e.latitude);
    *p++ = ',';
    if (has(e, HAS_LAT_LONG)) p = writeReal(p, e.longitude);
    *p++ = ',';
    if (has(e, HAS_ALTITUDE)) p = writeReal(p, e.altitude);
    *p++ = ',';
    if (has(e, HAS_SPEED)) p = writeReal(p, e.speed);
    *p++ = ',';
    if (has(e, HAS_BEARING)) p = writeReal(p, e.bearing);
    *p++ = ',';
    if (has(e, HAS_ACCURACY)) p = writeReal(p, e.accuracy);
    *p++ = ',';
    if (has(e, HAS_VERTICAL_ACCURACY)) p = writeReal(p, e.verticalAccuracy);
    *p++ = ',';
    if (has(e, HAS_SPEED_ACCURACY)) p = writeReal(p, e.speedAccuracy);
    *p++ = ',';
    if (has(e, HAS_BEARING_ACCURACY)) p = writeReal(p, e.bearingAccuracy);
    *p++ = ',';
    if (has(e, HAS_QUALITY_TYPE)) p = writeInt(p, e.qualityType);
    *p++ = ',';
    if (has(e, HAS_CONFORMITY_INDEX)) p = writeReal(p, e.conformityIndex);
    *p++ = ',';
    if (has(e, HAS_TECH_MASK)) p = writeInt(p, e.techMask);
    *p++ = ',';
    if (has(e, HAS_ELAPSED_REALTIME)) p = writeInt(p, static_cast<int64_t>(e.elapsedRealtimeNanos));
    *p++ = ',';
    p = writeInt(p, e.elapsedRealtimeUncertaintyNanos);
    *p++ = ',';
    const std::string& names = flags.names[e.flags & FLP_BATCH_FLAGS_DEFINED];
    memcpy(p, names.data(), names.size());
    p += names.size();
    *p++ = '\n';
    return p;
}

const char kHeader[] =
        "record,index,time,timestamp_ms,latitude,longitude,altitude,speed,bearing,accuracy,"
        "vertical_accuracy,speed_accuracy,bearing_accuracy,quality_type,conformity_index,"
        "tech_mask,elapsed_realtime_ns,elapsed_realtime_uncertainty_ns,flags\n";

// A few adds per fix, so that the decoding is not left out.
uint64_t touch(const DecodedRecord& r) {
    uint64_t sum = r.count;
    for (uint32_t i = 0; i < r.count; ++i) sum += r.entries[i].timestamp + r.entries[i].flags;
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const bool csv = argc == 3 && strcmp(argv[1], "--csv") == 0;
    if (argc != 3 || (!csv && strcmp(argv[1], "--decode") != 0)) {
        fprintf(stderr, "usage: csv-floor --csv|--decode RECORDS\n");
        return 2;
    }
    FILE* in = fopen(argv[2], "rb");
    if (in == nullptr) {
        perror(argv[2]);
        return 1;
    }
    static const FlagTable flags;
    Writer out;
    if (csv) {
        memcpy(out.at(), kHeader, sizeof(kHeader) - 1);
        out.size += sizeof(kHeader) - 1;
    }
    std::vector<uint8_t> chunk(kChunkBytes);
    DecodedRecord record;
    DecodeError error;
    const DecodeOptions options;
    size_t number = 0;
    uint64_t sum = 0;
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), in)) > 0) {
        for (size_t at = 0; at < got; at += FLP_BATCH_RECORD_SIZE, ++number) {
            if (!decodeRecord(chunk.data() + at, got - at, number, number * FLP_BATCH_RECORD_SIZE,
                              options, &record, &error) ||
                record.empty) {
                fprintf(stderr, "csv-floor: record %zu: not a whole, non-empty record\n", number);
                return 1;
            }
            if (!csv) {
                sum += touch(record);
                continue;
            }
            for (uint32_t i = 0; i < record.count; ++i) {
                out.size = static_cast<size_t>(writeFix(out.at(), record, i, flags) -
                                               out.buffer.data());
            }
            out.flushIfFull();
        }
    }
    fclose(in);
    if (csv) out.flush();
    if (!csv) printf("%zu records, %llu\n", number, static_cast<unsigned long long>(sum));
    return 0;
}
