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

// The natives of keltra.artcheck.ArtCases, in two files.
bool registerExceptionAndReferenceCases(JNIEnv* env, jclass cases);
bool registerArrayAndFieldCases(JNIEnv* env, jclass cases);

}  // namespace misbehave
