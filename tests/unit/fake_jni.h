/*
 * A fake JNI environment for unit tests, as strict as ART's CheckJNI.
 *
 * Plain data: a function table in which every slot the library has no
 * business calling traps ("unexpected JNI call: X") and fails the test, unique
 * non-null handles, a record of calls and a count of live local references.
 * A Call<Type>Method whose type differs from the method's signature, a null
 * method ID, a null or dead receiver, or any call but the exception and
 * delete functions while an exception is pending fails the test. A fake
 * Location can throw from any getter, and NewStringUTF can run out of memory,
 * so that the paths after a throw are tested too.
 */
#ifndef KELTRA_TESTS_FAKE_JNI_H
#define KELTRA_TESTS_FAKE_JNI_H

#include <jni.h>
#include <stdint.h>

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The extras Bundle of a fake Location; an absent key reads the framework's
// default (0 from getInt, 0.0f from getFloat).
struct FakeExtras {
    std::optional<int32_t> qualityType;
    std::optional<float> conformityIndex;
    std::optional<int32_t> techMask;
};

// What a fake android.location.Location returns from its getters.
struct FakeLocation {
    int64_t time = 0;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    float speed = 0;
    float bearing = 0;
    float accuracy = 0;
    float verticalAccuracy = 0;
    float speedAccuracy = 0;
    float bearingAccuracy = 0;
    int64_t elapsedRealtimeNanos = 0;
    double elapsedRealtimeUncertaintyNanos = 0;
    std::optional<FakeExtras> extras;
    // The getter that throws instead of returning, named as the call record
    // names it: "getAltitude", or for a Bundle read "getInt Tech_mask".
    std::string throwsIn;
};

enum class FakeKind { Class, Location, Bundle, String, Array };

struct FakeObject {
    FakeKind kind;
    std::string text;                        // class name or string contents
    const FakeLocation* location = nullptr;  // Location, and Bundle (its owner)
    std::vector<FakeObject*> elements;       // Array; null entries are null elements
};

enum class FakeRefKind { Local, Global };

struct FakeRef {
    FakeObject* object;
    FakeRefKind kind;
    bool live;
};

struct FakeCall {
    std::string function;  // JNI function, e.g. "CallFloatMethod"
    std::string detail;    // method name, class name or string, when there is one
};

struct FakeNativeRegistration {
    std::string className;
    std::string name;
    std::string signature;
    void* fnPtr;
};

struct FakeJni;

struct FakeEnv : _JNIEnv {
    FakeJni* owner;
};

struct FakeVm : _JavaVM {
    FakeJni* owner;
};

struct FakeJni {
    JNINativeInterface functions;
    JNIInvokeInterface invokeFunctions;
    FakeEnv env;
    FakeVm vm;

    std::deque<FakeObject> objects;  // deque: stable addresses
    std::deque<FakeRef> refs;        // a handle is the address of its FakeRef
    std::deque<FakeLocation> locations;
    std::vector<FakeCall> calls;

    int liveLocalRefs = 0;
    int peakLocalRefs = 0;
    std::string pendingException;  // class name; empty when none is pending

    // Configuration of the failure paths.
    std::set<std::string> missingClasses;  // FindClass fails for these
    std::set<std::string> missingMethods;  // "name(sig)"; GetMethodID fails
    jint getEnvResult = JNI_OK;
    // NewStringUTF call (counting from 0) that fails with OutOfMemoryError
    // pending and a null result.
    std::optional<size_t> newStringUtfFailsAt;
    size_t newStringUtfCalls = 0;
    jint registerNativesResult = JNI_OK;

    std::vector<FakeNativeRegistration> registrations;

    // Called after each call is recorded, for tests that interleave the JNI
    // calls with other observations.
    void (*onCall)(FakeJni* fake) = nullptr;
};

// Sets up |fake| with trapping tables and the framework classes.
void fakeJniInit(FakeJni* fake);

JNIEnv* fakeEnv(FakeJni* fake);
JavaVM* fakeVm(FakeJni* fake);

// A global reference to a class, as JNI_OnLoad leaves in the class cache.
jclass fakeGlobalClass(FakeJni* fake, const char* name);

// The class a live global reference of |fake| stands for; "" when |ref| is
// not one (null, local, deleted, not a class).
std::string fakeGlobalClassName(const FakeJni& fake, jobject ref);

// A local reference to a Location[]; |nullIndices| become null elements.
jobjectArray fakeBatch(FakeJni* fake, const std::vector<FakeLocation>& fixes,
                       const std::set<size_t>& nullIndices = {});

// Names of the recorded calls, in order.
std::vector<std::string> fakeCallNames(const FakeJni& fake);
size_t fakeCallCount(const FakeJni& fake, const std::string& function);

#endif  // KELTRA_TESTS_FAKE_JNI_H
