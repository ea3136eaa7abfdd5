// Test only: native code for artcheck's verdicts. Each case either breaks
// one JNI rule, so that the agent must stop the JVM there (or throw, where
// ART throws), or keeps every rule in a way a careless checker refuses.
// Each case is a native of keltra.artcheck.Misbehave, registered in
// JNI_OnLoad as the library under test registers its own.
#include "misbehave.h"

#include <jni.h>
#include <stddef.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using misbehave::native;
using misbehave::someString;
using misbehave::throwIllegalState;

JavaVM* gVm = nullptr;
jobject gSaved = nullptr;  // a local kept past its call, on purpose

jmethodID stringLength(JNIEnv* env) {
    jclass string = env->FindClass("java/lang/String");
    jmethodID length = env->GetMethodID(string, "length", "()I");
    env->DeleteLocalRef(string);
    return length;
}

jmethodID stringValueOf(JNIEnv* env, jclass string) {
    return env->GetStaticMethodID(string, "valueOf", "(Ljava/lang/Object;)Ljava/lang/String;");
}

// --- rules broken in either mode ---

void callWhilePending(JNIEnv* env, jclass) {
    throwIllegalState(env, "thrown on purpose");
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

void deletedGlobal(JNIEnv* env, jclass) {
    jstring s = someString(env);
    jobject global = env->NewGlobalRef(s);
    env->DeleteLocalRef(s);
    env->DeleteGlobalRef(global);
    env->GetStringUTFLength(static_cast<jstring>(global));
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

void descriptorClassName(JNIEnv* env, jclass) {
    env->FindClass("Ljava/lang/String;");
}

void negativeArrayIndex(JNIEnv* env, jclass) {
    jclass string = env->FindClass("java/lang/String");
    jobjectArray array = env->NewObjectArray(2, string, nullptr);
    if (env->ExceptionCheck()) return;
    env->GetObjectArrayElement(array, -1);
}

void deletedVarargsArgument(JNIEnv* env, jclass) {
    jclass string = env->FindClass("java/lang/String");
    jmethodID valueOf = stringValueOf(env, string);
    jstring s = someString(env);
    env->DeleteLocalRef(s);
    env->CallStaticObjectMethod(string, valueOf, s);
}

void deletedJvalueArgument(JNIEnv* env, jclass) {
    jclass string = env->FindClass("java/lang/String");
    jmethodID valueOf = stringValueOf(env, string);
    jvalue arg;
    arg.l = someString(env);
    env->DeleteLocalRef(arg.l);
    env->CallStaticObjectMethodA(string, valueOf, &arg);
}

void constructorExpected(JNIEnv* env, jclass) {
    jclass string = env->FindClass("java/lang/String");
    env->NewObject(string, stringLength(env));
}

void nonvirtualOfUnrelatedClass(JNIEnv* env, jclass) {
    jclass integer = env->FindClass("java/lang/Integer");
    env->CallNonvirtualIntMethod(someString(env), integer, stringLength(env));
}

void saveLocal(JNIEnv* env, jclass) {
    gSaved = someString(env);
}

void useSavedLocal(JNIEnv* env, jclass) {
    env->GetStringUTFLength(static_cast<jstring>(gSaved));
}

// A new local first, so that the saved one's slot holds a live reference.
void useSavedLocalAfterNew(JNIEnv* env, jclass) {
    someString(env);
    env->GetStringUTFLength(static_cast<jstring>(gSaved));
}

void envOfAnotherThread(JNIEnv* env, jclass) {
    std::thread([env] { env->FindClass("java/lang/String"); }).join();
}

// --- rules of strict mode only: ART takes these ---

void uncheckedException(JNIEnv* env, jclass) {
    env->CallIntMethod(someString(env), stringLength(env));
    env->FindClass("java/lang/String");
}

// The standard idiom: a null result is the check that NewStringUTF threw.
void nullCheckIdiom(JNIEnv* env, jclass) {
    jclass string = env->FindClass("java/lang/String");
    if (string == nullptr) return;
    jmethodID valueOf = stringValueOf(env, string);
    if (valueOf == nullptr) return;
    jstring s = env->NewStringUTF("idiom");
    if (s == nullptr) return;
    jobject copy = env->CallStaticObjectMethod(string, valueOf, s);
    if (env->ExceptionCheck()) return;
    env->DeleteLocalRef(copy);
    env->DeleteLocalRef(s);
    env->DeleteLocalRef(string);
}

void tooManyLocalReferences(JNIEnv* env, jclass) {
    for (int i = 0; i < 600; ++i) someString(env);
}

void fourByteUtf(JNIEnv* env, jclass) {
    env->NewStringUTF("smile \xf0\x9f\x98\x80");
}

void registerNullFunction(JNIEnv* env, jclass clazz) {
    const JNINativeMethod m = native("spare", "()V", nullptr);
    env->RegisterNatives(clazz, &m, 1);
}

void registerBadSignature(JNIEnv* env, jclass clazz);

// --- correct code, which must pass in either mode ---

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
    throwIllegalState(env, "thrown and cleared");
    env->ExceptionCheck();
    env->ExceptionClear();
}

// One global reference made, used and deleted per call, called on many
// threads at once (Misbehave.globalRefsOnThreads).
void globalRefRoundTrip(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("global");
    if (env->ExceptionCheck()) return;
    jobject global = env->NewGlobalRef(s);
    env->DeleteLocalRef(s);
    if (global == nullptr) return;
    env->GetStringUTFLength(static_cast<jstring>(global));
    env->DeleteGlobalRef(global);
}

// Ends with a Java call and returns: the caller checks the exception.
void endsWithJavaCall(JNIEnv* env, jclass clazz) {
    jmethodID java = env->GetStaticMethodID(clazz, "javaSide", "()V");
    if (java == nullptr) return;
    env->CallStaticVoidMethod(clazz, java);
}

jstring returnsNewString(JNIEnv* env, jclass) {
    char text[] = "made here";
    return env->NewStringUTF(text);
}

// Its argument is a local reference like any other: deleting it is allowed.
void deleteArgument(JNIEnv* env, jclass, jstring s) {
    env->DeleteLocalRef(s);
}

// One thread attached, used and detached 50 times. Between two attachments
// another thread attaches and stays, so that the next attachment is made
// anew elsewhere rather than where the last one was freed: each has an env
// of its own.
void reattachingThread(JNIEnv*, jclass) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<std::thread> holders;
    std::thread([&] {
        for (int i = 0; i < 50; ++i) {
            JNIEnv* env = nullptr;
            if (gVm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return;
            jclass string = env->FindClass("java/lang/String");
            env->DeleteLocalRef(string);
            gVm->DetachCurrentThread();
            std::promise<void> attached;
            holders.emplace_back([&, ready = &attached] {
                JNIEnv* held = nullptr;
                const bool ok = gVm->AttachCurrentThread(reinterpret_cast<void**>(&held),
                                                         nullptr) == JNI_OK;
                ready->set_value();
                std::unique_lock<std::mutex> lock(mutex);
                done.wait(lock, [&] { return finished; });
                if (ok) gVm->DetachCurrentThread();
            });
            attached.get_future().wait();
        }
    }).join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    for (std::thread& t : holders) t.join();
}

// The functions ART allows while an exception is pending; the exception
// reaches the caller.
void pendingPopLocalFrame(JNIEnv* env, jclass) {
    if (env->PushLocalFrame(4) != JNI_OK) return;
    throwIllegalState(env, "thrown inside a local frame");
    env->PopLocalFrame(nullptr);
}

void pendingMonitorExit(JNIEnv* env, jclass clazz) {
    if (env->MonitorEnter(clazz) != JNI_OK) return;
    throwIllegalState(env, "thrown holding a monitor");
    env->MonitorExit(clazz);
}

void pendingFatalError(JNIEnv* env, jclass) {
    throwIllegalState(env, "thrown before FatalError");
    env->FatalError("misbehave: FatalError with an exception pending");
}

// Functions the JDK added after the jni.h this was built against, called
// where the running JDK has them (JNI 19: IsVirtualThread; JNI 24:
// GetStringUTFLengthAsLong), as a library built for that JDK calls them.
// The JDK's version is Runtime.version()'s: GetVersion gives ART's (1.6).
jint jdkFeatureVersion(JNIEnv* env) {
    jclass runtime = env->FindClass("java/lang/Runtime");
    jmethodID version = env->GetStaticMethodID(runtime, "version", "()Ljava/lang/Runtime$Version;");
    jobject v = env->CallStaticObjectMethod(runtime, version);
    if (env->ExceptionCheck()) return 0;
    jclass versionClass = env->FindClass("java/lang/Runtime$Version");
    jmethodID feature = env->GetMethodID(versionClass, "feature", "()I");
    const jint major = env->CallIntMethod(v, feature);
    if (env->ExceptionCheck()) return 0;
    return major;
}

void newerFunctions(JNIEnv* env, jclass) {
    const jint major = jdkFeatureVersion(env);
    const jint version = major << 16;  // JNI_VERSION_<major>, since JDK 9
    void* const* table = reinterpret_cast<void* const*>(env->functions);
    const size_t module = offsetof(JNINativeInterface_, GetModule) / sizeof(void*);
    if (version >= 0x00130000) {
        jclass threadClass = env->FindClass("java/lang/Thread");
        jmethodID current =
                env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
        jobject thread = env->CallStaticObjectMethod(threadClass, current);
        if (env->ExceptionCheck()) return;
        using IsVirtualThread = jboolean(JNICALL*)(JNIEnv*, jobject);
        reinterpret_cast<IsVirtualThread>(table[module + 1])(env, thread);
    }
    if (version >= 0x00180000) {
        using GetStringUTFLengthAsLong = jlong(JNICALL*)(JNIEnv*, jstring);
        reinterpret_cast<GetStringUTFLengthAsLong>(table[module + 2])(env, someString(env));
    }
}

// Called after every case: a native call after the case's own.
void next(JNIEnv* env, jclass) {
    jclass string = env->FindClass("java/lang/String");
    env->DeleteLocalRef(string);
}

void spare(JNIEnv*, jclass) {}

#define CASE(name) native(#name, "()V", reinterpret_cast<void*>(name))
const JNINativeMethod gMethods[] = {
        CASE(callWhilePending),
        CASE(wrongReturnType),
        CASE(staticAsInstance),
        CASE(nullMethodId),
        CASE(nullReceiver),
        CASE(receiverOfAnotherClass),
        CASE(deletedReference),
        CASE(deletedGlobal),
        CASE(globalDeletedAsLocal),
        CASE(invalidUtf),
        CASE(dottedClassName),
        CASE(descriptorClassName),
        CASE(negativeArrayIndex),
        CASE(deletedVarargsArgument),
        CASE(deletedJvalueArgument),
        CASE(constructorExpected),
        CASE(nonvirtualOfUnrelatedClass),
        CASE(saveLocal),
        CASE(useSavedLocal),
        CASE(useSavedLocalAfterNew),
        CASE(envOfAnotherThread),
        CASE(uncheckedException),
        CASE(nullCheckIdiom),
        CASE(tooManyLocalReferences),
        CASE(fourByteUtf),
        CASE(registerNullFunction),
        CASE(registerBadSignature),
        CASE(wellBehaved),
        CASE(globalRefRoundTrip),
        CASE(endsWithJavaCall),
        native("returnsNewString", "()Ljava/lang/String;",
               reinterpret_cast<void*>(returnsNewString)),
        native("deleteArgument", "(Ljava/lang/String;)V", reinterpret_cast<void*>(deleteArgument)),
        CASE(reattachingThread),
        CASE(pendingPopLocalFrame),
        CASE(pendingMonitorExit),
        CASE(pendingFatalError),
        CASE(newerFunctions),
        CASE(next),
};
#undef CASE

void registerBadSignature(JNIEnv* env, jclass clazz) {
    const JNINativeMethod m =
            native("spare", "(Ljava/lang/String)V", reinterpret_cast<void*>(spare));
    env->RegisterNatives(clazz, &m, 1);
}

}  // namespace

// Bound by its symbol, not registered: its result and argument go through
// the agent all the same.
extern "C" JNIEXPORT jstring JNICALL Java_keltra_artcheck_Misbehave_echoBySymbol(JNIEnv* env,
                                                                                 jclass,
                                                                                 jstring s) {
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (chars == nullptr) return nullptr;
    jstring copy = env->NewStringUTF(chars);
    env->ReleaseStringUTFChars(s, chars);
    return copy;
}

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    gVm = vm;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    jclass clazz = env->FindClass("keltra/artcheck/Misbehave");
    if (clazz == nullptr) return JNI_ERR;
    if (env->RegisterNatives(clazz, gMethods, sizeof(gMethods) / sizeof(gMethods[0])) < 0) {
        return JNI_ERR;
    }
    jclass cases = env->FindClass("keltra/artcheck/ArtCases");
    if (cases == nullptr || !misbehave::registerExceptionAndReferenceCases(env, cases) ||
        !misbehave::registerArrayAndFieldCases(env, cases) ||
        !misbehave::registerBaseFunctionCases(env, cases) ||
        !misbehave::registerAnswerCases(env, cases)) {
        return JNI_ERR;
    }
    jclass tests = env->FindClass("keltra/artcheck/ArtJniTests");
    if (tests == nullptr || !misbehave::registerArtJniTests(env, tests)) return JNI_ERR;
    jclass table = env->FindClass("keltra/artcheck/TableCases");
    if (table == nullptr || !misbehave::registerTableCases(env, table)) return JNI_ERR;
    return JNI_VERSION_1_6;
}
