/*
 * FLP batch diagnostic record, log code 0x1D4C.
 *
 * One record carries up to 20 location fixes. The layout below is what every
 * reader of the diagnostic log decodes, so each offset is pinned with a
 * static_assert: a change here is a change of the record format.
 *
 * Byte order is little-endian, the record is packed, and the buffer handed
 * out by the diagnostic service has no alignment we may rely on, so every
 * multi-byte field goes through storeLe*() / loadLe*(): a memcpy of a
 * fixed-width value, never a pointer cast.
 */
#ifndef KELTRA_FLP_BATCH_RECORD_H
#define KELTRA_FLP_BATCH_RECORD_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/keltra_export.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the record is little-endian and is stored with plain memcpy");

constexpr uint32_t FLP_BATCH_DIAG_ID = 0x1D4C;  // 7500, the "diagId" of the logs
constexpr uint32_t FLP_BATCH_RECORD_SIZE = 1780;
constexpr uint32_t FLP_BATCH_MAX_ENTRIES = 20;
constexpr uint32_t FLP_BATCH_ENTRY_SIZE = 88;
constexpr uint32_t FLP_BATCH_VERSION = 1;

// The diagnostic service's own header at the start of every record buffer.
// It is counted in the record size; the library never reads or writes it.
constexpr uint32_t FLP_BATCH_SERVICE_HEADER_SIZE = 12;

// Validity mask (FlpBatchLogEntry::flags). Bits 12 to 15 are always clear.
enum : uint16_t {
    HAS_LAT_LONG = 0x0001,
    HAS_ALTITUDE = 0x0002,
    HAS_SPEED = 0x0004,
    HAS_BEARING = 0x0008,
    HAS_ACCURACY = 0x0010,
    HAS_VERTICAL_ACCURACY = 0x0020,
    HAS_SPEED_ACCURACY = 0x0040,
    HAS_BEARING_ACCURACY = 0x0080,
    HAS_ELAPSED_REALTIME = 0x0100,
    HAS_CONFORMITY_INDEX = 0x0200,
    HAS_QUALITY_TYPE = 0x0400,
    HAS_TECH_MASK = 0x0800,
};
constexpr uint16_t FLP_BATCH_FLAGS_DEFINED = 0x0FFF;

// The name of each mask bit, in bit order, as readers of the record print
// it. The library itself never needs them; they live here so that a new
// flag cannot be added without its name.
struct FlpBatchFlagName {
    uint16_t bit;
    const char* name;
};
constexpr FlpBatchFlagName FLP_BATCH_FLAG_NAMES[] = {
        {HAS_LAT_LONG, "HAS_LAT_LONG"},
        {HAS_ALTITUDE, "HAS_ALTITUDE"},
        {HAS_SPEED, "HAS_SPEED"},
        {HAS_BEARING, "HAS_BEARING"},
        {HAS_ACCURACY, "HAS_ACCURACY"},
        {HAS_VERTICAL_ACCURACY, "HAS_VERTICAL_ACCURACY"},
        {HAS_SPEED_ACCURACY, "HAS_SPEED_ACCURACY"},
        {HAS_BEARING_ACCURACY, "HAS_BEARING_ACCURACY"},
        {HAS_ELAPSED_REALTIME, "HAS_ELAPSED_REALTIME"},
        {HAS_CONFORMITY_INDEX, "HAS_CONFORMITY_INDEX"},
        {HAS_QUALITY_TYPE, "HAS_QUALITY_TYPE"},
        {HAS_TECH_MASK, "HAS_TECH_MASK"},
};
constexpr unsigned FLP_BATCH_FLAG_COUNT =
        sizeof(FLP_BATCH_FLAG_NAMES) / sizeof(FLP_BATCH_FLAG_NAMES[0]);

// True when row i of the names is bit i, and the rows together are exactly
// the defined bits.
constexpr bool flpBatchFlagNamesComplete() {
    uint32_t named = 0;
    for (unsigned i = 0; i < FLP_BATCH_FLAG_COUNT; ++i) {
        if (FLP_BATCH_FLAG_NAMES[i].bit != (1u << i)) return false;
        named |= FLP_BATCH_FLAG_NAMES[i].bit;
    }
    return named == FLP_BATCH_FLAGS_DEFINED;
}
static_assert(flpBatchFlagNamesComplete(), "one name for every defined flag bit, in bit order");

// HAS_QUALITY_TYPE: the quality types, read as unsigned, below this.
constexpr uint32_t FLP_QUALITY_TYPE_LIMIT = 4;

// The bits of the extras' "Tech_mask" the record keeps (its u16 field).
constexpr uint32_t FLP_TECH_MASK_BITS = 0xFFFF;

// Values stored for a fix whose Location has no extras Bundle.
constexpr int32_t FLP_NO_EXTRAS_QUALITY_TYPE = -1;
constexpr float FLP_NO_EXTRAS_CONFORMITY_INDEX = 0.0f;
constexpr uint16_t FLP_NO_EXTRAS_TECH_MASK = 0;

struct __attribute__((packed)) FlpBatchLogEntry {
    uint32_t size;                             // always FLP_BATCH_ENTRY_SIZE
    uint16_t flags;                            // validity mask
    uint64_t timestamp;                        // Location.getTime(), ms UTC
    double latitude;                           // degrees
    double longitude;                          // degrees
    double altitude;                           // metres
    float speed;                               // m/s
    float bearing;                             // degrees
    float accuracy;                            // horizontal, metres
    float verticalAccuracy;                    // metres
    float speedAccuracy;                       // m/s
    float bearingAccuracy;                     // degrees
    float conformityIndex;                     // extras "Conformity_index"
    uint16_t techMask;                         // extras "Tech_mask", low 16 bits
    uint64_t elapsedRealtimeNanos;             // Location.getElapsedRealtimeNanos()
    uint64_t elapsedRealtimeUncertaintyNanos;  // saturated from a double
    int32_t qualityType;                       // extras "Quality_type", or -1
};

struct __attribute__((packed)) FlpBatchLogRecord {
    uint8_t header[FLP_BATCH_SERVICE_HEADER_SIZE];  // owned by the service
    uint32_t version;                               // FLP_BATCH_VERSION
    uint32_t count;                                 // entries in use
    FlpBatchLogEntry entries[FLP_BATCH_MAX_ENTRIES];
};

static_assert(sizeof(FlpBatchLogEntry) == FLP_BATCH_ENTRY_SIZE, "entry size");
static_assert(offsetof(FlpBatchLogEntry, size) == 0, "size");
static_assert(offsetof(FlpBatchLogEntry, flags) == 4, "flags");
static_assert(offsetof(FlpBatchLogEntry, timestamp) == 6, "timestamp");
static_assert(offsetof(FlpBatchLogEntry, latitude) == 14, "latitude");
static_assert(offsetof(FlpBatchLogEntry, longitude) == 22, "longitude");
static_assert(offsetof(FlpBatchLogEntry, altitude) == 30, "altitude");
static_assert(offsetof(FlpBatchLogEntry, speed) == 38, "speed");
static_assert(offsetof(FlpBatchLogEntry, bearing) == 42, "bearing");
static_assert(offsetof(FlpBatchLogEntry, accuracy) == 46, "accuracy");
static_assert(offsetof(FlpBatchLogEntry, verticalAccuracy) == 50, "verticalAccuracy");
static_assert(offsetof(FlpBatchLogEntry, speedAccuracy) == 54, "speedAccuracy");
static_assert(offsetof(FlpBatchLogEntry, bearingAccuracy) == 58, "bearingAccuracy");
static_assert(offsetof(FlpBatchLogEntry, conformityIndex) == 62, "conformityIndex");
static_assert(offsetof(FlpBatchLogEntry, techMask) == 66, "techMask");
static_assert(offsetof(FlpBatchLogEntry, elapsedRealtimeNanos) == 68, "elapsedRealtimeNanos");
static_assert(offsetof(FlpBatchLogEntry, elapsedRealtimeUncertaintyNanos) == 76,
              "elapsedRealtimeUncertaintyNanos");
static_assert(offsetof(FlpBatchLogEntry, qualityType) == 84, "qualityType");

static_assert(sizeof(FlpBatchLogRecord) == FLP_BATCH_RECORD_SIZE, "record size");
static_assert(offsetof(FlpBatchLogRecord, version) == 12, "version");
static_assert(offsetof(FlpBatchLogRecord, count) == 16, "count");
static_assert(offsetof(FlpBatchLogRecord, entries) == 20, "entries");
static_assert(offsetof(FlpBatchLogRecord, entries) + FLP_BATCH_MAX_ENTRIES * FLP_BATCH_ENTRY_SIZE ==
                      FLP_BATCH_RECORD_SIZE,
              "the last entry ends exactly at the end of the record");

// Byte offset of entry |index| (0..19) in the record.
constexpr size_t flpBatchEntryOffset(uint32_t index) {
    return offsetof(FlpBatchLogRecord, entries) + size_t{index} * FLP_BATCH_ENTRY_SIZE;
}

// Unaligned little-endian access. T is a fixed-width integer or an IEEE-754
// float/double; the static_assert above makes memcpy little-endian.
template <typename T>
inline void storeLe(uint8_t* p, T value) {
    memcpy(p, &value, sizeof(T));
}
template <typename T>
inline T loadLe(const uint8_t* p) {
    T value;
    memcpy(&value, p, sizeof(T));
    return value;
}

// The values of one fix, as read from Location and its extras Bundle.
struct FlpFix {
    int64_t timestamp;
    double latitude;
    double longitude;
    double altitude;
    float speed;
    float bearing;
    float accuracy;
    float verticalAccuracy;
    float speedAccuracy;
    float bearingAccuracy;
    float conformityIndex;
    int32_t techMask;  // the Java int as read; flpStoredTechMask() is what is kept
    int64_t elapsedRealtimeNanos;
    double elapsedRealtimeUncertaintyNanos;
    int32_t qualityType;
};

// The tech mask as the record stores it, the mask tests it and the log line
// shows it: the low 16 bits of the Java int.
constexpr uint16_t flpStoredTechMask(const FlpFix& fix) {
    return static_cast<uint16_t>(static_cast<uint32_t>(fix.techMask) & FLP_TECH_MASK_BITS);
}

// True when -1e-6 <= x <= 1e-6; false for NaN.
KELTRA_EXPORT bool isZero(double x);

// The validity mask of one fix.
uint16_t flpBatchFlags(const FlpFix& fix);

// Truncates toward zero, saturating: negative or NaN gives 0, 2^64 or more
// gives UINT64_MAX.
uint64_t uncertaintyToNanos(double nanos);

// Writes entry |index| (0..19, checked by the caller) of |record| and
// returns the validity mask it stored.
uint16_t encodeFlpBatchEntry(uint8_t* record, uint32_t index, const FlpFix& fix);

#endif  // KELTRA_FLP_BATCH_RECORD_H
