/*
 * Entry encoding for the FLP batch record: the validity mask, the
 * uncertainty conversion and the byte layout of one entry. Pure arithmetic,
 * no platform calls.
 */
#include "flp_batch_record.h"

namespace {

// Inclusive on both sides: exactly 1e-6 still counts as zero. Float fields are widened to double
// before the comparison.
constexpr double kZeroThreshold = 1e-6;

// 2^64 as a double: the first value that no longer fits a u64.
constexpr double kTwoPow64 = 18446744073709551616.0;

// Callers spell out T, so the field's stored width is fixed there and not by the type of the
// argument.
template <typename T>
void storeField(uint8_t* entry, size_t offset, T value) {
    storeLe<T>(entry + offset, value);
}

}  // namespace

bool isZero(double x) {
    // Written as a conjunction of ordered comparisons so that NaN is "not
    // zero", i.e. a NaN value counts as present.
    return x <= kZeroThreshold && x >= -kZeroThreshold;
}

uint16_t flpBatchFlags(const FlpFix& fix) {
    // One bit covers both coordinates: latitude 0 with longitude 30 leaves it clear.
    uint16_t flags = (!isZero(fix.latitude) && !isZero(fix.longitude)) ? HAS_LAT_LONG : 0;
    if (!isZero(fix.altitude)) flags |= HAS_ALTITUDE;
    if (!isZero(fix.speed)) flags |= HAS_SPEED;
    if (!isZero(fix.bearing)) flags |= HAS_BEARING;
    if (!isZero(fix.accuracy)) flags |= HAS_ACCURACY;
    if (!isZero(fix.verticalAccuracy)) flags |= HAS_VERTICAL_ACCURACY;
    if (!isZero(fix.speedAccuracy)) flags |= HAS_SPEED_ACCURACY;
    if (!isZero(fix.bearingAccuracy)) flags |= HAS_BEARING_ACCURACY;
    // An exact integer test with no threshold: 1 ns is enough to set the bit.
    if (fix.elapsedRealtimeNanos != 0) flags |= HAS_ELAPSED_REALTIME;
    if (!isZero(fix.conformityIndex)) flags |= HAS_CONFORMITY_INDEX;
    // The cast lets one comparison reject negatives too: -1 becomes 4294967295, which is not below
    // the limit.
    if (static_cast<uint32_t>(fix.qualityType) < FLP_QUALITY_TYPE_LIMIT) flags |= HAS_QUALITY_TYPE;
    // Tests the value encodeFlpBatchEntry stores, not the raw techMask, so the bit agrees with the
    // field.
    if (flpStoredTechMask(fix) != 0) flags |= HAS_TECH_MASK;
    return flags;
}

uint64_t uncertaintyToNanos(double nanos) {
    if (!(nanos > 0.0)) return 0;  // negative, zero or NaN
    // Converting a double of 2^64 or more to uint64_t is undefined, so such values, infinity
    // included, saturate first.
    if (nanos >= kTwoPow64) return UINT64_MAX;
    // Drops the fraction: 1500.7 gives 1500, and 0.9 gives 0.
    return static_cast<uint64_t>(nanos);
}

// Writes one entry only; version and count are left to the caller, which also keeps index below
// FLP_BATCH_MAX_ENTRIES. The mask is returned so that populateFlpBatch can log it without
// computing it again.
uint16_t encodeFlpBatchEntry(uint8_t* record, uint32_t index, const FlpFix& fix) {
    uint8_t* e = record + flpBatchEntryOffset(index);
    const uint16_t flags = flpBatchFlags(fix);

    storeField<uint32_t>(e, offsetof(FlpBatchLogEntry, size), FLP_BATCH_ENTRY_SIZE);
    // The mask does not hold back any store below: a field whose bit is clear is still written
    // with its raw value, so readers must test the bit first.
    storeField<uint16_t>(e, offsetof(FlpBatchLogEntry, flags), flags);
    storeField<uint64_t>(e, offsetof(FlpBatchLogEntry, timestamp),
                         static_cast<uint64_t>(fix.timestamp));
    storeField<double>(e, offsetof(FlpBatchLogEntry, latitude), fix.latitude);
    storeField<double>(e, offsetof(FlpBatchLogEntry, longitude), fix.longitude);
    storeField<double>(e, offsetof(FlpBatchLogEntry, altitude), fix.altitude);
    storeField<float>(e, offsetof(FlpBatchLogEntry, speed), fix.speed);
    storeField<float>(e, offsetof(FlpBatchLogEntry, bearing), fix.bearing);
    storeField<float>(e, offsetof(FlpBatchLogEntry, accuracy), fix.accuracy);
    storeField<float>(e, offsetof(FlpBatchLogEntry, verticalAccuracy), fix.verticalAccuracy);
    storeField<float>(e, offsetof(FlpBatchLogEntry, speedAccuracy), fix.speedAccuracy);
    storeField<float>(e, offsetof(FlpBatchLogEntry, bearingAccuracy), fix.bearingAccuracy);
    storeField<float>(e, offsetof(FlpBatchLogEntry, conformityIndex), fix.conformityIndex);
    storeField<uint16_t>(e, offsetof(FlpBatchLogEntry, techMask), flpStoredTechMask(fix));
    storeField<uint64_t>(e, offsetof(FlpBatchLogEntry, elapsedRealtimeNanos),
                         static_cast<uint64_t>(fix.elapsedRealtimeNanos));
    // No mask bit covers this field, so a stored 0 can stand for a negative, NaN or below 1 ns
    // input alike.
    storeField<uint64_t>(e, offsetof(FlpBatchLogEntry, elapsedRealtimeUncertaintyNanos),
                         uncertaintyToNanos(fix.elapsedRealtimeUncertaintyNanos));
    storeField<int32_t>(e, offsetof(FlpBatchLogEntry, qualityType), fix.qualityType);
    return flags;
}
