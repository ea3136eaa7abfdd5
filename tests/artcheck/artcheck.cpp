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
#include <vector>

#include "agent.h"
#include "jni_functions.h"
#include "jni_names.h"
#include "method_calls.h"
#include "object_kinds.h"
#include "rules.h"
#include "slot_checks.h"
#include "slots.h"

namespace artcheck {

jvmtiEnv* gJvmti = nullptr;
JavaVM* gVm = nullptr;
JNINativeInterface_ gOrig;
bool gStrict = false;

namespace {

// Room for the table of a JDK newer than the one built against.
constexpr size_t kTableRoom = 256;
static_assert(kSlots <= kTableRoom, "room for the table built against");
void* gOrigSlots[kTableRoom];
void* gTableSlots[kTableRoom];
size_t gRunningSlots = 0;  // the running JDK's table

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
    } else if constexpr (Slot == SLOT(ExceptionClear)) {
        t.pendingKnown = true;
        t.pending = false;
    } else if constexpr (!cannotThrow(slotName(Slot)) && Slot != SLOT(ExceptionDescribe)) {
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
R checkedMethodCall(const char* name, JNIEnv* env, jmethodID mid, const jvalue* values, va_list* ap,
                    Lead... lead) {
    constexpr CallKind kind = callKind(ASlot);
    constexpr Traits kTraits = traitsOf(slotName(ASlot));
    static_assert(lettersFit<Lead..., jmethodID, const jvalue*>(rowOf(ASlot).letters) &&
                          same(rowOf(ASlot).letters, rowOf(ASlot - 1).letters) &&
                          same(rowOf(ASlot).letters, rowOf(ASlot - 2).letters) &&
                          (rowOf(ASlot).extras &
                           (kind == CallKind::Constructor ? kInstantiable | kConstructor
                                                          : kMethodAndSig)) != 0,
                  "jni_functions.def: the rows of a call's three forms fit and are one, and name "
                  "its checks");
    if (gStrict) checkExceptionChecked(name, kTraits);
    checkCritical(name, kTraits);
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

// RegisterNatives: ART throws NoSuchMethodError at the first entry with a
// null name, signature or function, having registered those before it.
// Strict mode aborts there, and at a signature that does not parse.
// A '!' before a signature marks a fast native to ART, which drops it and
// registers the method (RegisterNatives' is_fast); HotSpot would look for
// a method of that signature.
template <typename F>
jint registerNatives(F original, JNIEnv* env, const char* name, jclass clazz,
                     const JNINativeMethod* methods, jint count) {
    static_assert((rowNamed("RegisterNatives").base & kFastNative) != 0, "RegisterNatives' row");
    std::vector<JNINativeMethod> dropped;
    for (jint i = 0; i < count; ++i) {
        if (methods[i].signature != nullptr && methods[i].signature[0] == '!') {
            dropped.assign(methods, methods + count);
            for (JNINativeMethod& m : dropped) {
                if (m.signature != nullptr && m.signature[0] == '!') ++m.signature;
            }
            methods = dropped.data();
            break;
        }
    }
    for (jint i = 0; i < count; ++i) {
        const JNINativeMethod& m = methods[i];
        std::string params;
        char returnType;
        if (gStrict) {
            if (m.name == nullptr)
                fail(Rule::StrictRegisterNatives, name, "method %d has a NULL name", i);
            if (!parseMethodDescriptor(m.signature, &params, &returnType)) {
                fail(Rule::StrictRegisterNatives, name,
                     "method %s has a signature that does not parse: '%s'", m.name,
                     m.signature != nullptr ? m.signature : "NULL");
            }
            if (m.fnPtr == nullptr) {
                fail(Rule::StrictRegisterNatives, name, "method %s%s has a NULL function pointer",
                     m.name, m.signature);
            }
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

}  // namespace

void throwInArtWords(JNIEnv* env, const char* exception, const char* fmt, ...) {
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    jclass error = gOrig.FindClass(env, exception);
    if (error != nullptr) gOrig.ThrowNew(env, error, text);
    gOrig.DeleteLocalRef(env, error);
    ThreadState& t = threadState();
    t.pendingKnown = true;
    t.pending = true;
}

namespace {

// ExceptionDescribe as ART's (jni_internal.cc JNI::ExceptionDescribe):
// the exception's printStackTrace(), an exception that throws cleared, and
// the exception pending again. HotSpot's prints a line of its own first
// and clears the exception.
void describeKeepingPending(JNIEnv* env) {
    ThreadState& t = threadState();
    jthrowable pending = gOrig.ExceptionOccurred(env);
    t.pendingKnown = true;
    t.pending = pending != nullptr;
    if (pending == nullptr) return;
    gOrig.ExceptionClear(env);
    jclass cls = gOrig.GetObjectClass(env, pending);
    jmethodID print = gOrig.GetMethodID(env, cls, "printStackTrace", "()V");
    if (print != nullptr) gOrig.CallVoidMethod(env, pending, print);
    if (gOrig.ExceptionCheck(env)) gOrig.ExceptionClear(env);
    gOrig.Throw(env, pending);
    gOrig.DeleteLocalRef(env, cls);
    gOrig.DeleteLocalRef(env, pending);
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
                addToGlobalTable(r, Slot == SLOT(NewWeakGlobalRef));
                return r;
            } else if constexpr (Slot == SLOT(DeleteGlobalRef) ||
                                 Slot == SLOT(DeleteWeakGlobalRef)) {
                removeFromGlobalTable(a..., Slot == SLOT(DeleteWeakGlobalRef));
                return original<Slot, Fn>()(env, passedArg(name, a)...);
            } else {
                return original<Slot, Fn>()(env, passedArg(name, a)...);
            }
        }
        constexpr Traits kTraits = traitsOf(slotName(Slot));
        if (gStrict) checkExceptionChecked(name, kTraits);
        checkCritical(name, kTraits);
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
        if (answeredHere<Slot>(env, real)) {
            // A region or element throws; a capacity is refused.
            if constexpr (std::is_void_v<R>) {
                return;
            } else if constexpr (std::is_same_v<R, jint>) {
                return JNI_ERR;
            } else {
                return R{};
            }
        }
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
            callVoid(env, name, given, real);
        } else {
            R r = baseCall<Slot>(env, fn, real);
            notePending<Slot>(t, r);
            noteResult<Slot>(env, given, real, r);
            if constexpr (Slot == SLOT(PushLocalFrame)) {
                if (r == JNI_OK) pushFrame(t.locals, false);
                return r;
            } else if constexpr (Slot == SLOT(PopLocalFrame)) {
                if (!innermostIsNative(t.locals)) popFrame(t.locals);
                return wrapResult(env, name, r);
            } else if constexpr (Slot == SLOT(NewGlobalRef) || Slot == SLOT(NewWeakGlobalRef)) {
                forgetDeletedGlobal(r);
                addToGlobalTable(r, Slot == SLOT(NewWeakGlobalRef));
                return r;
            } else if constexpr (std::is_convertible_v<R, jobject>) {
                return wrapResult(env, name, r);
            } else {
                return r;
            }
        }
    }

    static void callVoid(JNIEnv* env, const char* name, const std::tuple<A...>& given,
                         const std::tuple<A...>& real) {
        const Fn fn = original<Slot, Fn>();
        ThreadState& t = threadState();
        if constexpr (Slot == SLOT(DeleteLocalRef)) {
            // ART's table keeps a native's argument, and a local made before
            // the current local frame: the delete does nothing.
            const jobject h = std::get<0>(given);
            const bool agents = h != nullptr && isAgentHandle(h);
            if (agents && !deletesHere(t.locals, h)) return;
            fn(env, std::get<0>(real));
            if (agents) deleteLocal(t.locals, h);
        } else if constexpr (Slot == SLOT(ExceptionDescribe)) {
            (void)fn;
            describeKeepingPending(env);
        } else if constexpr (Slot == SLOT(ReleasePrimitiveArrayCritical) ||
                             Slot == SLOT(ReleaseStringCritical)) {
            size_t index = kNoElements;
            jint mode = 0;
            if constexpr (Slot == SLOT(ReleasePrimitiveArrayCritical)) {
                index = checkCriticalRelease(name, std::get<0>(given), std::get<1>(real));
                mode = std::get<2>(real);
            }
            std::apply([&](auto... r) { fn(env, r...); }, real);
            noteCriticalRelease(index, mode);
        } else {
            (void)name;
            (void)given;
            std::apply([&](auto... r) { fn(env, r...); }, real);
            notePending<Slot>(t, 0);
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

// The invocation interface: the VM's, with ART's answers where HotSpot's
// differ (java_vm_ext.cc, JII), for calls of the code under test: a null
// env pointer is JNI_ERR (HotSpot crashes on it), a JNI version ART does
// not speak is JNI_EVERSION, DetachCurrentThread of a thread not attached
// is JNI_ERR (HotSpot's JNI_OK), and DetachCurrentThread with Java frames
// on the stack aborts as ART's Runtime::DetachCurrentThread does (HotSpot
// returns JNI_ERR). Their rows in jni_functions.def are "v…",
// kFlag_Invocation: CheckJII checks the VM only, 'p' and 'I' as they come.
JNIInvokeInterface_ gOrigInvoke;
JNIInvokeInterface_ gInvoke;

// JavaVMExt::IsBadJniVersion: ART speaks JNI 1.2, 1.4 and 1.6 only.
constexpr bool artRefusesVersion(jint version) {
    return version != JNI_VERSION_1_2 && version != JNI_VERSION_1_4 && version != JNI_VERSION_1_6;
}
// A JVMTI version goes to GetEnv's JVMTI handler (ART's plugin), not to
// the JNI one: the VM's answer is kept.
constexpr bool isJvmtiVersion(jint version) {
    return (version & 0x70000000) == 0x30000000;
}

bool attachedHere(JavaVM* vm) {
    void* env = nullptr;
    return gOrigInvoke.GetEnv(vm, &env, JNI_VERSION_1_6) != JNI_EDETACHED;
}

jint JNICALL getEnv(JavaVM* vm, void** env, jint version) {
    if (!underTest(__builtin_return_address(0))) return gOrigInvoke.GetEnv(vm, env, version);
    if (env == nullptr) return JNI_ERR;
    // JNIEnvExt::GetEnvHandler takes JNI 1.1 too, unlike every other call
    // given a version; a thread not attached is JNI_EDETACHED first.
    if (isJvmtiVersion(version) || !artRefusesVersion(version) || version == JNI_VERSION_1_1 ||
        !attachedHere(vm)) {
        return gOrigInvoke.GetEnv(vm, env, version);
    }
    return JNI_EVERSION;
}

// AttachCurrentThreadInternal: an attached thread gets its env whatever
// the arguments say; a new one is refused a version ART does not speak.
template <bool kDaemon>
jint JNICALL attachCurrentThread(JavaVM* vm, void** env, void* args) {
    const auto original =
            kDaemon ? gOrigInvoke.AttachCurrentThreadAsDaemon : gOrigInvoke.AttachCurrentThread;
    if (!underTest(__builtin_return_address(0))) return original(vm, env, args);
    if (env == nullptr) return JNI_ERR;
    if (args != nullptr && artRefusesVersion(static_cast<JavaVMAttachArgs*>(args)->version) &&
        !attachedHere(vm)) {
        return JNI_EVERSION;
    }
    return original(vm, env, args);
}

jint JNICALL detachCurrentThread(JavaVM* vm) {
    if (underTest(__builtin_return_address(0))) {
        if (!attachedHere(vm)) return JNI_ERR;  // Thread::Current() == nullptr
        jint frames = 0;
        if (gJvmti->GetFrameCount(nullptr, &frames) == JVMTI_ERROR_NONE && frames > 0) {
            fail(Rule::DetachWhileRunning, "DetachCurrentThread",
                 "%s attempting to detach while still running code", threadName().c_str());
        }
    }
    return gOrigInvoke.DetachCurrentThread(vm);
}
constexpr bool invocationRow(size_t offset, const char* name, const char* letters) {
    return sameName(kInvocationRows[offset / sizeof(void*)].name, name) &&
           sameName(kInvocationRows[offset / sizeof(void*)].letters, letters);
}
static_assert(invocationRow(offsetof(JNIInvokeInterface_, DetachCurrentThread),
                            "DetachCurrentThread", "v") &&
                      invocationRow(offsetof(JNIInvokeInterface_, GetEnv), "GetEnv", "vpI") &&
                      invocationRow(offsetof(JNIInvokeInterface_, AttachCurrentThread),
                                    "AttachCurrentThread", "vpp") &&
                      invocationRow(offsetof(JNIInvokeInterface_, AttachCurrentThreadAsDaemon),
                                    "AttachCurrentThreadAsDaemon", "vpp"),
              "the invocation rows the wrappers follow");

void installInvocation(JavaVM* vm) {
    gOrigInvoke = *vm->functions;
    gInvoke = gOrigInvoke;
    gInvoke.DetachCurrentThread = detachCurrentThread;
    gInvoke.GetEnv = getEnv;
    gInvoke.AttachCurrentThread = attachCurrentThread<false>;
    gInvoke.AttachCurrentThreadAsDaemon = attachCurrentThread<true>;
    vm->functions = &gInvoke;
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
    initKinds(env);
    installInvocation(gVm);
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
    if (jvmtiError e =
                jvmti->SetJNIFunctionTable(reinterpret_cast<jniNativeInterface*>(gTableSlots));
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
