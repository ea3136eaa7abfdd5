// Library load against a fake JavaVM.
#include <android/log.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_native.h"
#include "fake_jni.h"
#include "flp_batch_capture.h"
#include "log_capture.h"
#include "osmet_control.h"

namespace {

constexpr char kHost[] = "com/tessaron/location/utils/VeskServiceContext";

std::vector<int> gInitCallsSeenByJni;

void noteOsmetInitCalls(FakeJni*) {
    gInitCallsSeenByJni.push_back(OsmetControl_InitCalls());
}

class JniOnLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeJniInit(&fake);
        gLocationClass = nullptr;
        gBundleClass = nullptr;
        OsmetControl_Reset();
        startLogCapture();
    }
    void TearDown() override {
        gLocationClass = nullptr;
        gBundleClass = nullptr;
    }

    // Lines as "priority function: text".
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const LogLine& l : capturedLogs()) {
            EXPECT_EQ("KELTRA_DIAG_JNI", l.tag);
            out.push_back(std::to_string(l.priority) + " " + l.function + ": " + l.text);
        }
        return out;
    }

    FakeJni fake;
};

const std::string kCalled = "4 JNI_OnLoad: JNI_OnLoad called";

TEST_F(JniOnLoadTest, RegistersFillsTheCacheThenStartsTheClient) {
    gInitCallsSeenByJni.clear();
    fake.onCall = noteOsmetInitCalls;
    EXPECT_EQ(JNI_VERSION_1_4, JNI_OnLoad(fakeVm(&fake), nullptr));

    const std::vector<std::string> expected = {"GetEnv",      "FindClass",    "RegisterNatives",
                                               "FindClass",   "NewGlobalRef", "FindClass",
                                               "NewGlobalRef"};
    EXPECT_EQ(expected, fakeCallNames(fake));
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
    ASSERT_NE(nullptr, gLocationClass);
    ASSERT_NE(nullptr, gBundleClass);
    EXPECT_EQ(FakeRefKind::Global, reinterpret_cast<FakeRef*>(gLocationClass)->kind);
    EXPECT_EQ("android/location/Location",
              reinterpret_cast<FakeRef*>(gLocationClass)->object->text);
    EXPECT_EQ("android/os/Bundle", reinterpret_cast<FakeRef*>(gBundleClass)->object->text);
    EXPECT_EQ(3, fake.liveLocalRefs);

    EXPECT_EQ(1, OsmetControl_InitCalls());
    EXPECT_EQ(std::vector<int>(expected.size(), 0), gInitCallsSeenByJni)
            << "the client is started after registration and the class cache";
    EXPECT_EQ(std::vector<std::string>{kCalled}, lines());
}

TEST_F(JniOnLoadTest, FailuresGiveTheirLineAndResult) {
    struct Case {
        const char* name;
        jint getEnvResult;
        bool hostMissing;
        jint registerResult;
        bool initFails;
        jint result;
        std::string line;
        bool started;  // cache filled and client started
    } const cases[] = {
            {"GetEnv fails", JNI_EDETACHED, false, JNI_OK, false, -1,
             "6 JNI_OnLoad: JNI_OnLoad -  GetEnv failed", false},
            {"wrong version", JNI_EVERSION, false, JNI_OK, false, -1,
             "6 JNI_OnLoad: JNI_OnLoad -  GetEnv failed", false},
            {"host class missing", JNI_OK, true, JNI_OK, false, 0,
             "6 JNI_OnLoad: Native registration failed find "
             "com/tessaron/location/utils/VeskServiceContext",
             false},
            {"RegisterNatives fails", JNI_OK, false, JNI_ERR, false, 0,
             "6 JNI_OnLoad: RegisterNatives failed for VeskServiceContext", false},
            {"Osmet_Init fails", JNI_OK, false, JNI_OK, true, JNI_VERSION_1_4,
             "6 initDiag: initDiag() failed on Osmet_Init()", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeJni f;
        fakeJniInit(&f);
        f.getEnvResult = c.getEnvResult;
        if (c.hostMissing) f.missingClasses = {kHost};
        f.registerNativesResult = c.registerResult;
        gLocationClass = nullptr;
        gBundleClass = nullptr;
        OsmetControl_Reset();
        OsmetControl_FailInit(c.initFails);
        startLogCapture();

        EXPECT_EQ(c.result, JNI_OnLoad(fakeVm(&f), nullptr));
        EXPECT_EQ((std::vector<std::string>{kCalled, c.line}), lines());
        EXPECT_EQ(c.started, gLocationClass != nullptr);
        EXPECT_EQ(c.started, gBundleClass != nullptr);
        EXPECT_EQ(c.started ? 1 : 0, OsmetControl_InitCalls());
        if (c.getEnvResult != JNI_OK) {
            EXPECT_EQ(std::vector<std::string>{"GetEnv"}, fakeCallNames(f)) << "no class looked up";
        }
        if (c.hostMissing) {
            EXPECT_FALSE(f.pendingException.empty()) << "the lookup's exception stays pending";
            EXPECT_EQ((std::vector<std::string>{"GetEnv", "FindClass"}), fakeCallNames(f));
        }
    }
}

}  // namespace
