/*
 * artcheck: a JVMTI agent that makes HotSpot hold native code to the JNI
 * rules ART's CheckJNI enforces on a device, and fail where ART fails.
 *
 *   java -agentpath:libartcheck.so=[strict,]LIB[,LIB] ...
 *
 * At VM start it replaces the JNI function table with one whose every slot
 * first asks where the call comes from. A call from one of the libraries
 * named in the options (by file name) is checked; any other goes to the
 * VM's own function. On a violation it prints
 *
 *   JNI DETECTED ERROR IN APPLICATION: <what>, in <function>
 *
 * and the Java stack of the thread, and aborts the JVM, as ART does. Where
 * ART throws instead (a bad RegisterNatives entry), it throws.
 *
 * By default it aborts where ART's CheckJNI aborts and lets through what ART
 * lets through; "strict" adds the project's own rules (the README lists
 * both). Local references reach the code under test as handles of the
 * agent's that carry a serial (local_refs.h), so a stale one is told from a
 * live one. The table is as long as the running JDK's: the functions newer
 * JDKs added are wrapped too, and a JNI version newer than any the agent
 * knows is refused at start.
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <type_traits>

#include "agent.h"
#include "jni_names.h"
#include "method_calls.h"
#include "rules.h"

namespace artcheck {

jvmtiEnv* gJvmti = nullptr;
JavaVM* gVm = nullptr;
JNINativeInterface_ gOrig;
bool gStrict = false;

namespace {

constexpr const char* kSlotNames[] = {
#include "jdk_jni_function_names.inc"
};
constexpr size_t kSlots = sizeof(kSlotNames) / sizeof(kSlotNames[0]);
static_assert(sizeof(JNINativeInterface_) == kSlots * sizeof(void*), "one name per slot");

// Room for the table of a JDK newer than the one built against.
constexpr size_t kTableRoom = 256;
static_assert(kSlots <= kTableRoom, "room for the table built against");
void* gOrigSlots[kTableRoom];
void* gTableSlots[kTableRoom];
size_t gRunningSlots = 0;  // the running JDK's table

constexpr size_t slotOf(size_t offset) {
    return offset / sizeof(void*);
}
#define SLOT(name) slotOf(offsetof(JNINativeInterface_, name))

// The functions newer JDKs added after GetModule, wrapped where the running
// JDK has them and the jni.h built against does not.
constexpr size_t kIsVirtualThread = SLOT(GetModule) + 1;          // JNI 19
constexpr size_t kGetStringUTFLengthAsLong = SLOT(GetModule) + 2;  // JNI 24
using IsVirtualThreadFn = jboolean(JNICALL*)(JNIEnv*, jobject);
using GetStringUTFLengthAsLongFn = jlong(JNICALL*)(JNIEnv*, jstring);

constexpr const char* slotName(size_t slot) {
    return slot < kSlots                        ? kSlotNames[slot]
           : slot == kIsVirtualThread           ? "IsVirtualThread"
           : slot == kGetStringUTFLengthAsLong ? "GetStringUTFLengthAsLong"
                                                : "?";
}

// The running JDK's table length, from its JNI version: GetModule came in
// JNI 9, IsVirtualThread in 19, GetStringUTFLengthAsLong in 24. Zero for a
// version newer than any known here.
constexpr jint kJni9 = 0x00090000;
constexpr jint kJni19 = 0x00130000;
constexpr jint kJni24 = 0x00180000;
size_t slotsOfVersion(jint version) {
    const size_t module = SLOT(GetModule);
    if (version > kJni24) return 0;
    if (version == kJni24) return module + 3;
    if (version >= kJni19) return module + 2;
    if (version >= kJni9) return module + 1;
    return module;
}

// What a call the agent let through tells it of the pending exception.
template <size_t Slot, typename R>
void notePending(ThreadState& t, R r) {
    if constexpr (Slot == SLOT(ExceptionCheck)) {
        t.pendingKnown = true;
        t.pending = r == JNI_TRUE;
    } else if constexpr (Slot == SLOT(ExceptionOccurred)) {
        t.pendingKnown = true;
        t.pending = r != nullptr;
    } else if constexpr (Slot == SLOT(ExceptionClear) || Slot == SLOT(ExceptionDescribe)) {
        t.pendingKnown = true;
        t.pending = false;
    } else if constexpr (!cannotThrow(slotName(Slot))) {
        t.pendingKnown = false;
    }
    (void)r;
}

bool underTest(const void* pc) {
    const Code code = codeAt(pc);
    return code == Code::UnderTest || (code == Code::Ffi && threadState().activeNatives > 0);
}

// --- the Call<Type>Method family and NewObject ---

constexpr size_t kCallFirst = SLOT(CallObjectMethod);
constexpr size_t kCallLast = SLOT(CallVoidMethodA);
constexpr size_t kNonvirtualFirst = SLOT(CallNonvirtualObjectMethod);
constexpr size_t kNonvirtualLast = SLOT(CallNonvirtualVoidMethodA);
constexpr size_t kStaticFirst = SLOT(CallStaticObjectMethod);
constexpr size_t kStaticLast = SLOT(CallStaticVoidMethodA);
static_assert(kCallLast - kCallFirst == 29 && kNonvirtualLast - kNonvirtualFirst == 29 &&
                      kStaticLast - kStaticFirst == 29,
              "ten return types, three forms each");
static_assert(SLOT(NewObjectA) == SLOT(NewObject) + 2, "NewObject, V, A");

constexpr CallKind callKind(size_t slot) {
    if (slot >= kCallFirst && slot <= kCallLast) return CallKind::Instance;
    if (slot >= kNonvirtualFirst && slot <= kNonvirtualLast) return CallKind::Nonvirtual;
    if (slot >= kStaticFirst && slot <= kStaticLast) return CallKind::Static;
    return CallKind::Constructor;
}

// The return type a slot expects: Object, Boolean, ..., Void.
constexpr char kReturnTypes[] = "LZBCSIJFDV";
constexpr char returnTypeOf(size_t slot) {
    switch (callKind(slot)) {
        case CallKind::Instance: return kReturnTypes[(slot - kCallFirst) / 3];
        case CallKind::Nonvirtual: return kReturnTypes[(slot - kNonvirtualFirst) / 3];
        case CallKind::Static: return kReturnTypes[(slot - kStaticFirst) / 3];
        case CallKind::Constructor: break;
    }
    return 'L';
}

// A call of the family from the code under test, made through the VM's A
// form with every argument checked: |values| for an A form, |ap| for the
// others. Lead is the receiver, the class, or both.
template <size_t ASlot, typename R, typename... Lead>
R checkedMethodCall(const char* name, JNIEnv* env, jmethodID mid, const jvalue* values,
                    va_list* ap, Lead... lead) {
    constexpr CallKind kind = callKind(ASlot);
    constexpr Traits kTraits = traitsOf(slotName(ASlot));
    if (gStrict) checkExceptionChecked(name, kTraits);
    jthrowable pending = takePending(env, name, kTraits);
    const std::tuple<Lead...> given{lead...};
    const std::tuple<Lead...> real{checkedArg(env, name, lead)...};
    jobject obj = nullptr;
    jclass clazz = nullptr;
    if constexpr (kind == CallKind::Instance) {
        obj = std::get<0>(real);
    } else if constexpr (kind == CallKind::Nonvirtual) {
        obj = std::get<0>(real);
        clazz = std::get<1>(real);
    } else {
        clazz = std::get<0>(real);
    }
    const MethodInfo& m = methodInfo(env, name, mid);
    const jobject givenReceiver = kind == CallKind::Instance || kind == CallKind::Nonvirtual
                                          ? std::get<0>(given)
                                          : nullptr;
    checkMethodCall(env, name, kind, returnTypeOf(ASlot), mid, m, givenReceiver, obj, clazz);
    CallArguments arguments;
    const jvalue* args = checkedArguments(env, name, m, values, ap, &arguments);
    restorePending(env, pending);
    noteCall(name, kTraits);

    using AFn = R (*)(JNIEnv*, Lead..., jmethodID, const jvalue*);
    const AFn fn = reinterpret_cast<AFn>(gOrigSlots[ASlot]);
    threadState().pendingKnown = false;  // set before: the method may call back into the agent
    if constexpr (std::is_void_v<R>) {
        std::apply([&](auto... l) { fn(env, l..., mid, args); }, real);
    } else {
        R r = std::apply([&](auto... l) { return fn(env, l..., mid, args); }, real);
        if constexpr (std::is_convertible_v<R, jobject>) return wrapResult(env, name, r);
        return r;
    }
}

// --- checks of single functions ---

constexpr bool inSlots(size_t slot, size_t first, size_t last) {
    return slot >= first && slot <= last;
}

void checkJsize(const char* name, jsize n) {
    if (n < 0) fail(name, "negative jsize: %d", n);
}

// Checks of one function beyond those every call gets, on the VM's
// references. |original| holds the arguments as the code under test gave them.
template <size_t Slot, typename... A>
void checkSpecific(JNIEnv* env, const char* name, const std::tuple<A...>& original,
                   const std::tuple<A...>& args) {
    if constexpr (Slot == SLOT(NewStringUTF)) {
        const char* s = std::get<0>(args);
        const char* error = s != nullptr ? utfError(s, !gStrict) : nullptr;
        if (error != nullptr) fail(name, "input is not valid Modified UTF-8: %s", error);
    } else if constexpr (Slot == SLOT(FindClass)) {
        const char* s = std::get<0>(args);
        if (s == nullptr) fail(name, "class name was NULL");
        if (!isValidClassName(s)) {
            fail(name,
                 "illegal class name '%s' (should be of the form 'java/lang/String', "
                 "'[Ljava/lang/String;' or '[[B')",
                 s);
        }
    } else if constexpr (Slot == SLOT(NewObjectArray) ||
                         inSlots(Slot, SLOT(NewBooleanArray), SLOT(NewDoubleArray))) {
        checkJsize(name, std::get<0>(args));
    } else if constexpr (Slot == SLOT(GetObjectArrayElement) ||
                         Slot == SLOT(SetObjectArrayElement) || Slot == SLOT(NewString)) {
        checkJsize(name, std::get<1>(args));
    } else if constexpr (inSlots(Slot, SLOT(GetBooleanArrayRegion), SLOT(SetDoubleArrayRegion)) ||
                         Slot == SLOT(GetStringRegion) || Slot == SLOT(GetStringUTFRegion)) {
        checkJsize(name, std::get<1>(args));
        checkJsize(name, std::get<2>(args));
    } else if constexpr (Slot == SLOT(DeleteLocalRef)) {
        const jobject given = std::get<0>(original);
        if (given != nullptr && !isAgentHandle(given) &&
            gOrig.GetObjectRefType(env, given) != JNILocalRefType) {
            fail(name, "attempt to delete a non-local reference %p as a local one",
                 static_cast<void*>(given));
        }
    } else if constexpr (Slot == SLOT(DeleteGlobalRef) || Slot == SLOT(DeleteWeakGlobalRef)) {
        const bool weak = Slot == SLOT(DeleteWeakGlobalRef);
        const jobject given = std::get<0>(original);
        if (given != nullptr &&
            (isAgentHandle(given) || gOrig.GetObjectRefType(env, given) !=
                                             (weak ? JNIWeakGlobalRefType : JNIGlobalRefType))) {
            fail(name, "attempt to delete a non-%s reference %p as a %s one",
                 weak ? "weak global" : "global", static_cast<void*>(given),
                 weak ? "weak global" : "global");
        }
    } else {
        (void)env;
        (void)name;
        (void)original;
        (void)args;
    }
}

// RegisterNatives: ART throws NoSuchMethodError at the first entry with a
// null name, signature or function, having registered those before it.
// Strict mode aborts there, and at a signature that does not parse.
template <typename F>
jint registerNatives(F original, JNIEnv* env, const char* name, jclass clazz,
                     const JNINativeMethod* methods, jint count) {
    if (clazz == nullptr) fail(name, "jclass was NULL");
    for (jint i = 0; i < count; ++i) {
        const JNINativeMethod& m = methods[i];
        std::string params;
        char returnType;
        if (gStrict) {
            if (m.name == nullptr) fail(name, "method %d has a NULL name", i);
            if (!parseMethodDescriptor(m.signature, &params, &returnType)) {
                fail(name, "method %s has a signature that does not parse: '%s'", m.name,
                     m.signature != nullptr ? m.signature : "NULL");
            }
            if (m.fnPtr == nullptr)
                fail(name, "method %s%s has a NULL function pointer", m.name, m.signature);
            continue;
        }
        const char* missing = m.name == nullptr        ? "method name"
                              : m.signature == nullptr ? "method signature"
                              : m.fnPtr == nullptr     ? "native function"
                                                       : nullptr;
        if (missing == nullptr) continue;
        if (i > 0) {
            const jint done = original(env, clazz, methods, i);
            if (done != JNI_OK) return done;
        }
        jclass error = gOrig.FindClass(env, "java/lang/NoSuchMethodError");
        char text[80];
        snprintf(text, sizeof(text), "%s is null at index %d", missing, i);
        if (error != nullptr) gOrig.ThrowNew(env, error, text);
        gOrig.DeleteLocalRef(env, error);
        return JNI_ERR;
    }
    return original(env, clazz, methods, count);
}

// --- the wrappers ---

template <size_t Slot, typename F>
F original() {
    return reinterpret_cast<F>(gOrigSlots[Slot]);
}

template <size_t Slot, typename F>
struct Wrapper;

template <size_t Slot, typename R, typename... A>
struct Wrapper<Slot, R (*)(JNIEnv*, A...)> {
    using Fn = R (*)(JNIEnv*, A...);

    static R impl(const void* pc, const char* name, JNIEnv* env, A... a) {
        checkEnv(env, name);
        if (!underTest(pc)) {
            threadState().pendingKnown = false;
            if constexpr (Slot == SLOT(NewGlobalRef) || Slot == SLOT(NewWeakGlobalRef)) {
                R r = original<Slot, Fn>()(env, passedArg(name, a)...);
                forgetDeletedGlobal(r);
                return r;
            } else {
                return original<Slot, Fn>()(env, passedArg(name, a)...);
            }
        }
        constexpr Traits kTraits = traitsOf(slotName(Slot));
        if (gStrict) checkExceptionChecked(name, kTraits);
        // The exception functions take no reference the agent must look
        // at, so they need not know what is pending.
        constexpr bool kExceptionFunction =
                Slot == SLOT(ExceptionCheck) || Slot == SLOT(ExceptionOccurred) ||
                Slot == SLOT(ExceptionClear) || Slot == SLOT(ExceptionDescribe);
        jthrowable pending = kExceptionFunction ? nullptr : takePending(env, name, kTraits);
        const std::tuple<A...> given{a...};
        const std::tuple<A...> real{checkedArg(env, name, a)...};
        checkSpecific<Slot>(env, name, given, real);
        if constexpr (Slot == SLOT(DeleteGlobalRef)) noteDeletedGlobal(std::get<0>(real), "global");
        if constexpr (Slot == SLOT(DeleteWeakGlobalRef)) {
            noteDeletedGlobal(std::get<0>(real), "weak global");
        }
        restorePending(env, pending);
        noteCall(name, kTraits);
        return call(env, name, given, real);
    }

    static R call(JNIEnv* env, const char* name, const std::tuple<A...>& given,
                  const std::tuple<A...>& real) {
        const Fn fn = original<Slot, Fn>();
        ThreadState& t = threadState();
        if constexpr (Slot == SLOT(RegisterNatives)) {
            t.pendingKnown = false;
            return std::apply([&](auto... r) { return registerNatives(fn, env, name, r...); },
                              real);
        } else if constexpr (std::is_void_v<R>) {
            std::apply([&](auto... r) { fn(env, r...); }, real);
            notePending<Slot>(t, 0);
            if constexpr (Slot == SLOT(DeleteLocalRef)) {
                const jobject h = std::get<0>(given);
                if (h != nullptr && isAgentHandle(h)) deleteLocal(t.locals, h);
            }
        } else {
            R r = std::apply([&](auto... v) { return fn(env, v...); }, real);
            notePending<Slot>(t, r);
            if constexpr (Slot == SLOT(PushLocalFrame)) {
                if (r == JNI_OK) pushFrame(t.locals, false);
                return r;
            } else if constexpr (Slot == SLOT(PopLocalFrame)) {
                if (!innermostIsNative(t.locals)) popFrame(t.locals);
                return wrapResult(env, name, r);
            } else if constexpr (Slot == SLOT(NewGlobalRef) || Slot == SLOT(NewWeakGlobalRef)) {
                forgetDeletedGlobal(r);
                return r;
            } else if constexpr (std::is_convertible_v<R, jobject>) {
                return wrapResult(env, name, r);
            } else {
                (void)t;
                (void)given;
                return r;
            }
        }
    }

    static R fn(JNIEnv* env, A... a) {
        return impl(__builtin_return_address(0), slotName(Slot), env, a...);
    }
};

// The V and A forms of Call<Type>Method and NewObject, with a receiver or a
// class (P), or both (P, Q).
template <size_t Slot, typename R, typename P>
struct Wrapper<Slot, R (*)(JNIEnv*, P, jmethodID, va_list)> {
    static R impl(const void* pc, const char* name, JNIEnv* env, P p, jmethodID m, va_list ap) {
        checkEnv(env, name);
        if (!underTest(pc)) {
            using Fn = R (*)(JNIEnv*, P, jmethodID, va_list);
            return original<Slot, Fn>()(env, passedArg(name, p), m, ap);
        }
        va_list copy;
        va_copy(copy, ap);
        if constexpr (std::is_void_v<R>) {
            checkedMethodCall<Slot + 1, R, P>(name, env, m, nullptr, &copy, p);
            va_end(copy);
        } else {
            R r = checkedMethodCall<Slot + 1, R, P>(name, env, m, nullptr, &copy, p);
            va_end(copy);
            return r;
        }
    }
    static R fn(JNIEnv* env, P p, jmethodID m, va_list ap) {
        return impl(__builtin_return_address(0), slotName(Slot), env, p, m, ap);
    }
};

template <size_t Slot, typename R, typename P, typename Q>
struct Wrapper<Slot, R (*)(JNIEnv*, P, Q, jmethodID, va_list)> {
    static R impl(const void* pc, const char* name, JNIEnv* env, P p, Q q, jmethodID m,
                  va_list ap) {
        checkEnv(env, name);
        if (!underTest(pc)) {
            using Fn = R (*)(JNIEnv*, P, Q, jmethodID, va_list);
            return original<Slot, Fn>()(env, passedArg(name, p), passedArg(name, q), m, ap);
        }
        va_list copy;
        va_copy(copy, ap);
        if constexpr (std::is_void_v<R>) {
            checkedMethodCall<Slot + 1, R, P, Q>(name, env, m, nullptr, &copy, p, q);
            va_end(copy);
        } else {
            R r = checkedMethodCall<Slot + 1, R, P, Q>(name, env, m, nullptr, &copy, p, q);
            va_end(copy);
            return r;
        }
    }
    static R fn(JNIEnv* env, P p, Q q, jmethodID m, va_list ap) {
        return impl(__builtin_return_address(0), slotName(Slot), env, p, q, m, ap);
    }
};

template <size_t Slot, typename R, typename P>
struct Wrapper<Slot, R (*)(JNIEnv*, P, jmethodID, const jvalue*)> {
    static R fn(JNIEnv* env, P p, jmethodID m, const jvalue* v) {
        const char* name = slotName(Slot);
        checkEnv(env, name);
        if (!underTest(__builtin_return_address(0))) {
            using Fn = R (*)(JNIEnv*, P, jmethodID, const jvalue*);
            return original<Slot, Fn>()(env, passedArg(name, p), m, v);
        }
        return checkedMethodCall<Slot, R, P>(name, env, m, v, nullptr, p);
    }
};

template <size_t Slot, typename R, typename P, typename Q>
struct Wrapper<Slot, R (*)(JNIEnv*, P, Q, jmethodID, const jvalue*)> {
    static R fn(JNIEnv* env, P p, Q q, jmethodID m, const jvalue* v) {
        const char* name = slotName(Slot);
        checkEnv(env, name);
        if (!underTest(__builtin_return_address(0))) {
            using Fn = R (*)(JNIEnv*, P, Q, jmethodID, const jvalue*);
            return original<Slot, Fn>()(env, passedArg(name, p), passedArg(name, q), m, v);
        }
        return checkedMethodCall<Slot, R, P, Q>(name, env, m, v, nullptr, p, q);
    }
};

// The "..." forms: the checks of their V form, under their own name.
template <size_t Slot, typename R, typename P>
struct Wrapper<Slot, R (*)(JNIEnv*, P, jmethodID, ...)> {
    static R fn(JNIEnv* env, P p, jmethodID m, ...) {
        va_list ap;
        va_start(ap, m);
        using V = Wrapper<Slot + 1, R (*)(JNIEnv*, P, jmethodID, va_list)>;
        if constexpr (std::is_void_v<R>) {
            V::impl(__builtin_return_address(0), slotName(Slot), env, p, m, ap);
            va_end(ap);
        } else {
            R r = V::impl(__builtin_return_address(0), slotName(Slot), env, p, m, ap);
            va_end(ap);
            return r;
        }
    }
};

template <size_t Slot, typename R, typename P, typename Q>
struct Wrapper<Slot, R (*)(JNIEnv*, P, Q, jmethodID, ...)> {
    static R fn(JNIEnv* env, P p, Q q, jmethodID m, ...) {
        va_list ap;
        va_start(ap, m);
        using V = Wrapper<Slot + 1, R (*)(JNIEnv*, P, Q, jmethodID, va_list)>;
        if constexpr (std::is_void_v<R>) {
            V::impl(__builtin_return_address(0), slotName(Slot), env, p, q, m, ap);
            va_end(ap);
        } else {
            R r = V::impl(__builtin_return_address(0), slotName(Slot), env, p, q, m, ap);
            va_end(ap);
            return r;
        }
    }
};

template <size_t Slot, typename F>
void install() {
    if (Slot < gRunningSlots) gTableSlots[Slot] = reinterpret_cast<void*>(&Wrapper<Slot, F>::fn);
}

[[noreturn]] void refuse(const char* what, jvmtiError error) {
    fprintf(stderr, "artcheck: %s failed: JVMTI error %d\n", what, static_cast<int>(error));
    fflush(stderr);
    _exit(1);
}

void JNICALL onVmInit(jvmtiEnv* jvmti, JNIEnv* env, jthread) {
    const jint version = env->GetVersion();
    gRunningSlots = slotsOfVersion(version);
    if (gRunningSlots == 0 || gRunningSlots > kTableRoom) {
        fprintf(stderr,
                "artcheck: this JVM speaks JNI version 0x%08x, newer than any whose function "
                "table the agent knows (the newest is 0x%08x); it does not start rather than "
                "leave a function of the table unchecked or missing\n",
                static_cast<unsigned>(version), static_cast<unsigned>(kJni24));
        fflush(stderr);
        _exit(1);
    }
    jniNativeInterface* table = nullptr;
    if (jvmtiError e = jvmti->GetJNIFunctionTable(&table); e != JVMTI_ERROR_NONE) {
        refuse("GetJNIFunctionTable", e);
    }
    memcpy(gOrigSlots, table, gRunningSlots * sizeof(void*));
    memcpy(gTableSlots, table, gRunningSlots * sizeof(void*));
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(table));
    memcpy(&gOrig, gOrigSlots, (gRunningSlots < kSlots ? gRunningSlots : kSlots) * sizeof(void*));
#define JNI_SLOT(name) install<SLOT(name), decltype(JNINativeInterface_::name)>();
#include "jdk_jni_slots.inc"
#undef JNI_SLOT
    if constexpr (kSlots <= kIsVirtualThread) install<kIsVirtualThread, IsVirtualThreadFn>();
    if constexpr (kSlots <= kGetStringUTFLengthAsLong) {
        install<kGetStringUTFLengthAsLong, GetStringUTFLengthAsLongFn>();
    }
    if (jvmtiError e = jvmti->SetJNIFunctionTable(reinterpret_cast<jniNativeInterface*>(gTableSlots));
        e != JVMTI_ERROR_NONE) {
        refuse("SetJNIFunctionTable", e);
    }
}

jint startFailed(const char* what, jvmtiError error) {
    fprintf(stderr, "artcheck: %s failed: JVMTI error %d\n", what, static_cast<int>(error));
    return JNI_ERR;
}

}  // namespace
}  // namespace artcheck

extern "C" JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM* vm, char* options, void*) {
    using namespace artcheck;
    gVm = vm;
    bool named = false;
    for (char* p = options != nullptr ? strtok(options, ",") : nullptr; p != nullptr;
         p = strtok(nullptr, ",")) {
        if (strcmp(p, "strict") == 0) {
            gStrict = true;
        } else {
            addLibrary(p);
            named = true;
        }
    }
    if (!named) {
        fprintf(stderr,
                "artcheck: name the libraries to check: "
                "-agentpath:libartcheck.so=[strict,]LIB[,LIB]\n");
        return JNI_ERR;
    }
    if (vm->GetEnv(reinterpret_cast<void**>(&gJvmti), JVMTI_VERSION_1_2) != JNI_OK) {
        fprintf(stderr, "artcheck: GetEnv(JVMTI_VERSION_1_2) failed\n");
        return JNI_ERR;
    }
    jvmtiCapabilities caps{};
    caps.can_generate_native_method_bind_events = 1;
    if (jvmtiError e = gJvmti->AddCapabilities(&caps); e != JVMTI_ERROR_NONE) {
        return startFailed("AddCapabilities(can_generate_native_method_bind_events)", e);
    }
    jvmtiEventCallbacks callbacks{};
    callbacks.VMInit = onVmInit;
    callbacks.NativeMethodBind = onNativeMethodBind;
    if (jvmtiError e = gJvmti->SetEventCallbacks(&callbacks, sizeof(callbacks));
        e != JVMTI_ERROR_NONE) {
        return startFailed("SetEventCallbacks", e);
    }
    for (jvmtiEvent event : {JVMTI_EVENT_VM_INIT, JVMTI_EVENT_NATIVE_METHOD_BIND}) {
        if (jvmtiError e = gJvmti->SetEventNotificationMode(JVMTI_ENABLE, event, nullptr);
            e != JVMTI_ERROR_NONE) {
            return startFailed("SetEventNotificationMode", e);
        }
    }
    return JNI_OK;
}
