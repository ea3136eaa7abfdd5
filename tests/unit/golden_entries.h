// Two whole entries, their values and their bytes. The bytes were produced
// independently of this code, with Python's struct.pack("<IHQdddfffffffHQQi",
// ...) of the values below: the encoder and the batch capture are both held
// to them.
#ifndef KELTRA_TESTS_GOLDEN_ENTRIES_H
#define KELTRA_TESTS_GOLDEN_ENTRIES_H

#include <limits>

#include "flp_batch_record.h"

// Every value present, extras included: flags 0x0fff (the tech mask's high
// bits are dropped).
inline FlpFix goldenFullFix() {
    FlpFix f{};
    f.timestamp = 1700000000123;
    f.latitude = 37.4219983;
    f.longitude = -122.084;
    f.altitude = 12.5;
    f.speed = 3.25f;
    f.bearing = 270.5f;
    f.accuracy = 4.0f;
    f.verticalAccuracy = 2.5f;
    f.speedAccuracy = 0.5f;
    f.bearingAccuracy = 10.0f;
    f.conformityIndex = 0.75f;
    f.techMask = 0x12345;
    f.elapsedRealtimeNanos = 123456789012;
    f.elapsedRealtimeUncertaintyNanos = 1500.9;
    f.qualityType = 2;
    return f;
}
constexpr bool kGoldenFullFixHasExtras = true;

const char kFullEntryHex[] =
        "58000000ff0f7b68e5cf8b010000dabb"
        "500a04b642404c37894160855ec00000"
        "00000000294000005040004087430000"
        "8040000020400000003f000020410000"
        "403f4523141a99be1c000000dc050000"
        "0000000002000000";

// time -1, lat 0 (the equator), long 8.5, alt -5, speed 1e-6f, bearing NaN,
// accuracies 0, elapsed realtime -2, uncertainty NaN, no extras:
// flags 0x010a (altitude, bearing, elapsed realtime).
inline FlpFix goldenEdgeFix() {
    FlpFix f{};
    f.qualityType = FLP_NO_EXTRAS_QUALITY_TYPE;
    f.timestamp = -1;
    f.latitude = 0.0;
    f.longitude = 8.5;
    f.altitude = -5.0;
    f.speed = 1e-6f;
    f.bearing = std::numeric_limits<float>::quiet_NaN();
    f.elapsedRealtimeNanos = -2;
    f.elapsedRealtimeUncertaintyNanos = std::numeric_limits<double>::quiet_NaN();
    return f;
}
constexpr bool kGoldenEdgeFixHasExtras = false;

const char kEdgeEntryHex[] =
        "580000000a01ffffffffffffffff0000"
        "00000000000000000000000021400000"
        "0000000014c0bd3786350000c07f0000"
        "00000000000000000000000000000000"
        "00000000feffffffffffffff00000000"
        "00000000ffffffff";

#endif  // KELTRA_TESTS_GOLDEN_ENTRIES_H
