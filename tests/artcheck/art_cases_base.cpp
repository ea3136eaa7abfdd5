// Test only: the cases of keltra.artcheck.ArtCases on what ART's base
// functions (jni_internal.cc) do after CheckJNI has let a call through:
// the aborts HotSpot would crash on, the exceptions they throw for an index
// or region out of range, JNI_ERR for a negative capacity; and the classes
// AllocObject and NewObject make objects of.
#include <jni.h>

#include <string>

#include "misbehave.h"

namespace {

using misbehave::native;
using misbehave::someString;

jclass primitiveInt(JNIEnv* env) {
    jclass integer = env->FindClass("java/lang/Integer");
    jfieldID type = env->GetStaticFieldID(integer, "TYPE", "Ljava/lang/Class;");
    return static_cast<jclass>(env->GetStaticObjectField(integer, type));
}

jmethodID counterInit(JNIEnv* env, jclass* counter) {
    *counter = env->FindClass("keltra/artcheck/ArtCases$Counter");
    return env->GetMethodID(*counter, "<init>", "()V");
}

// --- the classes objects are made of ---

void newObjectAOfInterface(JNIEnv* env, jclass) {
    jclass counter = nullptr;
    jmethodID init = counterInit(env, &counter);
    env->NewObjectA(env->FindClass("java/lang/Runnable"), init, nullptr);
}

void allocObjectOfInterface(JNIEnv* env, jclass) {
    env->AllocObject(env->FindClass("java/lang/Runnable"));
}

void allocObjectOfAbstractClass(JNIEnv* env, jclass) {
    env->AllocObject(env->FindClass("keltra/artcheck/ArtCases$Shape"));
}

void allocObjectOfPrimitive(JNIEnv* env, jclass) {
    env->AllocObject(primitiveInt(env));
}

void allocObjectConcrete(JNIEnv* env, jclass) {
    jclass counter = env->FindClass("keltra/artcheck/ArtCases$Counter");
    jobject c = env->AllocObject(counter);
    if (env->ExceptionCheck()) return;
    env->DeleteLocalRef(c);
}

// ART's CheckConstructor asks only for a constructor, not one of the class.
void newObjectSuperWithSubInit(JNIEnv* env, jclass) {
    jclass base = env->FindClass("keltra/artcheck/ArtCases$Base");
    jclass derived = env->FindClass("keltra/artcheck/ArtCases$Derived");
    jmethodID init = env->GetMethodID(derived, "<init>", "()V");
    jobject o = env->NewObject(base, init);
    if (env->ExceptionCheck()) return;
    env->DeleteLocalRef(o);
}

// --- the base functions' aborts ---

void newStringNullChars(JNIEnv* env, jclass) {
    env->NewString(nullptr, 3);
}

void newStringEmpty(JNIEnv* env, jclass) {
    jstring s = env->NewString(nullptr, 0);
    if (env->ExceptionCheck()) return;
    env->DeleteLocalRef(s);
}

void arrayRegionNullBuffer(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(3);
    if (env->ExceptionCheck()) return;
    env->GetIntArrayRegion(a, 0, 2, nullptr);
}

void stringRegionNullBuffer(JNIEnv* env, jclass) {
    env->GetStringRegion(someString(env), 0, 2, nullptr);
}

// A region of length 0 takes a null buffer.
void regionsEmptyNullBuffer(JNIEnv* env, jclass) {
    jintArray ints = env->NewIntArray(3);
    if (env->ExceptionCheck()) return;
    jbyteArray bytes = env->NewByteArray(3);
    if (env->ExceptionCheck()) return;
    jstring s = someString(env);
    env->GetIntArrayRegion(ints, 1, 0, nullptr);
    env->SetByteArrayRegion(bytes, env->GetArrayLength(bytes), 0, nullptr);  // at the end
    env->GetStringRegion(s, 0, 0, nullptr);
    env->GetStringUTFRegion(s, 8, 0, nullptr);
}

void objectClassOfNull(JNIEnv* env, jclass) {
    env->GetObjectClass(nullptr);
}

// ART decodes a collected weak global to null.
void objectClassOfClearedWeak(JNIEnv* env, jclass clazz) {
    env->GetObjectClass(misbehave::collectedWeak(env, clazz));
}

void monitorEnterNull(JNIEnv* env, jclass) {
    env->MonitorEnter(nullptr);
}

void getJavaVmNull(JNIEnv* env, jclass) {
    env->GetJavaVM(nullptr);
}

void objectArrayOfPrimitive(JNIEnv* env, jclass) {
    env->NewObjectArray(1, primitiveInt(env), nullptr);
}

jobject countField(JNIEnv* env) {
    jclass counter = env->FindClass("keltra/artcheck/ArtCases$Counter");
    jfieldID count = env->GetFieldID(counter, "count", "I");
    jobject field = env->ToReflectedField(counter, count, JNI_FALSE);
    env->ExceptionCheck();
    return field;
}

jobject lengthMethod(JNIEnv* env) {
    jclass string = env->FindClass("java/lang/String");
    jmethodID length = env->GetMethodID(string, "length", "()I");
    jobject method = env->ToReflectedMethod(string, length, JNI_FALSE);
    env->ExceptionCheck();
    return method;
}

void fromReflectedMethodOfField(JNIEnv* env, jclass) {
    env->FromReflectedMethod(countField(env));
}

void fromReflectedFieldOfMethod(JNIEnv* env, jclass) {
    env->FromReflectedField(lengthMethod(env));
}

void reflectedMembers(JNIEnv* env, jclass) {
    jclass counter = nullptr;
    jmethodID init = counterInit(env, &counter);
    jobject constructor = env->ToReflectedMethod(counter, init, JNI_FALSE);
    if (env->ExceptionCheck()) return;
    env->FromReflectedMethod(constructor);
    env->FromReflectedMethod(lengthMethod(env));
    env->FromReflectedField(countField(env));
}

char gBuffer[8];

void directBufferNegativeCapacity(JNIEnv* env, jclass) {
    env->NewDirectByteBuffer(gBuffer, -1);
}

void directBufferNullAddress(JNIEnv* env, jclass) {
    env->NewDirectByteBuffer(nullptr, 8);
}

void directBuffers(JNIEnv* env, jclass) {
    jobject b = env->NewDirectByteBuffer(gBuffer, sizeof(gBuffer));
    if (env->ExceptionCheck()) return;
    jobject empty = env->NewDirectByteBuffer(nullptr, 0);
    if (env->ExceptionCheck()) return;
    env->DeleteLocalRef(b);
    env->DeleteLocalRef(empty);
}

void spare(JNIEnv*, jclass) {}

void registerNullMethods(JNIEnv* env, jclass clazz) {
    env->RegisterNatives(clazz, nullptr, 1);
}

// ART returns JNI_OK for no methods before it looks at the array (and logs
// a warning); the case says what it got.
void registerNoMethods(JNIEnv* env, jclass clazz) {
    const jint r = env->RegisterNatives(clazz, nullptr, 0);
    misbehave::throwIllegalState(
            env, r == JNI_OK ? "RegisterNatives(0) JNI_OK" : "RegisterNatives(0) failed");
}

void registerNegativeCount(JNIEnv* env, jclass clazz) {
    const JNINativeMethod m = native("spareA", "()V", reinterpret_cast<void*>(spare));
    env->RegisterNatives(clazz, &m, -1);
}

// --- the letters of every function: 'u' and the class names ---

void throwNewInvalidUtf(JNIEnv* env, jclass) {
    env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), "caf\xe9");
}

// ThrowNew's message may be null (kFlag_NullableUtf).
void throwNewNullMessage(JNIEnv* env, jclass) {
    env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), nullptr);
}

void throwNewOfNonThrowable(JNIEnv* env, jclass) {
    env->ThrowNew(env->FindClass("java/lang/String"), "not a throwable");
}

void throwOfString(JNIEnv* env, jclass) {
    env->Throw(static_cast<jthrowable>(static_cast<jobject>(someString(env))));
}

void methodIdNullName(JNIEnv* env, jclass) {
    env->GetMethodID(env->FindClass("java/lang/String"), nullptr, "()I");
}

const jbyte kNotAClassFile[4] = {1, 2, 3, 4};

void defineClassDottedName(JNIEnv* env, jclass) {
    env->DefineClass("keltra.artcheck.Defined", nullptr, kNotAClassFile, sizeof(kNotAClassFile));
}

// ART's DefineClass is not supported: null, and nothing pending. The case
// says what it got.
void defineClassUnsupported(JNIEnv* env, jclass clazz) {
    jobject loader = nullptr;
    jclass classClass = env->GetObjectClass(clazz);
    jmethodID getLoader =
            env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
    loader = env->CallObjectMethod(clazz, getLoader);
    if (env->ExceptionCheck()) return;
    jclass defined = env->DefineClass("keltra/artcheck/Defined", loader, kNotAClassFile,
                                      sizeof(kNotAClassFile));
    const bool pending = env->ExceptionCheck();
    const std::string text = std::string("DefineClass ") +
                             (defined == nullptr ? "null" : "a class") +
                             (pending ? ", an exception pending" : ", nothing pending");
    if (pending) env->ExceptionClear();
    misbehave::throwIllegalState(env, text.c_str());
}

// --- at the native's return ---

void criticalHeldAtReturn(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(3);
    if (env->ExceptionCheck()) return;
    env->GetPrimitiveArrayCritical(a, nullptr);
}

// --- the kinds of references deleted, and deleted ones used ---

void newGlobalRefOfDeletedLocal(JNIEnv* env, jclass) {
    jstring s = someString(env);
    env->DeleteLocalRef(s);
    env->NewGlobalRef(s);
}

void argumentDeletedAsGlobal(JNIEnv* env, jclass clazz) {
    env->DeleteGlobalRef(clazz);
}

void localDeletedAsWeakGlobal(JNIEnv* env, jclass) {
    env->DeleteWeakGlobalRef(someString(env));
}

// --- releases ---

void releaseStringCharsNull(JNIEnv* env, jclass) {
    env->ReleaseStringChars(someString(env), nullptr);
}

void releaseStringCriticalNull(JNIEnv* env, jclass) {
    jstring s = someString(env);
    if (env->GetStringCritical(s, nullptr) == nullptr) return;
    env->ReleaseStringCritical(s, nullptr);
}

// --- the invocation interface ---

// A native detaching its own thread, its caller's Java frames below it.
void detachWhileRunning(JNIEnv* env, jclass) {
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK) return;
    vm->DetachCurrentThread();
}

// --- indices and regions out of range, capacities: what ART answers ---

void arrayRegionNegativeStart(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(3);
    if (env->ExceptionCheck()) return;
    jint buf[2];
    env->GetIntArrayRegion(a, -1, 2, buf);
}

void arrayRegionPastEnd(JNIEnv* env, jclass) {
    jbyteArray a = env->NewByteArray(3);
    if (env->ExceptionCheck()) return;
    const jbyte buf[2] = {1, 2};
    env->SetByteArrayRegion(a, 2, 2, buf);
}

// A region of length 0 past the array's end is out of range too.
void emptyRegionPastEnd(JNIEnv* env, jclass) {
    jbyteArray a = env->NewByteArray(3);
    if (env->ExceptionCheck()) return;
    env->SetByteArrayRegion(a, 4, 0, nullptr);
}

void stringRegionNegativeLength(JNIEnv* env, jclass) {
    jchar buf[2];
    env->GetStringRegion(someString(env), 0, -1, buf);
}

void stringUtfRegionNegativeStart(JNIEnv* env, jclass) {
    char buf[8];
    env->GetStringUTFRegion(someString(env), -1, 2, buf);
}

void setObjectArrayElementNegative(JNIEnv* env, jclass) {
    jstring s = someString(env);
    jobjectArray a = env->NewObjectArray(2, env->FindClass("java/lang/String"), nullptr);
    if (env->ExceptionCheck()) return;
    env->SetObjectArrayElement(a, -1, s);
}

// ART logs an error and returns JNI_ERR; the case says what it got.
void negativeCapacities(JNIEnv* env, jclass) {
    const jint ensured = env->EnsureLocalCapacity(-1);
    const jint pushed = env->PushLocalFrame(-1);
    const std::string text = "EnsureLocalCapacity(-1) " + std::to_string(ensured) +
                             ", PushLocalFrame(-1) " + std::to_string(pushed);
    misbehave::throwIllegalState(env, text.c_str());
}

#define CASE(name) native(#name, "()V", reinterpret_cast<void*>(name))
const JNINativeMethod gMethods[] = {
        CASE(newObjectAOfInterface),
        CASE(allocObjectOfInterface),
        CASE(allocObjectOfAbstractClass),
        CASE(allocObjectOfPrimitive),
        CASE(allocObjectConcrete),
        CASE(newObjectSuperWithSubInit),
        CASE(newStringNullChars),
        CASE(newStringEmpty),
        CASE(arrayRegionNullBuffer),
        CASE(stringRegionNullBuffer),
        CASE(regionsEmptyNullBuffer),
        CASE(objectClassOfNull),
        CASE(objectClassOfClearedWeak),
        CASE(monitorEnterNull),
        CASE(getJavaVmNull),
        CASE(objectArrayOfPrimitive),
        CASE(fromReflectedMethodOfField),
        CASE(fromReflectedFieldOfMethod),
        CASE(reflectedMembers),
        CASE(directBufferNegativeCapacity),
        CASE(directBufferNullAddress),
        CASE(directBuffers),
        CASE(registerNegativeCount),
        CASE(registerNullMethods),
        CASE(registerNoMethods),
        CASE(throwNewInvalidUtf),
        CASE(throwNewNullMessage),
        CASE(throwNewOfNonThrowable),
        CASE(throwOfString),
        CASE(methodIdNullName),
        CASE(defineClassDottedName),
        CASE(defineClassUnsupported),
        CASE(criticalHeldAtReturn),
        CASE(newGlobalRefOfDeletedLocal),
        CASE(argumentDeletedAsGlobal),
        CASE(localDeletedAsWeakGlobal),
        CASE(releaseStringCharsNull),
        CASE(releaseStringCriticalNull),
        CASE(detachWhileRunning),
        CASE(arrayRegionNegativeStart),
        CASE(arrayRegionPastEnd),
        CASE(emptyRegionPastEnd),
        CASE(stringRegionNegativeLength),
        CASE(stringUtfRegionNegativeStart),
        CASE(setObjectArrayElementNegative),
        CASE(negativeCapacities),
};
#undef CASE

}  // namespace

namespace misbehave {

bool registerBaseFunctionCases(JNIEnv* env, jclass cases) {
    return env->RegisterNatives(cases, gMethods, sizeof(gMethods) / sizeof(gMethods[0])) == JNI_OK;
}

}  // namespace misbehave
