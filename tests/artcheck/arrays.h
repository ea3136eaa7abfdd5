// Primitive arrays: their types, the pointers Get...ArrayElements and
// GetPrimitiveArrayCritical hand out and the release of each, release
// modes, and the critical regions they open.
#pragma once

#include <jni.h>

#include "agent.h"

namespace artcheck {

// A release mode ART takes: 0, JNI_COMMIT or JNI_ABORT.
void checkReleaseMode(const char* name, jint mode);

// |real| (an array, as |given| names it) holds elements of |type| ('I'
// for the Int functions).
void checkPrimitiveArrayType(JNIEnv* env, const char* name, jobject given, jobject real, char type);
// GetPrimitiveArrayCritical and its release: an array of a primitive type.
void checkCriticalArray(JNIEnv* env, const char* name, jobject given, jobject real);

// A critical get returned |elements| (null when it failed): a region is
// open, and the pointer is the array's (|given|) until released.
void noteCriticalGet(jobject given, const void* elements, bool array);
// ReleasePrimitiveArrayCritical(given, elements, mode), before the VM's:
// the pointer is not null and is the one the array's get returned.
// Returns the pointer's index among the thread's critical elements.
size_t checkCriticalRelease(const char* name, jobject given, const void* elements);
// After the VM's release: the region closes; the pointer is released but
// with JNI_COMMIT. |index| from checkCriticalRelease; none for strings.
constexpr size_t kNoElements = static_cast<size_t>(-1);
void noteCriticalRelease(size_t index, jint mode);

// Get<Type>ArrayElements returned |elements| for |real|.
void noteElements(JNIEnv* env, jobject real, const void* elements);
// Release<Type>ArrayElements(real, elements, mode), before the VM's: the
// pointer is not null and is one a get returned for this array; released
// but with JNI_COMMIT.
void checkElementsRelease(JNIEnv* env, const char* name, jobject real, const void* elements,
                          jint mode);

// The thread was attached anew: no region of before is open.
void resetCritical(ThreadState& t);

}  // namespace artcheck
