// Test only: native code that breaks one JNI rule per case, so that each
// case shows artcheck's line and the abort; and one that keeps every rule.
// Each case is a static native of keltra.artcheck.Misbehave, registered in
// JNI_OnLoad as the library under test registers its own.
#include <jni.h>

#include <thread>

namespace {

// The JDK's JNINativeMethod has char* fields.
JNINativeMethod native(const char* name, const char* signature, void* fn) {
    return JNINativeMethod{const_cast<char*>(name), const_cast<char*>(signature), fn};
}

// Each case breaks one rule only, so the calls around it keep the others.
jstring someString(JNIEnv* env) {
    jstring s = env->NewStringUTF("artcheck");
    env->ExceptionCheck();
    return s;
}

jmethodID stringLength(JNIEnv* env) {
    jclass string = env->FindClass("java/lang/String");
    jmethodID length = env->GetMethodID(string, "length", "()I");
    env->DeleteLocalRef(string);
    return length;
}

void callWhilePending(JNIEnv* env, jclass) {
    jclass error = env->FindClass("java/lang/IllegalStateException");
    env->ThrowNew(error, "thrown on purpose");
    env->FindClass("java/lang/String");
}

void uncheckedException(JNIEnv* env, jclass) {
    env->CallIntMethod(someString(env), stringLength(env));
    env->FindClass("java/lang/String");
}

void wrongReturnType(JNIEnv* env, jclass) {
    env->CallLongMethod(someString(env), stringLength(env));
}

void staticAsInstance(JNIEnv* env, jclass) {
    jclass integer = env->FindClass("java/lang/Integer");
    jmethodID valueOf = env->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;");
    env->CallObjectMethod(someString(env), valueOf, 1);
}

void nullMethodId(JNIEnv* env, jclass) {
    env->CallIntMethod(someString(env), nullptr);
}

void nullReceiver(JNIEnv* env, jclass) {
    env->CallIntMethod(nullptr, stringLength(env));
}

void receiverOfAnotherClass(JNIEnv* env, jclass clazz) {
    env->CallIntMethodA(clazz, stringLength(env), nullptr);
}

void deletedReference(JNIEnv* env, jclass) {
    jstring s = someString(env);
    env->DeleteLocalRef(s);
    env->GetStringUTFLength(s);
}

void globalDeletedAsLocal(JNIEnv* env, jclass) {
    jobject global = env->NewGlobalRef(someString(env));
    env->DeleteLocalRef(global);
}

void invalidUtf(JNIEnv* env, jclass) {
    env->NewStringUTF("caf\xe9");
}

void dottedClassName(JNIEnv* env, jclass) {
    env->FindClass("java.lang.String");
}

void registerNullFunction(JNIEnv* env, jclass clazz) {
    const JNINativeMethod m = native("spare", "()V", nullptr);
    env->RegisterNatives(clazz, &m, 1);
}

void registerBadSignature(JNIEnv* env, jclass clazz);

void envOfAnotherThread(JNIEnv* env, jclass) {
    std::thread([env] { env->FindClass("java/lang/String"); }).join();
}

void tooManyLocalReferences(JNIEnv* env, jclass) {
    for (int i = 0; i < 600; ++i) someString(env);
}

// Keeps every rule: checks after each call that may throw, deletes what it
// makes, stays well within the local reference capacity.
void wellBehaved(JNIEnv* env, jclass) {
    jmethodID length = stringLength(env);
    for (int i = 0; i < 2000; ++i) {
        jstring s = someString(env);
        if (env->ExceptionCheck()) return;
        env->CallIntMethod(s, length);
        if (env->ExceptionCheck()) env->ExceptionClear();
        env->DeleteLocalRef(s);
    }
    jclass error = env->FindClass("java/lang/IllegalStateException");
    env->ThrowNew(error, "thrown and cleared");
    env->ExceptionCheck();
    env->ExceptionClear();
    env->DeleteLocalRef(error);
}

void spare(JNIEnv*, jclass) {}

#define CASE(name) native(#name, "()V", reinterpret_cast<void*>(name))
const JNINativeMethod gMethods[] = {
        CASE(callWhilePending),   CASE(wrongReturnType),        CASE(staticAsInstance),
        CASE(nullMethodId),       CASE(nullReceiver),           CASE(receiverOfAnotherClass),
        CASE(deletedReference),   CASE(globalDeletedAsLocal),   CASE(invalidUtf),
        CASE(dottedClassName),    CASE(registerNullFunction),   CASE(registerBadSignature),
        CASE(envOfAnotherThread), CASE(tooManyLocalReferences), CASE(uncheckedException),
        CASE(wellBehaved),
};
#undef CASE

void registerBadSignature(JNIEnv* env, jclass clazz) {
    const JNINativeMethod m =
            native("spare", "(Ljava/lang/String)V", reinterpret_cast<void*>(spare));
    env->RegisterNatives(clazz, &m, 1);
}

}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    jclass clazz = env->FindClass("keltra/artcheck/Misbehave");
    if (clazz == nullptr) return JNI_ERR;
    if (env->RegisterNatives(clazz, gMethods, sizeof(gMethods) / sizeof(gMethods[0])) < 0) {
        return JNI_ERR;
    }
    return JNI_VERSION_1_6;
}
