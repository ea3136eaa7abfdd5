// Test only: the cases of keltra.artcheck.ArtCases on what ART answers
// where HotSpot answers otherwise, and no check aborts: the invocation
// interface (java_vm_ext.cc), GetVersion, local capacities within and past
// ART's table, a '!' before a RegisterNatives signature, AllocObject of
// String. Each case says what it got by throwing it (IllegalStateException,
// or the OutOfMemoryError ART throws), so the verdict is the answers. And
// the class names ART's descriptor check refuses where HotSpot looks the
// class up: a format character, more than 255 dimensions.
#include <jni.h>
#include <limits.h>
#include <stdio.h>

#include <string>
#include <thread>

#include "misbehave.h"

namespace {

using misbehave::native;
using misbehave::throwIllegalState;

JavaVM* vmOf(JNIEnv* env) {
    JavaVM* vm = nullptr;
    return env->GetJavaVM(&vm) == JNI_OK ? vm : nullptr;
}

// --- the invocation interface ---

// A null env pointer: JNI_ERR (HotSpot crashes on it); the neighbour: one.
void invocationNullEnv(JNIEnv* env, jclass) {
    JavaVM* vm = vmOf(env);
    if (vm == nullptr) return;
    const jint getNull = vm->GetEnv(nullptr, JNI_VERSION_1_6);
    const jint attachNull = vm->AttachCurrentThread(nullptr, nullptr);
    void* mine = nullptr;
    const jint get = vm->GetEnv(&mine, JNI_VERSION_1_6);
    const std::string text = "GetEnv(NULL) " + std::to_string(getNull) +
                             ", AttachCurrentThread(NULL) " + std::to_string(attachNull) +
                             ", GetEnv " + std::to_string(get) + (mine == env ? " env" : " other");
    throwIllegalState(env, text.c_str());
}

// The versions ART speaks (1.2, 1.4, 1.6; GetEnv 1.1 too) and the one it
// gives (GetVersion, 1.6).
void invocationVersions(JNIEnv* env, jclass) {
    JavaVM* vm = vmOf(env);
    if (vm == nullptr) return;
    void* e = nullptr;
    char version[16];
    snprintf(version, sizeof(version), "0x%x", static_cast<unsigned>(env->GetVersion()));
    const jint v18 = vm->GetEnv(&e, JNI_VERSION_1_8);
    const jint v11 = vm->GetEnv(&e, JNI_VERSION_1_1);
    const jint v16 = vm->GetEnv(&e, JNI_VERSION_1_6);
    const std::string text = std::string("GetVersion ") + version + ", GetEnv(1.8) " +
                             std::to_string(v18) + ", GetEnv(1.1) " + std::to_string(v11) +
                             ", GetEnv(1.6) " + std::to_string(v16);
    throwIllegalState(env, text.c_str());
}

// On a thread of its own: GetEnv before it is attached (JNI_EDETACHED
// before the version), attached with a version ART refuses (as a daemon
// too), then one it takes; detached twice (the second time not attached:
// JNI_ERR).
void attachAndDetachOnThread(JNIEnv* env, jclass) {
    JavaVM* vm = vmOf(env);
    if (vm == nullptr) return;
    jint detachedGet = 0, refused = 0, refusedDaemon = 0, attached = 0, detached = 0, again = 0;
    std::thread([&] {
        char name[] = "attached";
        JavaVMAttachArgs v18{JNI_VERSION_1_8, name, nullptr};
        JavaVMAttachArgs v16{JNI_VERSION_1_6, name, nullptr};
        JNIEnv* mine = nullptr;
        detachedGet = vm->GetEnv(reinterpret_cast<void**>(&mine), JNI_VERSION_1_8);
        refused = vm->AttachCurrentThread(reinterpret_cast<void**>(&mine), &v18);
        refusedDaemon = vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&mine), &v18);
        attached = vm->AttachCurrentThread(reinterpret_cast<void**>(&mine), &v16);
        detached = vm->DetachCurrentThread();
        again = vm->DetachCurrentThread();
    }).join();
    const std::string text = "GetEnv(1.8) " + std::to_string(detachedGet) +
                             ", AttachCurrentThread(1.8) " + std::to_string(refused) +
                             ", AttachCurrentThreadAsDaemon(1.8) " + std::to_string(refusedDaemon) +
                             ", AttachCurrentThread(1.6) " + std::to_string(attached) +
                             ", DetachCurrentThread " + std::to_string(detached) + ", again " +
                             std::to_string(again);
    throwIllegalState(env, text.c_str());
}

// --- local capacities ---

// Within ART's table (which grows) every capacity is JNI_OK, past
// HotSpot's MaxJNILocalCapacity too.
void capacitiesWithinTable(JNIEnv* env, jclass) {
    const jint ensured = env->EnsureLocalCapacity(100000);
    const jint pushed = env->PushLocalFrame(100000);
    if (pushed == JNI_OK) env->PopLocalFrame(nullptr);
    const jint none = env->PushLocalFrame(0);
    if (none == JNI_OK) env->PopLocalFrame(nullptr);
    const std::string text = "EnsureLocalCapacity(100000) " + std::to_string(ensured) +
                             ", PushLocalFrame(100000) " + std::to_string(pushed) +
                             ", PushLocalFrame(0) " + std::to_string(none);
    throwIllegalState(env, text.c_str());
}

// Past ART's table: JNI_ERR, and ART's OutOfMemoryError pending.
void capacityPastTable(JNIEnv* env, jclass) {
    if (env->EnsureLocalCapacity(20000000) == JNI_ERR) return;
    if (env->ExceptionCheck()) env->ExceptionClear();
    throwIllegalState(env, "EnsureLocalCapacity(20000000) not JNI_ERR");
}

void frameImplausiblyLarge(JNIEnv* env, jclass) {
    if (env->PushLocalFrame(INT_MAX) == JNI_ERR) return;
    if (env->ExceptionCheck()) env->ExceptionClear();
    env->PopLocalFrame(nullptr);
    throwIllegalState(env, "PushLocalFrame(INT_MAX) not JNI_ERR");
}

// --- RegisterNatives, AllocObject ---

void fastSpare(JNIEnv*, jclass) {}

// A '!' before the signature: a fast native to ART, registered.
void registerFastNative(JNIEnv* env, jclass clazz) {
    const JNINativeMethod fast[] = {
            native("fastSpare", "!()V", reinterpret_cast<void*>(fastSpare))};
    const jint r = env->RegisterNatives(clazz, fast, 1);
    if (env->ExceptionCheck()) return;
    jmethodID m = env->GetStaticMethodID(clazz, "fastSpare", "()V");
    if (m == nullptr) return;
    env->CallStaticVoidMethod(clazz, m);
    if (env->ExceptionCheck()) return;
    throwIllegalState(env, ("RegisterNatives(!()V) " + std::to_string(r) + ", called").c_str());
}

// ART's AllocObject of String: an empty string.
jstring allocString(JNIEnv* env, jclass) {
    jclass string = env->FindClass("java/lang/String");
    if (string == nullptr) return nullptr;
    return static_cast<jstring>(env->AllocObject(string));
}

// --- class names ART's descriptor check refuses ---

// U+200B (zero width space), valid UTF-8, after "java/lang/String".
void classNameFormatCharacter(JNIEnv* env, jclass) {
    env->FindClass("java/lang/String\xe2\x80\x8b");
}

std::string intArrayOf(size_t dimensions) {
    return std::string(dimensions, '[') + "I";
}

void classNameDeepArray(JNIEnv* env, jclass) {
    env->FindClass(intArrayOf(256).c_str());
}

// Their neighbours ART takes: 255 dimensions, '$', a character past ASCII
// that is no format character (U+00E9). (A supplementary character ART
// takes too, but HotSpot's -Xcheck:jni stops the JVM on it in FindClass.)
void classNamesArtTakes(JNIEnv* env, jclass) {
    jclass deep = env->FindClass(intArrayOf(255).c_str());
    if (env->ExceptionCheck()) return;
    env->DeleteLocalRef(deep);
    jclass state = env->FindClass("java/lang/Thread$State");
    if (env->ExceptionCheck()) return;
    env->DeleteLocalRef(state);
    env->FindClass("keltra/artcheck/no-such\xc3\xa9");
    if (env->ExceptionCheck()) env->ExceptionClear();
    // The ends of the ASCII ranges ART takes: a z A Z 0 9, and _ and $.
    jclass zip = env->FindClass("java/util/zip/ZipFile");
    if (env->ExceptionCheck()) return;
    env->DeleteLocalRef(zip);
    env->FindClass("keltra/artcheck/az_AZ$09");
    if (env->ExceptionCheck()) env->ExceptionClear();
}

#define CASE(name) native(#name, "()V", reinterpret_cast<void*>(name))
const JNINativeMethod gMethods[] = {
        CASE(invocationNullEnv),
        CASE(invocationVersions),
        CASE(attachAndDetachOnThread),
        CASE(capacitiesWithinTable),
        CASE(capacityPastTable),
        CASE(frameImplausiblyLarge),
        CASE(registerFastNative),
        CASE(classNameFormatCharacter),
        CASE(classNameDeepArray),
        CASE(classNamesArtTakes),
        native("allocString", "()Ljava/lang/String;", reinterpret_cast<void*>(allocString)),
};
#undef CASE

}  // namespace

namespace misbehave {

bool registerAnswerCases(JNIEnv* env, jclass cases) {
    return env->RegisterNatives(cases, gMethods, sizeof(gMethods) / sizeof(gMethods[0])) == JNI_OK;
}

}  // namespace misbehave
