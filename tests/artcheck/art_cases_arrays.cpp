// Test only: the cases of keltra.artcheck.ArtCases on critical regions,
// primitive arrays, jboolean values and fields, and the correct threaded
// program. Each breaks one of ART's rules (art_rules.def) once, or keeps
// it where a careless checker would refuse.
#include <jni.h>

#include "misbehave.h"

namespace {

using misbehave::native;
using misbehave::someString;

// A failed allocation comes back as null with its exception still pending. Callers test what they
// get from the array, not the array itself.
jintArray someInts(JNIEnv* env, jsize n) {
    jintArray a = env->NewIntArray(n);
    // The answer is dropped on purpose: asking is what marks the allocation as checked, so strict
    // mode finds no unchecked call before the one a case is about.
    env->ExceptionCheck();
    return a;
}

// --- critical regions ---

void objectClassInCritical(JNIEnv* env, jclass) {
    jintArray a = someInts(env, 4);
    void* p = env->GetPrimitiveArrayCritical(a, nullptr);
    if (p == nullptr) return;
    // The region is still open here, and JNI allows no call but the critical ones until it is
    // released.
    env->GetObjectClass(a);
}

void callInCritical(JNIEnv* env, jclass clazz) {
    // Looked up before the region opens: inside it the lookup would itself be the forbidden call,
    // and the case would never reach CallStaticVoidMethod.
    jmethodID gc = env->GetStaticMethodID(clazz, "gc", "()V");
    jintArray a = someInts(env, 4);
    void* p = env->GetPrimitiveArrayCritical(a, nullptr);
    if (gc == nullptr || p == nullptr) return;
    env->CallStaticVoidMethod(clazz, gc);
}

void criticalReleasedTwice(JNIEnv* env, jclass) {
    jintArray a = someInts(env, 4);
    void* p = env->GetPrimitiveArrayCritical(a, nullptr);
    if (p == nullptr) return;
    env->ReleasePrimitiveArrayCritical(a, p, JNI_COMMIT);  // ends the region, keeps the pointer
    // The pointer is not what is wrong: JNI_COMMIT left it at index 0 of the thread's critical
    // elements, so checkCriticalRelease still matches it. But the first release already brought
    // the count of open regions from 1 to 0, so this one has no region to close.
    env->ReleasePrimitiveArrayCritical(a, p, 0);
}

// Each array released with the other's pointer.
void criticalReleaseOtherPointer(JNIEnv* env, jclass) {
    jintArray a = someInts(env, 4);
    jintArray b = someInts(env, 4);
    void* pa = env->GetPrimitiveArrayCritical(a, nullptr);
    if (pa == nullptr) return;
    void* pb = env->GetPrimitiveArrayCritical(b, nullptr);
    if (pb == nullptr) return;
    // Held are (a, pa) at 0 and (b, pb) at 1. The pointer matches entry 1, which is b's, while a
    // has a pointer of its own at 0, so checkCriticalRelease fails and reports pb as given and pa
    // as expected.
    env->ReleasePrimitiveArrayCritical(a, pb, 0);
}

// Critical gets nest, a string's among them, released in any order.
void criticalNested(JNIEnv* env, jclass) {
    jintArray a = someInts(env, 4);
    jbyteArray b = env->NewByteArray(8);
    if (env->ExceptionCheck()) return;
    // Both arrays and the string are made before the first get, as none of them may be made inside
    // a region.
    jstring s = someString(env);
    jint* pa = static_cast<jint*>(env->GetPrimitiveArrayCritical(a, nullptr));
    if (pa == nullptr) return;
    jbyte* pb = static_cast<jbyte*>(env->GetPrimitiveArrayCritical(b, nullptr));
    const jchar* chars = env->GetStringCritical(s, nullptr);
    if (pb == nullptr || chars == nullptr) return;
    pa[0] = pb[0] + chars[0];
    // Three gets took the count of regions to 3; the releases bring it to 2, 1 and 0. The order a,
    // s, b is neither that of the gets nor its reverse.
    env->ReleasePrimitiveArrayCritical(a, pa, JNI_COMMIT);
    env->ReleaseStringCritical(s, chars);
    env->ReleasePrimitiveArrayCritical(b, pb, JNI_ABORT);
}

void criticalOfObjectArray(JNIEnv* env, jclass) {
    jobjectArray a = env->NewObjectArray(2, env->FindClass("java/lang/String"), nullptr);
    if (env->ExceptionCheck()) return;
    // The component is 'L', which checkCriticalArray refuses; the length and the null elements
    // play no part.
    env->GetPrimitiveArrayCritical(a, nullptr);
}

// --- elements and release modes ---

void elementsReleaseOtherPointer(JNIEnv* env, jclass) {
    jintArray a = someInts(env, 4);
    jintArray b = someInts(env, 4);
    jint* pa = env->GetIntArrayElements(a, nullptr);
    jint* pb = env->GetIntArrayElements(b, nullptr);
    if (pa == nullptr || pb == nullptr) return;
    // The weak global kept for pb names b, not a, so the release fails; elementsOf then searches
    // the shards for a's own pointer, pa, to name in the message.
    env->ReleaseIntArrayElements(a, pb, 0);
}

void elementsReleaseBadMode(JNIEnv* env, jclass) {
    jintArray a = someInts(env, 4);
    jint* p = env->GetIntArrayElements(a, nullptr);
    if (p == nullptr) return;
    // Array and pointer belong together, so only the mode can fail: 0, JNI_COMMIT (1) and
    // JNI_ABORT (2) are taken, 3 is not.
    env->ReleaseIntArrayElements(a, p, 3);
}

// JNI_COMMIT keeps the elements for a release to come; JNI_ABORT and 0
// release them.
void elementsReleaseModes(JNIEnv* env, jclass) {
    jintArray a = someInts(env, 4);
    jlongArray b = env->NewLongArray(4);
    if (env->ExceptionCheck()) return;
    jint* pa = env->GetIntArrayElements(a, nullptr);
    jlong* pb = env->GetLongArrayElements(b, nullptr);
    if (pa == nullptr || pb == nullptr) return;
    pa[0] = 1;
    env->ReleaseIntArrayElements(a, pa, JNI_COMMIT);
    // Still a valid write, since the commit freed nothing. Where the VM handed out a copy, the 1
    // has reached the array and this 2 is dropped by JNI_ABORT.
    pa[1] = 2;
    env->ReleaseIntArrayElements(a, pa, JNI_ABORT);
    env->ReleaseLongArrayElements(b, pb, 0);
}

void intElementsOfByteArray(JNIEnv* env, jclass) {
    jbyteArray b = env->NewByteArray(4);
    if (env->ExceptionCheck()) return;
    // The cast changes only the C++ type. The object's component is still 'B' where the Int
    // functions need 'I'.
    env->GetIntArrayElements(reinterpret_cast<jintArray>(b), nullptr);
}

void primitiveRegions(JNIEnv* env, jclass) {
    jbyteArray b = env->NewByteArray(4);
    if (env->ExceptionCheck()) return;
    jintArray a = someInts(env, 4);
    const jbyte bytes[] = {1, 2, 3, 4};
    jint ints[4] = {};
    // Start 0 and length 4 cover each array exactly, so neither region call throws for its bounds.
    env->SetByteArrayRegion(b, 0, 4, bytes);
    if (env->ExceptionCheck()) return;
    env->GetIntArrayRegion(a, 0, 4, ints);
    env->ExceptionCheck();
}

void arrayLengthOfString(JNIEnv* env, jclass) {
    // The reference is live and not null; only its type is wrong.
    env->GetArrayLength(reinterpret_cast<jarray>(someString(env)));
}

void objectArrayLength(JNIEnv* env, jclass) {
    jobjectArray a = env->NewObjectArray(3, env->FindClass("java/lang/Object"), nullptr);
    if (env->ExceptionCheck()) return;
    // Asking the length is right for arrays of references too, so a check that takes primitive
    // arrays alone would wrongly refuse this.
    if (env->GetArrayLength(a) != 3) misbehave::throwIllegalState(env, "length");
}

// --- jboolean values ---

jmethodID takesBoolean(JNIEnv* env, jclass clazz) {
    return env->GetStaticMethodID(clazz, "takesBoolean", "(Z)V");
}

void booleanArgumentTwo(JNIEnv* env, jclass clazz) {
    // A variadic jboolean travels as an int, so the 2 arrives whole; only JNI_FALSE (0) and
    // JNI_TRUE (1) are proper values.
    env->CallStaticVoidMethod(clazz, takesBoolean(env, clazz), 2);
}

void booleanJvalueTwo(JNIEnv* env, jclass clazz) {
    jvalue v;
    // jboolean is an unsigned 8-bit type, so the union member holds 2 unchanged.
    v.z = 2;
    env->CallStaticVoidMethodA(clazz, takesBoolean(env, clazz), &v);
}

jclass counterClass(JNIEnv* env) {
    return env->FindClass("keltra/artcheck/ArtCases$Counter");
}

jobject newCounter(JNIEnv* env, jclass counter) {
    // AllocObject runs no constructor, so the fields start at zero or false.
    jobject c = env->AllocObject(counter);
    env->ExceptionCheck();
    return c;
}

void booleanFieldTwo(JNIEnv* env, jclass) {
    jclass counter = counterClass(env);
    env->SetBooleanField(newCounter(env, counter), env->GetFieldID(counter, "flag", "Z"), 2);
}

// The accepted counterpart of the three cases above: 0 as a variadic argument, then 1 through a
// jvalue and 1 into a field.
void booleanArguments(JNIEnv* env, jclass clazz) {
    jmethodID m = takesBoolean(env, clazz);
    jvalue v;
    v.z = JNI_TRUE;
    env->CallStaticVoidMethod(clazz, m, JNI_FALSE);
    if (env->ExceptionCheck()) return;
    env->CallStaticVoidMethodA(clazz, m, &v);
    if (env->ExceptionCheck()) return;
    jclass counter = counterClass(env);
    env->SetBooleanField(newCounter(env, counter), env->GetFieldID(counter, "flag", "Z"), JNI_TRUE);
}

// --- fields ---

void nullFieldId(JNIEnv* env, jclass) {
    // The receiver is a real Counter, which leaves the null ID as the only mistake.
    env->GetIntField(newCounter(env, counterClass(env)), nullptr);
}

void fieldReadWrongType(JNIEnv* env, jclass) {
    jclass counter = counterClass(env);
    // The ID is valid for this object, but names an int field read by the long function.
    env->GetLongField(newCounter(env, counter), env->GetFieldID(counter, "count", "I"));
}

void fieldOfAnotherClass(JNIEnv* env, jclass) {
    jfieldID count = env->GetFieldID(counterClass(env), "count", "I");
    // The ID and the type agree; the receiver, a String, is no instance of the class that declares
    // the field.
    env->GetIntField(someString(env), count);
}

void staticAccessOfInstanceField(JNIEnv* env, jclass) {
    jclass counter = counterClass(env);
    // Class and type are right, but GetFieldID finds instance fields only, and the static
    // functions need an ID from GetStaticFieldID.
    env->GetStaticIntField(counter, env->GetFieldID(counter, "count", "I"));
}

void fieldsReadAndWritten(JNIEnv* env, jclass) {
    jclass counter = counterClass(env);
    jobject c = newCounter(env, counter);
    jfieldID count = env->GetFieldID(counter, "count", "I");
    jfieldID total = env->GetFieldID(counter, "total", "J");
    jfieldID instances = env->GetStaticFieldID(counter, "instances", "I");
    if (count == nullptr || total == nullptr || instances == nullptr) return;
    // On the fresh object count goes from 0 to 1 and total from 0 to 2. The static field outlives
    // the call, so it grows with each run.
    env->SetIntField(c, count, env->GetIntField(c, count) + 1);
    env->SetLongField(c, total, env->GetLongField(c, total) + 2);
    env->SetStaticIntField(counter, instances, env->GetStaticIntField(counter, instances) + 1);
}

// --- the correct threaded program's call ---

// Everything correct at once: a critical region with a string's nested,
// elements, a monitor and fields, a jboolean argument, a weak global.
void correctCall(JNIEnv* env, jclass clazz, jintArray data, jstring text, jobject lock,
                 jobject counter) {
    // Field and method IDs hold on every thread, and C++ initializes a function's statics once
    // even when threads race here. Both lookups come before the region opens.
    static jfieldID count = env->GetFieldID(counterClass(env), "count", "I");
    static jmethodID booleans = takesBoolean(env, clazz);
    jint* p = static_cast<jint*>(env->GetPrimitiveArrayCritical(data, nullptr));
    if (p == nullptr) return;
    const jchar* chars = env->GetStringCritical(text, nullptr);
    if (chars == nullptr) return;
    p[0] += chars[0];
    env->ReleaseStringCritical(text, chars);
    env->ReleasePrimitiveArrayCritical(data, p, 0);
    jint* e = env->GetIntArrayElements(data, nullptr);
    if (e == nullptr) return;
    e[1] += 1;
    env->ReleaseIntArrayElements(data, e, 0);
    if (env->MonitorEnter(lock) != JNI_OK) return;
    // Read and write are two separate calls, so threads sharing the counter need the same lock
    // around both to lose no increment.
    env->SetIntField(counter, count, env->GetIntField(counter, count) + 1);
    env->MonitorExit(lock);
    env->CallStaticVoidMethod(clazz, booleans, JNI_TRUE);
    if (env->ExceptionCheck()) return;
    jweak weak = env->NewWeakGlobalRef(text);
    // A weak global equals null once its object is collected. The caller's reference keeps text
    // alive throughout, so that answer would be wrong here.
    if (env->IsSameObject(weak, nullptr)) misbehave::throwIllegalState(env, "collected while held");
    env->DeleteWeakGlobalRef(weak);
}

// Uses the function's name as the Java method's, so renaming one means renaming the other. The
// cast hides the C++ signature from the compiler: use it only for functions taking (JNIEnv*,
// jclass).
#define CASE(name) native(#name, "()V", reinterpret_cast<void*>(name))
const JNINativeMethod gMethods[] = {
        CASE(objectClassInCritical),
        CASE(callInCritical),
        CASE(criticalReleasedTwice),
        CASE(criticalReleaseOtherPointer),
        CASE(criticalNested),
        CASE(criticalOfObjectArray),
        CASE(elementsReleaseOtherPointer),
        CASE(elementsReleaseBadMode),
        CASE(elementsReleaseModes),
        CASE(intElementsOfByteArray),
        CASE(primitiveRegions),
        CASE(arrayLengthOfString),
        CASE(objectArrayLength),
        CASE(booleanArgumentTwo),
        CASE(booleanJvalueTwo),
        CASE(booleanFieldTwo),
        CASE(booleanArguments),
        CASE(nullFieldId),
        CASE(fieldReadWrongType),
        CASE(fieldOfAnotherClass),
        CASE(staticAccessOfInstanceField),
        CASE(fieldsReadAndWritten),
        native("correctCall",
               "([ILjava/lang/String;Ljava/lang/Object;Lkeltra/artcheck/ArtCases$Counter;)V",
               reinterpret_cast<void*>(correctCall)),
};
#undef CASE

}  // namespace

namespace misbehave {

bool registerArrayAndFieldCases(JNIEnv* env, jclass cases) {
    // The class must declare a native method for each name and signature in the table; otherwise
    // RegisterNatives fails with NoSuchMethodError pending and this returns false.
    return env->RegisterNatives(cases, gMethods, sizeof(gMethods) / sizeof(gMethods[0])) == JNI_OK;
}

}  // namespace misbehave
