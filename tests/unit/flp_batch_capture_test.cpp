// Batch capture against the fake JNI environment.
#include "flp_batch_capture.h"

#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "flp_batch_record.h"
#include "golden_entries.h"
#include "library_test.h"
#include "record_bytes.h"

namespace {

using ::testing::HasSubstr;

// Calls populateFlpBatch() directly, with arrays of fake Locations as input and a plain byte
// vector as the record. A test builds a batch, runs populate(), and then compares up to four
// results: the record bytes, the captured log lines, the recorded JNI calls and the count of live
// local references. The record, the fake and the log capture are shared by the cases of a looping
// test, so such a loop resets whichever of them it goes on to check. Bytes still at 0xA5
// afterwards count as not written.
constexpr uint8_t kFill = 0xA5;  // what the "service" left in a fresh buffer
constexpr char kTag[] = "KELTRA_DIAG_JNI";

// The fake Location that reads |fix|, with an extras Bundle or not.
FakeLocation locationOf(const FlpFix& fix, bool extras) {
    FakeLocation l;
    l.time = fix.timestamp;
    l.latitude = fix.latitude;
    l.longitude = fix.longitude;
    l.altitude = fix.altitude;
    l.speed = fix.speed;
    l.bearing = fix.bearing;
    l.accuracy = fix.accuracy;
    l.verticalAccuracy = fix.verticalAccuracy;
    l.speedAccuracy = fix.speedAccuracy;
    l.bearingAccuracy = fix.bearingAccuracy;
    l.elapsedRealtimeNanos = fix.elapsedRealtimeNanos;
    l.elapsedRealtimeUncertaintyNanos = fix.elapsedRealtimeUncertaintyNanos;
    // Without extras the optional stays empty, which makes getExtras() return null. That is a
    // different case from a Bundle with no keys in it, and the two give different quality types.
    if (extras) l.extras = FakeExtras{fix.qualityType, fix.conformityIndex, fix.techMask};
    return l;
}

// The extras flag has to come from the same golden fix as the values, because kFullEntryHex holds
// the bytes of both together.
FakeLocation fullLocation() {
    return locationOf(goldenFullFix(), kGoldenFullFixHasExtras);
}

FakeLocation edgeLocation() {
    return locationOf(goldenEdgeFix(), kGoldenEdgeFixHasExtras);
}

// Fix |i| of a generated batch: distinct values, extras present.
FakeLocation locationAt(int i) {
    FakeLocation l = fullLocation();
    l.time = 1000 + i;
    l.latitude = 10.0 + i;
    // The range 0 to 3 keeps HAS_QUALITY_TYPE set in each generated fix; a quality type of 4 would
    // lose the flag. Fix 5, for example, gets 1.
    l.extras->qualityType = i % 4;
    return l;
}

std::vector<FakeLocation> batchOf(int n) {
    std::vector<FakeLocation> fixes;
    for (int i = 0; i < n; ++i) fixes.push_back(locationAt(i));
    return fixes;
}

// The index is not checked against the vector, so it must be below FLP_BATCH_MAX_ENTRIES.
const uint8_t* entryAt(const std::vector<uint8_t>& record, uint32_t i) {
    return record.data() + flpBatchEntryOffset(i);
}

// T must have the width and signedness of the field at that offset. The value is loaded from bytes
// because a field need not be aligned: the timestamp starts 6 bytes into its entry.
template <typename T>
T field(const std::vector<uint8_t>& record, uint32_t i, size_t offset) {
    return loadLe<T>(entryAt(record, i) + offset);
}

// Keeps the order of logging, so line i of a priority can be matched to fix i when each fix logs
// one such line.
std::vector<LogLine> linesOf(int priority) {
    std::vector<LogLine> out;
    for (const LogLine& l : capturedLogs()) {
        if (l.priority == priority) out.push_back(l);
    }
    return out;
}

class FlpBatchCaptureTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // populateFlpBatch() takes its classes from gLocationClass and gBundleClass and drops the
        // batch when either is null, so the cache must be filled before any populate().
        fillClassCache(&fake);
        record.assign(FLP_BATCH_RECORD_SIZE, kFill);
    }

    // No length is passed along with the pointer, so the record must keep its full
    // FLP_BATCH_RECORD_SIZE whenever this is called.
    void populate(jobjectArray batch) {
        populateFlpBatch(fakeEnv(&fake), nullptr, batch, record.data());
    }

    // The one error line expected, with its text.
    void expectSingleError(const std::string& text) {
        const std::vector<LogLine> errors = linesOf(ANDROID_LOG_ERROR);
        // A failed ASSERT leaves this helper but not the test that called it. It is here so that
        // errors[0] is not read from an empty list.
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(kTag, errors[0].tag);
        EXPECT_EQ("populateFlpBatch", errors[0].function);
        // The number itself is not pinned, so moving code in the capture source does not break the
        // tests.
        EXPECT_GT(errors[0].line, 0);
        EXPECT_EQ(text, errors[0].text);
    }

    // Carries over from one populate() to the next within a test, unless the test assigns the fill
    // again.
    std::vector<uint8_t> record;
};

// Pins the order as well as the set of calls. All 15 method IDs are looked up before the first
// element is fetched, and each Java call or string creation is followed by its own ExceptionCheck,
// since JNI allows few calls while an exception is pending. The four deletes at the end are the
// three keys and the extras; the element is not among them.
TEST_F(FlpBatchCaptureTest, OneFixMakesExactlyTheJniCallsOfTheProtocol) {
    populate(fakeBatch(&fake, {fullLocation()}));

    std::vector<std::string> calls;
    // The calls are not cleared first, so a match also shows that the fixture and fakeBatch()
    // leave no calls in the record.
    for (const FakeCall& c : fake.calls) calls.push_back(c.function + " " + c.detail);
    const std::vector<std::string> expected = {
            "GetArrayLength ",
            "GetMethodID getTime()J",
            "GetMethodID getLatitude()D",
            "GetMethodID getLongitude()D",
            "GetMethodID getAltitude()D",
            "GetMethodID getSpeed()F",
            "GetMethodID getBearing()F",
            "GetMethodID getAccuracy()F",
            "GetMethodID getVerticalAccuracyMeters()F",
            "GetMethodID getSpeedAccuracyMetersPerSecond()F",
            "GetMethodID getBearingAccuracyDegrees()F",
            "GetMethodID getElapsedRealtimeNanos()J",
            "GetMethodID getElapsedRealtimeUncertaintyNanos()D",
            "GetMethodID getExtras()Landroid/os/Bundle;",
            "GetMethodID getInt(Ljava/lang/String;)I",
            "GetMethodID getFloat(Ljava/lang/String;)F",
            "GetObjectArrayElement 0",
            "CallLongMethod getTime",
            "ExceptionCheck ",
            "CallDoubleMethod getLatitude",
            "ExceptionCheck ",
            "CallDoubleMethod getLongitude",
            "ExceptionCheck ",
            "CallDoubleMethod getAltitude",
            "ExceptionCheck ",
            "CallFloatMethod getSpeed",
            "ExceptionCheck ",
            "CallFloatMethod getBearing",
            "ExceptionCheck ",
            "CallFloatMethod getAccuracy",
            "ExceptionCheck ",
            "CallFloatMethod getVerticalAccuracyMeters",
            "ExceptionCheck ",
            "CallFloatMethod getSpeedAccuracyMetersPerSecond",
            "ExceptionCheck ",
            "CallFloatMethod getBearingAccuracyDegrees",
            "ExceptionCheck ",
            "CallLongMethod getElapsedRealtimeNanos",
            "ExceptionCheck ",
            "CallDoubleMethod getElapsedRealtimeUncertaintyNanos",
            "ExceptionCheck ",
            "CallObjectMethod getExtras",
            "ExceptionCheck ",
            "NewStringUTF Quality_type",
            "ExceptionCheck ",
            "NewStringUTF Conformity_index",
            "ExceptionCheck ",
            "NewStringUTF Tech_mask",
            "ExceptionCheck ",
            "CallIntMethod getInt Quality_type",
            "ExceptionCheck ",
            "CallFloatMethod getFloat Conformity_index",
            "ExceptionCheck ",
            "CallIntMethod getInt Tech_mask",
            "ExceptionCheck ",
            "DeleteLocalRef ",
            "DeleteLocalRef ",
            "DeleteLocalRef ",
            "DeleteLocalRef ",
    };
    EXPECT_EQ(expected, calls);
}

TEST_F(FlpBatchCaptureTest, WholeEntriesMatchTheGoldenBytes) {
    // Two fixes are used so that the second entry also proves the distance between slots and not
    // just the layout of one entry.
    populate(fakeBatch(&fake, {fullLocation(), edgeLocation()}));

    EXPECT_EQ(FLP_BATCH_VERSION, loadLe<uint32_t>(record.data() + 12));
    EXPECT_EQ(2u, loadLe<uint32_t>(record.data() + 16));
    EXPECT_EQ(kFullEntryHex, toHex(entryAt(record, 0), FLP_BATCH_ENTRY_SIZE));
    EXPECT_EQ(kEdgeEntryHex, toHex(entryAt(record, 1), FLP_BATCH_ENTRY_SIZE));
}

TEST_F(FlpBatchCaptureTest, VerboseLinesAreExact) {
    populate(fakeBatch(&fake, {fullLocation(), edgeLocation()}));

    const std::vector<LogLine> lines = capturedLogs();
    ASSERT_EQ(2u, lines.size());
    for (const LogLine& l : lines) {
        EXPECT_EQ(ANDROID_LOG_VERBOSE, l.priority);
        EXPECT_EQ(kTag, l.tag);
        EXPECT_EQ("populateFlpBatch", l.function);
        EXPECT_GT(l.line, 0);
    }
    EXPECT_EQ(lines[0].line, lines[1].line) << "one statement logs every fix";
    // The flags and the tech mask are printed in hexadecimal: fff means that all twelve flags are
    // set.
    EXPECT_EQ(
            "FLP batch, count: 2 num: 0 qualityType: 2 timestamp: 1700000000123 "
            "lat: 37.421998 long: -122.084000 alt: 12.500000 speed: 3.250000 "
            "bearing: 270.500000 accu: 4.000000 conformityInd: 0.750000 techMask: 2345 "
            "flags: fff",
            lines[0].text);
    // The timestamp is printed unsigned, so the bits of -1 come out as 18446744073709551615, while
    // the quality type is printed signed. Flags 10a has bits 1, 3 and 8 set.
    EXPECT_EQ(
            "FLP batch, count: 2 num: 1 qualityType: -1 timestamp: 18446744073709551615 "
            "lat: 0.000000 long: 8.500000 alt: -5.000000 speed: 0.000001 bearing: nan "
            "accu: 0.000000 conformityInd: 0.000000 techMask: 0 flags: 10a",
            lines[1].text);
}

TEST_F(FlpBatchCaptureTest, BatchesFillTheirSlotsAndLeaveTheRestAlone) {
    // One fix, a partly filled record and a full one. At 20 there are no slots left over, and one
    // more fix would take the overflow path.
    for (int n : {1, 3, 20}) {
        SCOPED_TRACE("batch of " + std::to_string(n));
        // Without the refill, a smaller batch run after a larger one would find old entries past
        // its end instead of the fill.
        record.assign(FLP_BATCH_RECORD_SIZE, kFill);
        startLogCapture();
        populate(fakeBatch(&fake, batchOf(n)));

        EXPECT_TRUE(allBytesAre(record, 0, FLP_BATCH_SERVICE_HEADER_SIZE, kFill)) << "header";
        EXPECT_EQ(1u, loadLe<uint32_t>(record.data() + 12));
        EXPECT_EQ(static_cast<uint32_t>(n), loadLe<uint32_t>(record.data() + 16));
        for (int i = 0; i < n; ++i) {
            const uint32_t e = static_cast<uint32_t>(i);
            EXPECT_EQ(88u, field<uint32_t>(record, e, offsetof(FlpBatchLogEntry, size)));
            EXPECT_EQ(static_cast<uint64_t>(1000 + i),
                      field<uint64_t>(record, e, offsetof(FlpBatchLogEntry, timestamp)));
            // Exact comparison is fine here, because 10.0 plus a small whole number has no
            // rounding in a double.
            EXPECT_EQ(10.0 + i, field<double>(record, e, offsetof(FlpBatchLogEntry, latitude)));
            EXPECT_EQ(i % 4, field<int32_t>(record, e, offsetof(FlpBatchLogEntry, qualityType)));
        }
        // For a batch of 3 this starts at slot 3, the first one that must keep its fill, and runs
        // to the end of the record.
        EXPECT_TRUE(allBytesAre(record, flpBatchEntryOffset(static_cast<uint32_t>(n)),
                                FLP_BATCH_RECORD_SIZE, kFill))
                << "slots past the batch";

        const std::vector<LogLine> lines = linesOf(ANDROID_LOG_VERBOSE);
        ASSERT_EQ(static_cast<size_t>(n), lines.size());
        for (int i = 0; i < n; ++i) {
            const std::string head =
                    "FLP batch, count: " + std::to_string(n) + " num: " + std::to_string(i) + " ";
            // The space that ends the head matters: without it "num: 1" would also match the line
            // of fix 10.
            EXPECT_EQ(head, lines[static_cast<size_t>(i)].text.substr(0, head.size()));
        }
        EXPECT_TRUE(linesOf(ANDROID_LOG_ERROR).empty());
    }
}

TEST_F(FlpBatchCaptureTest, EmptyOrNullBatchWritesNothing) {
    struct Case {
        const char* name;
        bool null;
    } const cases[] = {{"empty array", false}, {"null array", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.calls.clear();
        startLogCapture();
        // A null array is reported with length 0, so both cases end in the same error line.
        populate(c.null ? nullptr : fakeBatch(&fake, {}));

        expectSingleError("Either batch is empty or diag buffer is unavailable, len: 0");
        // The range starts at 0, so the version and the count must be left alone too, not just the
        // entries.
        EXPECT_TRUE(allBytesAre(record, 0, FLP_BATCH_RECORD_SIZE, kFill));
        EXPECT_EQ(0u, fakeCallCount(fake, "GetMethodID"));
    }
}

TEST_F(FlpBatchCaptureTest, MissingBufferReadsNoFix) {
    populateFlpBatch(fakeEnv(&fake), nullptr, fakeBatch(&fake, batchOf(3)), nullptr);

    expectSingleError("Either batch is empty or diag buffer is unavailable, len: 3");
    // The length is still read, because the error line reports it, but the missing buffer stops
    // the call before any method lookup or element.
    EXPECT_EQ(std::vector<std::string>{"GetArrayLength"}, fakeCallNames(fake));
}

TEST_F(FlpBatchCaptureTest, FixWithoutExtrasGetsTheFixedValues) {
    FakeLocation l = fullLocation();
    l.extras.reset();
    populate(fakeBatch(&fake, {l}));

    EXPECT_EQ(-1, field<int32_t>(record, 0, offsetof(FlpBatchLogEntry, qualityType)));
    EXPECT_EQ("ffffffff", toHex(entryAt(record, 0) + offsetof(FlpBatchLogEntry, qualityType), 4));
    EXPECT_EQ(0.0f, field<float>(record, 0, offsetof(FlpBatchLogEntry, conformityIndex)));
    EXPECT_EQ(0u, field<uint16_t>(record, 0, offsetof(FlpBatchLogEntry, techMask)));
    // The full fix sets all twelve flags, 0xFFF, so removing the three that come from the extras
    // leaves what the Location alone provides.
    EXPECT_EQ(0x0FFF & ~(HAS_QUALITY_TYPE | HAS_CONFORMITY_INDEX | HAS_TECH_MASK),
              field<uint16_t>(record, 0, offsetof(FlpBatchLogEntry, flags)));

    // The keys are still made and let go; no Bundle getter is called.
    EXPECT_EQ(3u, fakeCallCount(fake, "NewStringUTF"));
    EXPECT_EQ(0u, fakeCallCount(fake, "CallIntMethod"));
    // The count is the same as for a fix with extras: three keys and the extras reference, which
    // is null here. The release path does not depend on whether there was a Bundle.
    EXPECT_EQ(4u, fakeCallCount(fake, "DeleteLocalRef"));
    EXPECT_EQ("null", fake.calls.back().detail) << "the null extras is passed to DeleteLocalRef";
    const std::vector<LogLine> lines = capturedLogs();
    ASSERT_EQ(1u, lines.size());
    EXPECT_THAT(lines[0].text, HasSubstr(" qualityType: -1 "));
}

TEST_F(FlpBatchCaptureTest, MissingKeysReadTheBundleDefaults) {
    struct Case {
        const char* name;
        // The values are in the order quality type, conformity index, tech mask, and {} stands for
        // an absent key.
        FakeExtras extras;
        // An absent key reads 0, which still counts as a quality type and sets its flag. The value
        // -1 is kept for a fix with no Bundle at all.
        int32_t qualityType;
        float conformityIndex;
        // Only the low 16 bits are stored, and the flag follows the stored value: 0x70000 becomes
        // 0 and sets no flag, while 0x1FFFF becomes 0xFFFF and sets it.
        uint16_t techMask;
        uint16_t extrasFlags;
    } const cases[] = {
            {"no keys", {}, 0, 0.0f, 0, HAS_QUALITY_TYPE},
            {"quality type only", {3, {}, {}}, 3, 0.0f, 0, HAS_QUALITY_TYPE},
            {"conformity only",
             {{}, 0.5f, {}},
             0,
             0.5f,
             0,
             HAS_QUALITY_TYPE | HAS_CONFORMITY_INDEX},
            {"tech mask only", {{}, {}, 0x70000}, 0, 0.0f, 0, HAS_QUALITY_TYPE},
            {"quality type 4",
             {4, 1.0f, 0x1FFFF},
             4,
             1.0f,
             0xFFFF,
             HAS_CONFORMITY_INDEX | HAS_TECH_MASK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLocation l;  // nothing but the extras
        l.extras = c.extras;
        populate(fakeBatch(&fake, {l}));
        EXPECT_EQ(c.qualityType,
                  field<int32_t>(record, 0, offsetof(FlpBatchLogEntry, qualityType)));
        EXPECT_EQ(c.conformityIndex,
                  field<float>(record, 0, offsetof(FlpBatchLogEntry, conformityIndex)));
        EXPECT_EQ(c.techMask, field<uint16_t>(record, 0, offsetof(FlpBatchLogEntry, techMask)));
        // The whole flags word is compared, which works because a default FakeLocation has only
        // zero values and these set none of the other flags.
        EXPECT_EQ(c.extrasFlags, field<uint16_t>(record, 0, offsetof(FlpBatchLogEntry, flags)));
    }
}

TEST_F(FlpBatchCaptureTest, TechMaskIsLoggedWithItsLowBitsInLowerCaseHex) {
    FakeLocation l = fullLocation();
    // The constant does not fit in a positive int32_t, hence the cast. With the top bit set, a
    // mask printed at full width would show the upper digits fedc before ba98.
    l.extras->techMask = static_cast<int32_t>(0xFEDCBA98);
    populate(fakeBatch(&fake, {l}));
    const std::vector<LogLine> lines = capturedLogs();
    ASSERT_EQ(1u, lines.size());
    EXPECT_THAT(lines[0].text, HasSubstr(" techMask: ba98 flags: fff"));
}

TEST_F(FlpBatchCaptureTest, OnlyTheElementOutlivesItsFix) {
    for (int n : {1, 3, 20}) {
        SCOPED_TRACE("batch of " + std::to_string(n));
        jobjectArray batch = fakeBatch(&fake, batchOf(n));
        // Taken after the batch is built, since the array is itself a local reference and must not
        // be counted against populate().
        const int before = fake.liveLocalRefs;
        // The peak has to start again from the current count, or the high mark of an earlier batch
        // could hide that of this one.
        fake.peakLocalRefs = before;
        populate(batch);
        // One reference per element is still live at return. For a batch of 3 that is 3 more than
        // before, with a peak of 7 while the last fix is read.
        EXPECT_EQ(before + n, fake.liveLocalRefs);
        // While a fix is read: the elements so far, its three keys and its extras.
        EXPECT_EQ(before + n + 4, fake.peakLocalRefs);
    }
}

TEST_F(FlpBatchCaptureTest, FixesPastTheRecordAreLoggedButNotWritten) {
    // 21 is the first size that does not fit, and 25 leaves several fixes over.
    for (int n : {21, 25}) {
        SCOPED_TRACE("batch of " + std::to_string(n));
        record.assign(FLP_BATCH_RECORD_SIZE, kFill);
        startLogCapture();
        jobjectArray batch = fakeBatch(&fake, batchOf(n));
        const int before = fake.liveLocalRefs;
        populate(batch);

        EXPECT_EQ(20u, loadLe<uint32_t>(record.data() + 16)) << "count is the entries held";
        // The last slot holds the twentieth fix, 1000 + 19, so the later fixes neither replaced it
        // nor shifted the entries.
        EXPECT_EQ(static_cast<uint64_t>(1019),
                  field<uint64_t>(record, 19, offsetof(FlpBatchLogEntry, timestamp)));
        EXPECT_EQ(static_cast<size_t>(FLP_BATCH_RECORD_SIZE), record.size());

        const std::vector<LogLine> verbose = linesOf(ANDROID_LOG_VERBOSE);
        // Fixes past the record are still read and logged in full, and their lines give the size
        // of the batch, not the 20 entries held.
        ASSERT_EQ(static_cast<size_t>(n), verbose.size());
        const std::string last =
                "FLP batch, count: " + std::to_string(n) + " num: " + std::to_string(n - 1) + " ";
        EXPECT_EQ(last, verbose.back().text.substr(0, last.size()));
        expectSingleError("FLP batch of " + std::to_string(n) + " fixes exceeds the record, " +
                          std::to_string(n - 20) + " fixes not recorded");
        // Only the 20 recorded elements keep their references, so the number left live does not
        // grow with the batch beyond that.
        EXPECT_EQ(before + 20, fake.liveLocalRefs) << "elements past the record are released";
    }
}

TEST_F(FlpBatchCaptureTest, NullElementIsRecordedAsAnEmptyFix) {
    jobjectArray batch = fakeBatch(&fake, batchOf(3), {1});
    const int before = fake.liveLocalRefs;
    populate(batch);

    // The null element keeps its place in the count and in the slots, so fix 2 is still found in
    // entry 2.
    EXPECT_EQ(3u, loadLe<uint32_t>(record.data() + 16));
    EXPECT_EQ(static_cast<uint64_t>(1000),
              field<uint64_t>(record, 0, offsetof(FlpBatchLogEntry, timestamp)));
    EXPECT_EQ(static_cast<uint64_t>(1002),
              field<uint64_t>(record, 2, offsetof(FlpBatchLogEntry, timestamp)));
    // size 88, every value 0, flags 0, quality type -1.
    const std::string empty = "58000000" + std::string(2 * 80, '0') + "ffffffff";
    // The size 88 is 0x58, stored with its low byte first. Four bytes of size, 80 of zeros and
    // four of quality type make up the 88.
    EXPECT_EQ(empty, toHex(entryAt(record, 1), FLP_BATCH_ENTRY_SIZE));

    expectSingleError("FLP batch, null Location at num: 1");
    // The error line takes the place of the verbose line, so three elements give two verbose
    // lines.
    EXPECT_EQ(2u, linesOf(ANDROID_LOG_VERBOSE).size());
    // Fetching a null element creates no reference, so only the two real Locations are left live.
    EXPECT_EQ(before + 2, fake.liveLocalRefs);
}

TEST_F(FlpBatchCaptureTest, EmptyClassCacheDropsTheBatch) {
    struct Case {
        // True means that the class stays in the cache for the case, false that it is set to null.
        bool location;
        bool bundle;
        const char* line;
    } const cases[] = {
            {false, true, "FLP batch dropped, class not cached: android/location/Location"},
            {true, false, "FLP batch dropped, class not cached: android/os/Bundle"},
    };
    // Both are saved before the loop because each case overwrites the globals, and the second
    // needs the Location class that the first removed.
    const jclass location = gLocationClass;
    const jclass bundle = gBundleClass;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        gLocationClass = c.location ? location : nullptr;
        gBundleClass = c.bundle ? bundle : nullptr;
        fake.calls.clear();
        startLogCapture();
        populate(fakeBatch(&fake, batchOf(2)));

        expectSingleError(c.line);
        // The classes are checked after the length and before any method lookup, which would need
        // a class to look in.
        EXPECT_EQ(std::vector<std::string>{"GetArrayLength"}, fakeCallNames(fake));
        EXPECT_TRUE(allBytesAre(record, 0, FLP_BATCH_RECORD_SIZE, kFill));
    }
}

TEST_F(FlpBatchCaptureTest, MissingMethodDropsTheBatchAndClearsTheError) {
    struct Case {
        // No class name is part of this key, while the logged text includes one, so the error line
        // must add the class by itself.
        const char* method;  // name and signature, as GetMethodID gets them
        const char* logged;  // as the error line names it
    } const cases[] = {
            {"getVerticalAccuracyMeters()F",
             "android/location/Location.getVerticalAccuracyMeters()F"},
            {"getFloat(Ljava/lang/String;)F", "android/os/Bundle.getFloat(Ljava/lang/String;)F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The assignment replaces the set, so each case has exactly one method missing.
        fake.missingMethods = {c.method};
        fake.calls.clear();
        startLogCapture();
        populate(fakeBatch(&fake, batchOf(2)));

        expectSingleError(std::string("FLP batch dropped, no method ") + c.logged);
        ASSERT_GE(fake.calls.size(), 2u);
        // GetMethodID leaves an exception pending when it fails. It has to be cleared before the
        // return, or it would be thrown in the Java caller.
        EXPECT_EQ("ExceptionClear", fake.calls.back().function) << "and nothing after it";
        EXPECT_EQ(std::string(c.method), fake.calls[fake.calls.size() - 2].detail);
        EXPECT_TRUE(fake.pendingException.empty());
        EXPECT_TRUE(allBytesAre(record, 0, FLP_BATCH_RECORD_SIZE, kFill));
    }
}

TEST_F(FlpBatchCaptureTest, MethodIdsAreLookedUpOnEveryCall) {
    populate(fakeBatch(&fake, batchOf(2)));
    populate(fakeBatch(&fake, batchOf(3)));
    // Each call looks up 13 methods of Location and 2 of Bundle, so two calls make 30 whatever the
    // sizes of their batches.
    EXPECT_EQ(30u, fakeCallCount(fake, "GetMethodID"));
}

// Every JNI call of a fix that can run Java code or allocate, as the error
// line names it, and how the fake is made to throw there.
struct ThrowPoint {
    // Doubles as the value for FakeLocation::throwsIn and as the detail expected in the call
    // record, so it must be spelled as the fake spells it.
    const char* call;    // "getAltitude", "getInt Tech_mask", "NewStringUTF"
    const char* logged;  // what the error line says after "in "
    // -1 marks a getter, which throws through the FakeLocation instead of through the string
    // counter.
    int key;             // for NewStringUTF: which of the three keys fails
};

// Must stay in the order in which the keys are created for a fix, because ThrowPoint::key is used
// both as an index here and as an offset in the count of NewStringUTF calls.
constexpr const char* kKeys[] = {"Quality_type", "Conformity_index", "Tech_mask"};

// Covers the 13 Location getters, the three key strings and the three Bundle reads. With the four
// positions below, that makes 76 cases.
const ThrowPoint kThrowPoints[] = {
        {"getTime", "getTime()", -1},
        {"getLatitude", "getLatitude()", -1},
        {"getLongitude", "getLongitude()", -1},
        {"getAltitude", "getAltitude()", -1},
        {"getSpeed", "getSpeed()", -1},
        {"getBearing", "getBearing()", -1},
        {"getAccuracy", "getAccuracy()", -1},
        {"getVerticalAccuracyMeters", "getVerticalAccuracyMeters()", -1},
        {"getSpeedAccuracyMetersPerSecond", "getSpeedAccuracyMetersPerSecond()", -1},
        {"getBearingAccuracyDegrees", "getBearingAccuracyDegrees()", -1},
        {"getElapsedRealtimeNanos", "getElapsedRealtimeNanos()", -1},
        {"getElapsedRealtimeUncertaintyNanos", "getElapsedRealtimeUncertaintyNanos()", -1},
        {"getExtras", "getExtras()", -1},
        {"NewStringUTF", "NewStringUTF(Quality_type)", 0},
        {"NewStringUTF", "NewStringUTF(Conformity_index)", 1},
        {"NewStringUTF", "NewStringUTF(Tech_mask)", 2},
        {"getInt Quality_type", "getInt(Quality_type)", -1},
        {"getFloat Conformity_index", "getFloat(Conformity_index)", -1},
        {"getInt Tech_mask", "getInt(Tech_mask)", -1},
};

// Which fix throws, in a batch of how many.
struct ThrowAt {
    const char* name;
    int batchSize;
    // Counted from 0, so index 20 is the twenty-first fix, the first with no slot. Its batch of 22
    // leaves one more fix to be read after the throw.
    int index;
};

const ThrowAt kThrowAt[] = {
        {"first fix", 5, 0},
        {"middle fix", 5, 2},
        {"last fix", 5, 4},
        {"one past the 20th", 22, 20},
};

// Each case reads the same batch twice, once cleanly and once with a throw, and derives the
// expected bytes and lines from the clean run. Just the entry and the line of the fix that threw
// may differ.
TEST_F(FlpBatchCaptureTest, AFixWhoseReadThrowsIsRecordedEmptyAndTheBatchGoesOn) {
    for (const ThrowAt& at : kThrowAt) {
        for (const ThrowPoint& point : kThrowPoints) {
            SCOPED_TRACE(std::string(point.logged) + " at the " + at.name);
            const int n = at.batchSize;
            const int i = at.index;
            const bool inRecord = i < static_cast<int>(FLP_BATCH_MAX_ENTRIES);

            // The same batch read cleanly, for what every other fix must give.
            record.assign(FLP_BATCH_RECORD_SIZE, kFill);
            startLogCapture();
            fake.newStringUtfFailsAt.reset();
            populate(fakeBatch(&fake, batchOf(n)));
            const std::vector<uint8_t> clean = record;
            const std::vector<LogLine> cleanLines = capturedLogs();

            std::vector<FakeLocation> fixes = batchOf(n);
            if (point.key < 0) {
                fixes[static_cast<size_t>(i)].throwsIn = point.call;
            } else {
                // The counter runs on across populate() calls, so the failing call is given
                // relative to its present value. Each fix creates three keys: for fix 2 and
                // Tech_mask the offset is 3 * 2 + 2 = 8, the ninth string of this run.
                fake.newStringUtfFailsAt =
                        fake.newStringUtfCalls + static_cast<size_t>(3 * i + point.key);
            }
            record.assign(FLP_BATCH_RECORD_SIZE, kFill);
            startLogCapture();
            jobjectArray batch = fakeBatch(&fake, fixes);
            const int refsBefore = fake.liveLocalRefs;
            fake.calls.clear();
            populate(batch);

            EXPECT_TRUE(fake.pendingException.empty()) << "nothing pending at return";
            // The fix that threw keeps its element like the others, and the batch of 22 still ends
            // with 20.
            EXPECT_EQ(refsBefore + std::min(n, 20), fake.liveLocalRefs)
                    << "every reference of the fix but its element released";

            // After the throw: the check, the clear, the releases, then the next fix.
            size_t thrown = 0;
            // Finds the first clear, from which the calls just before and just after the throw are
            // checked.
            while (thrown < fake.calls.size() && fake.calls[thrown].function != "ExceptionClear") {
                ++thrown;
            }
            ASSERT_LT(thrown, fake.calls.size());
            // Guards the index thrown - 2 below, which would wrap around for a smaller value.
            ASSERT_GE(thrown, 2u);
            EXPECT_EQ("ExceptionCheck", fake.calls[thrown - 1].function);
            const FakeCall& thrower = fake.calls[thrown - 2];
            if (point.key < 0) {
                EXPECT_EQ(point.call, thrower.detail);
            } else {
                EXPECT_EQ("NewStringUTF", thrower.function);
                EXPECT_EQ(kKeys[point.key], thrower.detail);
            }
            // Stops at the fetch of the next element. When the last fix throws there is no such
            // fetch, and the rest of the record must be deletes.
            for (size_t c = thrown + 1; c < fake.calls.size(); ++c) {
                const std::string& f = fake.calls[c].function;
                if (f == "GetObjectArrayElement") break;
                EXPECT_EQ("DeleteLocalRef", f) << "no Java call after the throw";
            }

            // The entry of the fix that threw is an empty fix; the others are exact.
            std::vector<uint8_t> expected = clean;
            if (inRecord) {
                const std::string empty = "58000000" + std::string(2 * 80, '0') + "ffffffff";
                EXPECT_EQ(empty,
                          toHex(entryAt(record, static_cast<uint32_t>(i)), FLP_BATCH_ENTRY_SIZE));
                // The entry has just been checked by itself, so it is copied into the expected
                // bytes to let one comparison cover the rest of the record. For index 20 nothing
                // is copied, and the record must equal the clean one.
                memcpy(expected.data() + flpBatchEntryOffset(static_cast<uint32_t>(i)),
                       entryAt(record, static_cast<uint32_t>(i)), FLP_BATCH_ENTRY_SIZE);
            }
            EXPECT_EQ(toHex(expected.data(), expected.size()), toHex(record.data(), record.size()));

            // Its verbose line gives way to one error line; the others are exact.
            const std::string error =
                    "FLP batch, exception at num: " + std::to_string(i) + " in " + point.logged;
            // The spaces on both sides keep fix 2 from matching the line of fix 20.
            const std::string num = " num: " + std::to_string(i) + " ";
            std::vector<std::string> expectedLines;
            for (const LogLine& l : cleanLines) {
                const bool ofThrower =
                        l.priority == ANDROID_LOG_VERBOSE && l.text.find(num) != std::string::npos;
                // 6 is the value of ANDROID_LOG_ERROR, as std::to_string gives it for the captured
                // lines below.
                expectedLines.push_back(ofThrower ? "6 " + error
                                                  : std::to_string(l.priority) + " " + l.text);
            }
            std::vector<std::string> lines;
            for (const LogLine& l : capturedLogs()) {
                lines.push_back(std::to_string(l.priority) + " " + l.text);
            }
            // Comparing the lists in order shows that the error line stands where the verbose line
            // was. For the batch of 22, the line about fixes that exceed the record must also be
            // unchanged.
            EXPECT_EQ(expectedLines, lines);
        }
    }
}

}  // namespace
