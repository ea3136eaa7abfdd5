// Test only: the cases of keltra.artcheck.ArtCases on exceptions,
// references, objects, monitors, results and RegisterNatives. Each breaks
// one of ART's rules (art_rules.def) once, or keeps it where a careless
// checker would refuse.
#include <jni.h>

#include "misbehave.h"

namespace {

using misbehave::collectedWeak;
using misbehave::native;
using misbehave::someString;
using misbehave::throwIllegalState;

// --- exceptions ---

// With an exception pending, every function ART flags kFlag_ExcepOkay but
// FatalError and the critical releases; the exception reaches the caller.
void pendingAllowed(JNIEnv* env, jclass clazz) {
    jstring s = someString(env);
    const jchar* chars = env->GetStringChars(s, nullptr);
    const char* utf = env->GetStringUTFChars(s, nullptr);
    jobject global = env->NewGlobalRef(s);
    jweak weak = env->NewWeakGlobalRef(s);
    jobject local = env->NewLocalRef(s);
    if (chars == nullptr || utf == nullptr || env->MonitorEnter(clazz) != JNI_OK) return;
    throwIllegalState(env, "pending through every call ART allows");
    env->ExceptionCheck();
    env->DeleteLocalRef(env->ExceptionOccurred());
    env->ExceptionDescribe();  // ART's leaves it pending
    if (env->PushLocalFrame(4) == JNI_OK) env->PopLocalFrame(nullptr);
    env->DeleteLocalRef(local);
    env->DeleteGlobalRef(global);
    env->DeleteWeakGlobalRef(weak);
    env->ReleaseStringChars(s, chars);
    env->ReleaseStringUTFChars(s, utf);
    env->MonitorExit(clazz);
}

void pendingPushLocalFrame(JNIEnv* env, jclass) {
    throwIllegalState(env, "thrown before PushLocalFrame");
    if (env->PushLocalFrame(4) != JNI_OK) return;
    env->PopLocalFrame(nullptr);
}

void describeThenFindClass(JNIEnv* env, jclass) {
    throwIllegalState(env, "described");
    env->ExceptionDescribe();
    env->FindClass("java/lang/String");
}

void describeThenClear(JNIEnv* env, jclass) {
    throwIllegalState(env, "described and cleared");
    env->ExceptionDescribe();
    env->ExceptionClear();
    env->FindClass("java/lang/String");
}

// --- argument kinds and weak globals ---

void methodIdOnString(JNIEnv* env, jclass) {
    env->GetMethodID(static_cast<jclass>(static_cast<jobject>(someString(env))), "length", "()I");
}

void clearedWeakAsString(JNIEnv* env, jclass clazz) {
    jweak weak = collectedWeak(env, clazz);
    env->GetStringUTFLength(static_cast<jstring>(weak));
}

// Where ART takes null, it takes a cleared weak global.
void clearedWeakWhereNullAllowed(JNIEnv* env, jclass clazz) {
    jweak weak = collectedWeak(env, clazz);
    if (!env->IsSameObject(weak, nullptr)) return;
    jobject local = env->NewLocalRef(weak);
    if (local != nullptr) throwIllegalState(env, "a cleared weak global made a live local");
    env->DeleteWeakGlobalRef(weak);
}

// --- local references ---

// ART's DeleteLocalRef does nothing to a native's argument.
void deletedArgumentStillUsed(JNIEnv* env, jclass, jstring s) {
    env->DeleteLocalRef(s);
    env->GetStringUTFLength(s);
}

// Inside a local frame, ART refuses to delete a local made before it.
void outerLocalDeletedInFrame(JNIEnv* env, jclass) {
    jstring outer = someString(env);
    if (env->PushLocalFrame(4) != JNI_OK) return;
    env->DeleteLocalRef(outer);
    env->PopLocalFrame(nullptr);
    env->GetStringUTFLength(outer);
}

void innerLocalDeletedInFrame(JNIEnv* env, jclass) {
    if (env->PushLocalFrame(4) != JNI_OK) return;
    jstring inner = someString(env);
    env->DeleteLocalRef(inner);
    env->GetStringUTFLength(inner);
}

// --- objects ---

void newObjectArrayWrongElement(JNIEnv* env, jclass) {
    jclass string = env->FindClass("java/lang/String");
    jclass integer = env->FindClass("java/lang/Integer");
    jobject one = env->AllocObject(integer);
    if (env->ExceptionCheck()) return;
    env->NewObjectArray(2, string, one);
}

void newObjectArraySubclassElement(JNIEnv* env, jclass) {
    jclass number = env->FindClass("java/lang/Number");
    jclass integer = env->FindClass("java/lang/Integer");
    jobject one = env->AllocObject(integer);
    if (env->ExceptionCheck()) return;
    env->NewObjectArray(2, number, one);
    env->ExceptionCheck();
}

void allocObjectOfArrayClass(JNIEnv* env, jclass) {
    env->AllocObject(env->FindClass("[I"));
}

// ART's CheckJNI refuses a class no object can be made of
// (CheckInstantiableNonArray), an abstract one among them.
void newObjectOfAbstractClass(JNIEnv* env, jclass) {
    jclass shape = env->FindClass("keltra/artcheck/ArtCases$Shape");
    jmethodID init = env->GetMethodID(shape, "<init>", "()V");
    env->NewObject(shape, init);
}

void newObjectConcrete(JNIEnv* env, jclass) {
    jclass counter = env->FindClass("keltra/artcheck/ArtCases$Counter");
    jmethodID init = env->GetMethodID(counter, "<init>", "()V");
    jobject c = env->NewObject(counter, init);
    if (env->ExceptionCheck()) return;
    env->DeleteLocalRef(c);
}

// --- monitors and results ---

void monitorHeldAtReturn(JNIEnv* env, jclass) {
    env->MonitorEnter(someString(env));
}

void monitorsBalanced(JNIEnv* env, jclass clazz) {
    jobject lock = env->NewGlobalRef(someString(env));
    if (env->MonitorEnter(lock) != JNI_OK || env->MonitorEnter(clazz) != JNI_OK) return;
    env->MonitorExit(clazz);
    env->MonitorExit(lock);
    env->DeleteGlobalRef(lock);
}

void monitorEnteredHere(JNIEnv* env, jclass clazz, jobject lock) {
    if (env->MonitorEnter(lock) != JNI_OK) return;
    jmethodID exit = env->GetStaticMethodID(clazz, "exitElsewhere", "(Ljava/lang/Object;)V");
    env->CallStaticVoidMethod(clazz, exit, lock);
    if (env->ExceptionCheck()) return;
    env->MonitorExit(lock);
}

void monitorExitHere(JNIEnv* env, jclass, jobject lock) {
    env->MonitorExit(lock);
}

// The same global reference in both natives: only the native call it was
// entered in tells the exit elsewhere apart (ART keeps the frame with it).
jobject gSharedLock = nullptr;

void monitorEnteredThroughGlobal(JNIEnv* env, jclass clazz) {
    gSharedLock = env->NewGlobalRef(someString(env));
    if (env->MonitorEnter(gSharedLock) != JNI_OK) return;
    jmethodID exit = env->GetStaticMethodID(clazz, "exitGlobalElsewhere", "()V");
    env->CallStaticVoidMethod(clazz, exit);
    if (env->ExceptionCheck()) return;
    env->MonitorExit(gSharedLock);
}

void monitorExitThroughGlobal(JNIEnv* env, jclass) {
    env->MonitorExit(gSharedLock);
}

jstring returnsWrongClass(JNIEnv* env, jclass) {
    jclass integer = env->FindClass("java/lang/Integer");
    jmethodID valueOf = env->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;");
    jobject seven = env->CallStaticObjectMethod(integer, valueOf, 7);
    env->ExceptionCheck();
    return static_cast<jstring>(seven);
}

// Returns a string made beside 14 other live locals: HotSpot's planned
// capacity (16) is all but full when the agent resolves the return type.
jobject returnsBesideLocals(JNIEnv* env, jclass) {
    for (int i = 0; i < 14; ++i) someString(env);
    jstring s = env->NewStringUTF("a string");
    env->ExceptionCheck();
    return s;
}

// A new weak global's value is none the deleted global ever had: the
// deleted one is still known as deleted.
void deletedGlobalAfterAWeak(JNIEnv* env, jclass) {
    jstring s = someString(env);
    jobject global = env->NewGlobalRef(s);
    env->DeleteGlobalRef(global);
    jweak weak = env->NewWeakGlobalRef(s);
    env->GetStringUTFLength(static_cast<jstring>(global));
    env->DeleteWeakGlobalRef(weak);
}

// A deleted global below the top of ART's table: a hole.
void deletedGlobalBelowTop(JNIEnv* env, jclass) {
    jstring s = someString(env);
    jobject first = env->NewGlobalRef(s);
    jobject second = env->NewGlobalRef(s);
    env->DeleteGlobalRef(first);
    env->GetStringUTFLength(static_cast<jstring>(first));
    env->DeleteGlobalRef(second);
}

// A reference that is none: the address of a word of this library's.
void forgedReference(JNIEnv* env, jclass) {
    static jobject notAHandle[2];
    env->GetStringUTFLength(reinterpret_cast<jstring>(&notAHandle[0]));
}

jobject returnsString(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("a string");
    env->ExceptionCheck();
    return s;
}

// --- RegisterNatives ---

void spare(JNIEnv*, jclass) {}

void registerSecondNullNative(JNIEnv* env, jclass clazz) {
    const JNINativeMethod methods[] = {native("spareA", "()V", reinterpret_cast<void*>(spare)),
                                       native("spareB", "()V", nullptr)};
    env->RegisterNatives(clazz, methods, 2);
}

// A null name: HotSpot cannot be handed the entry at all.
void registerSecondNullNameNative(JNIEnv* env, jclass clazz) {
    const JNINativeMethod methods[] = {native("spareA", "()V", reinterpret_cast<void*>(spare)),
                                       native(nullptr, "()V", reinterpret_cast<void*>(spare))};
    env->RegisterNatives(clazz, methods, 2);
}

void registerValid(JNIEnv* env, jclass clazz) {
    const JNINativeMethod m = native("spareA", "()V", reinterpret_cast<void*>(spare));
    env->RegisterNatives(clazz, &m, 1);
}

#define CASE(name) native(#name, "()V", reinterpret_cast<void*>(name))
const JNINativeMethod gMethods[] = {
        CASE(pendingAllowed),
        CASE(pendingPushLocalFrame),
        CASE(describeThenFindClass),
        CASE(describeThenClear),
        CASE(methodIdOnString),
        CASE(clearedWeakAsString),
        CASE(clearedWeakWhereNullAllowed),
        native("deletedArgumentStillUsed", "(Ljava/lang/String;)V",
               reinterpret_cast<void*>(deletedArgumentStillUsed)),
        CASE(outerLocalDeletedInFrame),
        CASE(innerLocalDeletedInFrame),
        CASE(newObjectArrayWrongElement),
        CASE(newObjectArraySubclassElement),
        CASE(allocObjectOfArrayClass),
        CASE(newObjectOfAbstractClass),
        CASE(newObjectConcrete),
        CASE(monitorHeldAtReturn),
        CASE(monitorsBalanced),
        native("monitorEnteredHere", "(Ljava/lang/Object;)V",
               reinterpret_cast<void*>(monitorEnteredHere)),
        native("monitorExitHere", "(Ljava/lang/Object;)V",
               reinterpret_cast<void*>(monitorExitHere)),
        CASE(monitorEnteredThroughGlobal),
        CASE(monitorExitThroughGlobal),
        native("returnsWrongClass", "()Ljava/lang/String;",
               reinterpret_cast<void*>(returnsWrongClass)),
        native("returnsString", "()Ljava/lang/CharSequence;",
               reinterpret_cast<void*>(returnsString)),
        native("returnsBesideLocals", "()Ljava/lang/CharSequence;",
               reinterpret_cast<void*>(returnsBesideLocals)),
        CASE(forgedReference),
        CASE(deletedGlobalAfterAWeak),
        CASE(deletedGlobalBelowTop),
        CASE(registerSecondNullNative),
        CASE(registerSecondNullNameNative),
        CASE(registerValid),
};
#undef CASE

}  // namespace

namespace misbehave {

bool registerExceptionAndReferenceCases(JNIEnv* env, jclass cases) {
    return env->RegisterNatives(cases, gMethods, sizeof(gMethods) / sizeof(gMethods[0])) == JNI_OK;
}

}  // namespace misbehave
