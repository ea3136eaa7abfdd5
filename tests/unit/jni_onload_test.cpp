// Library load against a fake JavaVM.
#include <android/log.h>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "diag_native.h"
#include "library_test.h"
#include "osmet_control.h"

namespace {

// In the slashed form that FindClass takes; the same text is expected in the log when the class is
// missing.
constexpr char kHost[] = "com/tessaron/location/utils/VeskServiceContext";

// The number of client starts seen at each JNI call. It is global because the fake's hook is a
// plain function that gets only the fake.
std::vector<int> gInitCallsSeenByJni;

// Called by the fake on each JNI call. Noting the count at that moment turns a question of order
// between two separate fakes into a list of numbers.
void noteOsmetInitCalls(FakeJni*) {
    gInitCallsSeenByJni.push_back(OsmetControl_InitCalls());
}

// The cache starts empty: JNI_OnLoad fills it.
class JniOnLoadTest : public LibraryTest {
protected:
    // The client's control is reset for each test, so that a count of one start means one in this
    // test.
    void SetUp() override {
        LibraryTest::SetUp();
        OsmetControl_Reset();
    }

    // Lines as "priority function: text".
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const LogLine& l : capturedLogs()) {
            // The tag is checked here for each line, so the tests compare only priority, function
            // and text.
            EXPECT_EQ("KELTRA_DIAG_JNI", l.tag);
            out.push_back(std::to_string(l.priority) + " " + l.function + ": " + l.text);
        }
        return out;
    }
};

// Priority 4 is Android's INFO; the failures below are logged with 6, ERROR.
const std::string kCalled = "4 JNI_OnLoad: JNI_OnLoad called";

using Calls = std::vector<std::string>;

// A successful load's calls, in order.
const Calls kAllCalls = {"GetEnv",       "FindClass", "RegisterNatives", "FindClass",
                         "NewGlobalRef", "FindClass", "NewGlobalRef"};

TEST_F(JniOnLoadTest, RegistersFillsTheCacheThenStartsTheClient) {
    // The list outlives a test, so entries from an earlier run have to go before the hook is set.
    gInitCallsSeenByJni.clear();
    fake.onCall = noteOsmetInitCalls;
    EXPECT_EQ(JNI_VERSION_1_4, JNI_OnLoad(fakeVm(&fake), nullptr));

    EXPECT_EQ(kAllCalls, fakeCallNames(fake));
    // 0x10004 is JNI_VERSION_1_4, the version asked of GetEnv and given back on success. The
    // details below are taken at the places where kAllCalls has FindClass: 1, 3 and 5.
    EXPECT_EQ("0x10004", fake.calls[0].detail);
    EXPECT_EQ(kHost, fake.calls[1].detail);
    EXPECT_EQ("android/location/Location", fake.calls[3].detail);
    EXPECT_EQ("android/os/Bundle", fake.calls[5].detail);

    ASSERT_EQ(1u, fake.registrations.size());
    EXPECT_EQ(kHost, fake.registrations[0].className);
    EXPECT_EQ("native_diag_log_flp_batch", fake.registrations[0].name);
    EXPECT_EQ("([Landroid/location/Location;)V", fake.registrations[0].signature);
    EXPECT_EQ(reinterpret_cast<void*>(nativeDiagLogFlpBatch), fake.registrations[0].fnPtr);

    // The cache holds global references; the class lookups' locals are left
    // for the runtime.
    EXPECT_EQ("android/location/Location", fakeGlobalClassName(fake, gLocationClass));
    EXPECT_EQ("android/os/Bundle", fakeGlobalClassName(fake, gBundleClass));
    // One for each of the three FindClass calls.
    EXPECT_EQ(3, fake.liveLocalRefs);

    EXPECT_EQ(1, OsmetControl_InitCalls());
    // Seven JNI calls and a zero at each: the client had not been started at any of them, so its
    // one start came after the last.
    EXPECT_EQ(std::vector<int>(kAllCalls.size(), 0), gInitCallsSeenByJni)
            << "the client is started after registration and the class cache";
    EXPECT_EQ(std::vector<std::string>{kCalled}, lines());
}

// A failure of the load, and everything it gives.
struct LoadFailure {
    const char* name;
    // What the fake's GetEnv answers; anything but JNI_OK ends the load there.
    jint getEnvResult;
    std::set<std::string> missingClasses;
    jint registerResult;
    // The client's own start fails. The load still succeeds, so the library stays usable without
    // it.
    bool initFails;
    // What JNI_OnLoad gives back. Neither -1 nor 0 is a JNI version, so the runtime refuses the
    // library in those cases.
    jint result;
    // The one line logged after the opening one.
    std::string line;
    // Also true where the client's start fails, since it was called and the cache was filled
    // before it.
    bool started;  // cache filled and client started
    Calls calls;
    bool exceptionPending;  // a failed lookup's, left for the runtime
};

// Each row breaks one step and leaves the others working, so its calls are the start of kAllCalls
// up to the step that failed. A call beyond that would mean the load went on after a failure.
const LoadFailure kLoadFailures[] = {
        {"GetEnvFails",
         JNI_EDETACHED,
         {},
         JNI_OK,
         false,
         -1,
         "6 JNI_OnLoad: JNI_OnLoad -  GetEnv failed",
         false,
         {"GetEnv"},
         false},
        {"WrongVersion",
         JNI_EVERSION,
         {},
         JNI_OK,
         false,
         -1,
         "6 JNI_OnLoad: JNI_OnLoad -  GetEnv failed",
         false,
         {"GetEnv"},
         false},
        {"HostClassMissing",
         JNI_OK,
         {kHost},
         JNI_OK,
         false,
         0,
         "6 JNI_OnLoad: Native registration failed find "
         "com/tessaron/location/utils/VeskServiceContext",
         false,
         {"GetEnv", "FindClass"},
         true},
        {"RegisterNativesFails",
         JNI_OK,
         {},
         JNI_ERR,
         false,
         0,
         "6 JNI_OnLoad: RegisterNatives failed for VeskServiceContext",
         false,
         {"GetEnv", "FindClass", "RegisterNatives"},
         false},
        {"OsmetInitFails",
         JNI_OK,
         {},
         JNI_OK,
         true,
         JNI_VERSION_1_4,
         "6 initDiag: initDiag() failed on Osmet_Init()",
         true,
         kAllCalls,
         false},
};

// gtest prints a case by its name, not its bytes.
void PrintTo(const LoadFailure& c, std::ostream* os) {
    *os << c.name;
}

class JniOnLoadFailureTest : public JniOnLoadTest,
                             public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(JniOnLoadFailureTest, GivesItsLineAndResult) {
    const LoadFailure& c = GetParam();
    fake.getEnvResult = c.getEnvResult;
    fake.missingClasses = c.missingClasses;
    fake.registerNativesResult = c.registerResult;
    OsmetControl_FailInit(c.initFails);

    EXPECT_EQ(c.result, JNI_OnLoad(fakeVm(&fake), nullptr));
    // Exactly these two lines: a failure is logged once and nothing is reported after it.
    EXPECT_EQ((std::vector<std::string>{kCalled, c.line}), lines());
    // The fixture starts with an empty cache, so a class found here was put there by this load.
    EXPECT_EQ(c.started, gLocationClass != nullptr);
    EXPECT_EQ(c.started, gBundleClass != nullptr);
    EXPECT_EQ(c.started ? 1 : 0, OsmetControl_InitCalls());
    EXPECT_EQ(c.calls, fakeCallNames(fake));
    // Only the missing class leaves an exception; a failing GetEnv or RegisterNatives is known by
    // its return value alone.
    EXPECT_EQ(c.exceptionPending, !fake.pendingException.empty());
}

// Names each test after its row in place of a number. gtest takes only letters, digits and
// underscores here, and no name twice.
INSTANTIATE_TEST_SUITE_P(Load, JniOnLoadFailureTest, ::testing::ValuesIn(kLoadFailures),
                         [](const ::testing::TestParamInfo<LoadFailure>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
