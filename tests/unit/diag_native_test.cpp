// The native entry and the diagnostic service client, with the stand-in
// libosmet_system.so.
#include "diag_native.h"

#include <android/log.h>
#include <gtest/gtest.h>

#include <vector>

#include "flp_batch_record.h"
#include "library_test.h"
#include "osmet_control.h"
#include "record_bytes.h"

namespace {

// Runs initDiag() and nativeDiagLogFlpBatch() from start to commit, with the batch coming from the
// fake JNI environment and the record buffer from a test service steered through the OsmetControl
// functions. The fixture resets that service before each test; a test then sets the failures it
// wants, makes the native calls and reads back what was submitted and logged. Buffers are handed
// out full of 0x5A, so a byte the native code left alone can be told from one it wrote.
constexpr uint8_t kFill = 0x5A;

// The buffer has room for one byte more than a record, so a submission that is too long shows up
// as a wrong size instead of being cut to the right one.
std::vector<uint8_t> submitted(size_t index) {
    std::vector<uint8_t> bytes(FLP_BATCH_RECORD_SIZE + 1);
    bytes.resize(OsmetControl_Submitted(index, bytes.data(), bytes.size()));
    return bytes;
}

FakeLocation someLocation(int i) {
    FakeLocation l;
    // The time tells the fixes apart: fix 2 reads 5002.
    l.time = 5000 + i;
    l.latitude = 48.85;
    l.longitude = 2.35;
    l.extras = FakeExtras{1, 0.5f, 0x3};
    return l;
}

class DiagNativeTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        fillClassCache(&fake);
        OsmetControl_Reset();
        OsmetControl_SetFill(kFill);
    }
    void TearDown() override {
        // This runs after the failure tests too, so a path that reserves a buffer and returns
        // without committing it fails here.
        EXPECT_EQ(0, OsmetControl_Outstanding()) << "every reserved buffer is submitted";
        LibraryTest::TearDown();
    }
};

TEST_F(DiagNativeTest, CommitsOneRecordPerCall) {
    initDiag();
    jobjectArray batch = fakeBatch(&fake, {someLocation(0), someLocation(1), someLocation(2)});
    nativeDiagLogFlpBatch(fakeEnv(&fake), nullptr, batch);

    ASSERT_EQ(1u, OsmetControl_SubmittedCount());
    const std::vector<uint8_t> r = submitted(0);
    ASSERT_EQ(FLP_BATCH_RECORD_SIZE, r.size());
    EXPECT_EQ(FLP_BATCH_RECORD_SIZE, loadLe<uint16_t>(r.data()));  // the stand-in's header
    EXPECT_EQ(FLP_BATCH_DIAG_ID, loadLe<uint16_t>(r.data() + 2));
    EXPECT_EQ(1u, loadLe<uint32_t>(r.data() + 12));
    EXPECT_EQ(3u, loadLe<uint32_t>(r.data() + 16));
    // The timestamp follows the 4-byte size and the 2-byte flags, hence the 6.
    EXPECT_EQ(5002u, loadLe<uint64_t>(r.data() + flpBatchEntryOffset(2) + 6));
    EXPECT_TRUE(allBytesAre(r, flpBatchEntryOffset(3), r.size(), kFill));
    EXPECT_EQ(3u, capturedLogs().size());
}

TEST_F(DiagNativeTest, ReserveFailureReadsNothingAndCommitsNothing) {
    initDiag();
    OsmetControl_FailReserve(true);
    jobjectArray batch = fakeBatch(&fake, {someLocation(0)});
    // Cleared after the batch is built, so that what is recorded next comes from the native call
    // alone.
    fake.calls.clear();
    nativeDiagLogFlpBatch(fakeEnv(&fake), nullptr, batch);

    EXPECT_TRUE(fake.calls.empty()) << "the batch is not read";
    EXPECT_EQ(0u, OsmetControl_SubmittedCount());
    const std::vector<LogLine> lines = capturedLogs();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(ANDROID_LOG_ERROR, lines[0].priority);
    EXPECT_EQ("KELTRA_DIAG_JNI", lines[0].tag);
    EXPECT_EQ("nativeDiagLogFlpBatch", lines[0].function);
    EXPECT_EQ("Osmet_Reserve failed, diagId: 1d4c", lines[0].text);

    // Each later call tries again.
    OsmetControl_FailReserve(false);
    nativeDiagLogFlpBatch(fakeEnv(&fake), nullptr, batch);
    EXPECT_EQ(1u, OsmetControl_SubmittedCount());
}

TEST_F(DiagNativeTest, EmptyBatchIsStillCommittedUntouched) {
    initDiag();
    // The buffer is reserved before the batch is read, so by the time the length turns out to be 0
    // there is a buffer to hand back, and the commit does that.
    nativeDiagLogFlpBatch(fakeEnv(&fake), nullptr, fakeBatch(&fake, {}));

    ASSERT_EQ(1u, OsmetControl_SubmittedCount());
    const std::vector<uint8_t> r = submitted(0);
    ASSERT_EQ(FLP_BATCH_RECORD_SIZE, r.size());
    EXPECT_TRUE(allBytesAre(r, FLP_BATCH_SERVICE_HEADER_SIZE, r.size(), kFill))
            << "version and count stay as handed out";
    const std::vector<LogLine> lines = capturedLogs();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("populateFlpBatch", lines[0].function);
    EXPECT_EQ("Either batch is empty or diag buffer is unavailable, len: 0", lines[0].text);
}

TEST_F(DiagNativeTest, FailedStartIsLoggedAndLaterCallsStillTryToReserve) {
    OsmetControl_FailInit(true);
    initDiag();

    std::vector<LogLine> lines = capturedLogs();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(ANDROID_LOG_ERROR, lines[0].priority);
    EXPECT_EQ("initDiag", lines[0].function);
    EXPECT_EQ("initDiag() failed on Osmet_Init()", lines[0].text);
    EXPECT_EQ(1, OsmetControl_InitCalls());

    nativeDiagLogFlpBatch(fakeEnv(&fake), nullptr, fakeBatch(&fake, {someLocation(0)}));
    // The reserve is attempted although the start failed, and its own failure adds the second log
    // line.
    EXPECT_EQ(1, OsmetControl_ReserveCalls());
    EXPECT_EQ(1, OsmetControl_InitCalls()) << "a failed start is not retried";
    lines = capturedLogs();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Osmet_Reserve failed, diagId: 1d4c", lines[1].text);
}

TEST_F(DiagNativeTest, SuccessfulStartLogsNothing) {
    initDiag();
    // The log counts in the tests above rely on this silence, since a line from initDiag() would
    // add to them.
    EXPECT_TRUE(capturedLogs().empty());
    EXPECT_EQ(1, OsmetControl_InitCalls());
}

}  // namespace
