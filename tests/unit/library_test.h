/*
 * The set-up the library's suites share: a fresh fake JNI environment, the
 * class cache empty, log capture on. Suites whose code needs the cache as
 * JNI_OnLoad leaves it call fillClassCache() in their SetUp; the cache is
 * emptied again after every test.
 */
#ifndef KELTRA_TESTS_LIBRARY_TEST_H
#define KELTRA_TESTS_LIBRARY_TEST_H

#include <gtest/gtest.h>

#include "fake_jni.h"
#include "flp_batch_capture.h"
#include "log_capture.h"

// The class cache as JNI_OnLoad fills it: global references of |fake|.
inline void fillClassCache(FakeJni* fake) {
    gLocationClass = fakeGlobalClass(fake, "android/location/Location");
    gBundleClass = fakeGlobalClass(fake, "android/os/Bundle");
}

inline void emptyClassCache() {
    gLocationClass = nullptr;
    gBundleClass = nullptr;
}

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeJniInit(&fake);
        emptyClassCache();
        startLogCapture();
    }
    void TearDown() override { emptyClassCache(); }

    FakeJni fake;
};

#endif  // KELTRA_TESTS_LIBRARY_TEST_H
