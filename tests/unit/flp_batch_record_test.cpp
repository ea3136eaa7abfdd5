// Entry encoding: golden bytes, the validity mask and the uncertainty
// conversion.
#include "flp_batch_record.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>
#include <vector>

#include "golden_entries.h"
#include "record_bytes.h"

namespace {

// NaN is not near zero, so a fix field holding it counts as present and sets its flag, while
// uncertaintyToNanos turns it into 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A fix with every tested value near zero and no extras: mask 0.
FlpFix emptyFix() {
    FlpFix f{};
    // Zero initialisation alone would not give mask 0: a quality type of 0 is a real value and
    // sets HAS_QUALITY_TYPE.
    f.qualityType = FLP_NO_EXTRAS_QUALITY_TYPE;
    return f;
}

TEST(FlpBatchEntry, GoldenBytesOfWholeEntries) {
    struct Case {
        const char* name;
        FlpFix fix;
        const char* hex;
        uint16_t flags;
    };
    const Case cases[] = {
            {"full", goldenFullFix(), kFullEntryHex, 0x0FFF},
            {"edge", goldenEdgeFix(), kEdgeEntryHex,
             HAS_ALTITUDE | HAS_BEARING | HAS_ELAPSED_REALTIME},
    };
    for (const Case& c : cases) {
        // The 0xA5 fill makes stray writes visible around the entry, and inside it a byte the
        // encoder skipped would show up as a5 in the hex.
        std::vector<uint8_t> record(FLP_BATCH_RECORD_SIZE, 0xA5);
        // Index 3 leaves neighbours on both sides. Entries are 88 bytes after a 20-byte header, so
        // this one starts at 20 + 3 * 88 = 284 and ends before 372.
        EXPECT_EQ(c.flags, encodeFlpBatchEntry(record.data(), 3, c.fix)) << c.name;
        const size_t at = flpBatchEntryOffset(3);
        EXPECT_EQ(c.hex, toHex(record.data() + at, FLP_BATCH_ENTRY_SIZE)) << c.name;
        EXPECT_TRUE(allBytesAre(record, 0, at, 0xA5)) << c.name << ": bytes before entry 3";
        EXPECT_TRUE(allBytesAre(record, at + FLP_BATCH_ENTRY_SIZE, record.size(), 0xA5))
                << c.name << ": bytes after entry 3";
    }
}

TEST(FlpBatchEntry, EntryOffsetsSpanTheRecord) {
    EXPECT_EQ(20u, flpBatchEntryOffset(0));
    EXPECT_EQ(107u, flpBatchEntryOffset(0) + FLP_BATCH_ENTRY_SIZE - 1);
    // 20 + 19 * 88 = 1692, and 88 more gives the record size of 1780, so no bytes follow the last
    // entry.
    EXPECT_EQ(FLP_BATCH_RECORD_SIZE, flpBatchEntryOffset(19) + FLP_BATCH_ENTRY_SIZE);

    // The last slot writes up to, and not past, the end of an exact-size
    // buffer (checked byte for byte here, and by AddressSanitizer).
    std::vector<uint8_t> record(FLP_BATCH_RECORD_SIZE, 0xA5);
    encodeFlpBatchEntry(record.data(), FLP_BATCH_MAX_ENTRIES - 1, goldenFullFix());
    EXPECT_EQ(kFullEntryHex, toHex(record.data() + flpBatchEntryOffset(19), FLP_BATCH_ENTRY_SIZE));
}

TEST(IsZero, BoundsAreInclusiveAndNaNIsNotZero) {
    // The doubles right next to the bounds: 1e-6 itself is zero and the next double up is not,
    // which pins the comparison as inclusive. 1e-6f widens to slightly less than 1e-6, so it is
    // zero too.
    const double above = nextafter(1e-6, 1.0);
    const double below = nextafter(-1e-6, -1.0);
    struct Case {
        double x;
        bool zero;
    } const cases[] = {
            {0.0, true},    {-0.0, true},   {1e-6, true},   {-1e-6, true},
            {above, false}, {below, false}, {1e-7, true},   {static_cast<double>(1e-6f), true},
            {kNaN, false},  {kInf, false},  {-kInf, false}, {-5.0, false},
            {1.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.zero, isZero(c.x)) << "x = " << c.x;
    }
}

TEST(FlpBatchFlags, EachBitFollowsItsValue) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. Each one changes an
        // otherwise empty fix, so the expected flags are the whole mask and a bit set by mistake
        // fails the case as well.
        void (*set)(FlpFix*);
        uint16_t flags;
    } const cases[] = {
            {"nothing", [](FlpFix*) {}, 0x0000},
            {"lat and long",
             [](FlpFix* f) {
                 // One bit covers the pair and needs both values away from zero: latitude 1 with
                 // longitude 0 gives no HAS_LAT_LONG.
                 f->latitude = 1;
                 f->longitude = 2;
             },
             HAS_LAT_LONG},
            {"lat only", [](FlpFix* f) { f->latitude = 1; }, 0},
            {"long only", [](FlpFix* f) { f->longitude = 1; }, 0},
            {"lat within 1e-6",
             [](FlpFix* f) {
                 // 5e-7 lies inside the 1e-6 band, so latitude counts as zero and clears the bit
                 // although longitude is 2.
                 f->latitude = 5e-7;
                 f->longitude = 2;
             },
             0},
            {"NaN lat, long 0", [](FlpFix* f) { f->latitude = kNaN; }, 0},
            {"NaN lat and long",
             [](FlpFix* f) {
                 f->latitude = kNaN;
                 f->longitude = kNaN;
             },
             HAS_LAT_LONG},
            {"negative altitude", [](FlpFix* f) { f->altitude = -5; }, HAS_ALTITUDE},
            {"NaN altitude", [](FlpFix* f) { f->altitude = kNaN; }, HAS_ALTITUDE},
            {"speed", [](FlpFix* f) { f->speed = 0.1f; }, HAS_SPEED},
            {"speed 1e-6f", [](FlpFix* f) { f->speed = 1e-6f; }, 0},
            {"NaN bearing", [](FlpFix* f) { f->bearing = kNaNf; }, HAS_BEARING},
            {"accuracy", [](FlpFix* f) { f->accuracy = 3; }, HAS_ACCURACY},
            {"vertical accuracy", [](FlpFix* f) { f->verticalAccuracy = kNaNf; },
             HAS_VERTICAL_ACCURACY},
            {"speed accuracy", [](FlpFix* f) { f->speedAccuracy = -1; }, HAS_SPEED_ACCURACY},
            {"bearing accuracy", [](FlpFix* f) { f->bearingAccuracy = 2e-6f; },
             HAS_BEARING_ACCURACY},
            {"elapsed realtime", [](FlpFix* f) { f->elapsedRealtimeNanos = 1; },
             HAS_ELAPSED_REALTIME},
            {"negative elapsed realtime", [](FlpFix* f) { f->elapsedRealtimeNanos = INT64_MIN; },
             HAS_ELAPSED_REALTIME},
            {"conformity index", [](FlpFix* f) { f->conformityIndex = kNaNf; },
             HAS_CONFORMITY_INDEX},
            {"quality type 0", [](FlpFix* f) { f->qualityType = 0; }, HAS_QUALITY_TYPE},
            {"quality type 3", [](FlpFix* f) { f->qualityType = 3; }, HAS_QUALITY_TYPE},
            {"quality type 4", [](FlpFix* f) { f->qualityType = 4; }, 0},
            {"quality type INT32_MIN", [](FlpFix* f) { f->qualityType = INT32_MIN; }, 0},
            {"tech mask low bits", [](FlpFix* f) { f->techMask = 0x7FFF0001; }, HAS_TECH_MASK},
            {"tech mask high bits only", [](FlpFix* f) { f->techMask = 0x10000; }, 0},
            {"tech mask sign bit only", [](FlpFix* f) { f->techMask = INT32_MIN; }, 0},
            {"uncertainty has no bit", [](FlpFix* f) { f->elapsedRealtimeUncertaintyNanos = 9; },
             0},
            {"timestamp has no bit", [](FlpFix* f) { f->timestamp = 9; }, 0},
    };
    for (const Case& c : cases) {
        FlpFix fix = emptyFix();
        c.set(&fix);
        // Integers follow other rules than the near-zero band. Quality types 0 and 3 set their bit
        // but 4 and negatives do not, and the tech mask counts by its low 16 bits: 0x7FFF0001
        // leaves 1 and sets the bit, 0x10000 leaves 0.
        EXPECT_EQ(c.flags, flpBatchFlags(fix)) << c.name;
    }
}

TEST(FlpBatchFlags, HighBitsStayClear) {
    FlpFix fix = goldenFullFix();
    fix.latitude = kNaN;
    fix.longitude = kNaN;
    // NaN coordinates still count as present, so all defined bits stay set. Comparing the whole
    // value makes any bit above them fail.
    EXPECT_EQ(FLP_BATCH_FLAGS_DEFINED, flpBatchFlags(fix));
}

// Converting a double outside the uint64_t range is undefined in C++, so NaN, negatives and large
// values need an answer before the cast. Doubles just below 2^64 are 2048 apart, which makes 2^64
// - 2048 the last one to convert exactly; UINT64_MAX itself would round up to 2^64 as a double.
TEST(UncertaintyToNanos, TruncatesAndSaturates) {
    struct Case {
        double in;
        uint64_t out;
    } const cases[] = {
            {0.0, 0},
            {1.9, 1},
            {-3.0, 0},
            {-0.5, 0},
            {kNaN, 0},
            {-kInf, 0},
            {kInf, UINT64_MAX},
            {18446744073709551616.0, UINT64_MAX},  // 2^64
            {1e30, UINT64_MAX},
            {18446744073709549568.0, 18446744073709549568u},  // largest double below 2^64
            {123456.0, 123456},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.out, uncertaintyToNanos(c.in)) << "in = " << c.in;
    }
}

TEST(FlpBatchEntry, TechMaskStoredWithLowBitsOnlyAndQualityTypeWhole) {
    FlpFix fix = emptyFix();
    // The literal does not fit in int32_t, so the cast makes it negative. Storing the low 16 bits
    // drops 0xABCD and keeps 0x1234.
    fix.techMask = static_cast<int32_t>(0xABCD1234);
    fix.qualityType = -7;
    std::vector<uint8_t> record(FLP_BATCH_RECORD_SIZE, 0);
    encodeFlpBatchEntry(record.data(), 0, fix);
    const uint8_t* e = record.data() + flpBatchEntryOffset(0);
    EXPECT_EQ(0x1234, loadLe<uint16_t>(e + offsetof(FlpBatchLogEntry, techMask)));
    EXPECT_EQ(-7, loadLe<int32_t>(e + offsetof(FlpBatchLogEntry, qualityType)));
    // Quality type -7 is stored in full, yet its flag stays clear. The flags, not the stored
    // bytes, tell a reader whether the value counts.
    EXPECT_EQ(HAS_TECH_MASK, loadLe<uint16_t>(e + offsetof(FlpBatchLogEntry, flags)));
}

}  // namespace
