// Test only: what the misbehaviour cases share (misbehave.cpp,
// art_cases_*.cpp). Each case breaks one rule only, so the calls around
// it keep the others.
#pragma once

#include <jni.h>

namespace misbehave {

// The JDK's JNINativeMethod has char* fields.
inline JNINativeMethod native(const char* name, const char* signature, void* fn) {
    return JNINativeMethod{const_cast<char*>(name), const_cast<char*>(signature), fn};
}

inline jstring someString(JNIEnv* env) {
    jstring s = env->NewStringUTF("artcheck");
    env->ExceptionCheck();
    return s;
}

inline void throwIllegalState(JNIEnv* env, const char* text) {
    jclass error = env->FindClass("java/lang/IllegalStateException");
    env->ThrowNew(error, text);
    env->DeleteLocalRef(error);
}

// A weak global to a string of its own, collected (|clazz| is ArtCases,
// whose gc() runs the collector).
inline jweak collectedWeak(JNIEnv* env, jclass clazz) {
    jstring s = env->NewStringUTF("collected");
    if (env->ExceptionCheck()) return nullptr;
    jweak weak = env->NewWeakGlobalRef(s);
    env->DeleteLocalRef(s);
    jmethodID gc = env->GetStaticMethodID(clazz, "gc", "()V");
    for (int i = 0; i < 50 && gc != nullptr && !env->IsSameObject(weak, nullptr); ++i) {
        env->CallStaticVoidMethod(clazz, gc);
        if (env->ExceptionCheck()) return weak;
    }
    return weak;
}

// The natives of keltra.artcheck.ArtCases, in four files.
bool registerExceptionAndReferenceCases(JNIEnv* env, jclass cases);
bool registerArrayAndFieldCases(JNIEnv* env, jclass cases);
bool registerBaseFunctionCases(JNIEnv* env, jclass cases);
bool registerAnswerCases(JNIEnv* env, jclass cases);

// The natives of keltra.artcheck.ArtJniTests (art_jni_tests.cpp).
bool registerArtJniTests(JNIEnv* env, jclass tests);

// The natives of keltra.artcheck.TableCases (table_cases.cpp).
bool registerTableCases(JNIEnv* env, jclass cases);

}  // namespace misbehave
