// Golden bytes of two whole entries, produced independently of this code
// (Python's struct.pack with "<IHQdddfffffffHQQi").
#ifndef KELTRA_TESTS_GOLDEN_ENTRIES_H
#define KELTRA_TESTS_GOLDEN_ENTRIES_H

// time 1700000000123, lat 37.4219983, long -122.084, alt 12.5, speed 3.25,
// bearing 270.5, accuracies 4 / 2.5 / 0.5 / 10, conformity 0.75, tech mask
// 0x12345, elapsed realtime 123456789012, uncertainty 1500.9, quality 2:
// every value present, flags 0x0fff.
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
const char kEdgeEntryHex[] =
        "580000000a01ffffffffffffffff0000"
        "00000000000000000000000021400000"
        "0000000014c0bd3786350000c07f0000"
        "00000000000000000000000000000000"
        "00000000feffffffffffffff00000000"
        "00000000ffffffff";

#endif  // KELTRA_TESTS_GOLDEN_ENTRIES_H
