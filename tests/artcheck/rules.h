// The checks every call from the code under test gets: the JNIEnv, the
// pending exception (and, in strict mode, the check owed after a call that
// may throw), the references it passes and the local references it gets.
#pragma once

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "jni_functions.h"
#include "object_kinds.h"

namespace artcheck {

constexpr bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr bool startsWith(const char* s, const char* prefix) {
    while (*prefix != '\0' && *s == *prefix) ++s, ++prefix;
    return *prefix == '\0';
}

constexpr bool endsWith(const char* s, const char* suffix) {
    size_t n = 0, m = 0;
    while (s[n] != '\0') ++n;
    while (suffix[m] != '\0') ++m;
    return n >= m && same(s + n - m, suffix);
}

// The type a Get/Set/Release...<Type>... function handles, by its name:
// 'Z' for GetBooleanField, 'I' for ReleaseIntArrayElements and
// GetStaticIntField, 'L' for GetObjectField; 0 for any other.
constexpr char typeLetterOf(const char* name) {
    const char* p = startsWith(name, "Release")                          ? name + 7
                    : startsWith(name, "Get") || startsWith(name, "Set") ? name + 3
                                                                         : name;
    if (startsWith(p, "Static")) p += 6;
    return startsWith(p, "Boolean")  ? 'Z'
           : startsWith(p, "Byte")   ? 'B'
           : startsWith(p, "Char")   ? 'C'
           : startsWith(p, "Short")  ? 'S'
           : startsWith(p, "Int")    ? 'I'
           : startsWith(p, "Long")   ? 'J'
           : startsWith(p, "Float")  ? 'F'
           : startsWith(p, "Double") ? 'D'
           : startsWith(p, "Object") ? 'L'
                                     : 0;
}
static_assert(typeLetterOf("GetBooleanField") == 'Z' && typeLetterOf("SetStaticLongField") == 'J' &&
                      typeLetterOf("ReleaseCharArrayElements") == 'C' &&
                      typeLetterOf("GetObjectField") == 'L' && typeLetterOf("GetVersion") == 0,
              "the type word after Get, Set, Release and Static");

// The functions that may be called with an exception pending: those
// whose row (jni_functions.def) has ART's kFlag_ExcepOkay.
constexpr bool allowedWhilePending(const char* name) {
    return (rowNamed(name).flags & kExcepOkay) != 0;
}

// The list, one by one (the exception functions never ask it in the
// default mode; strict mode's check after a throwing call does).
static_assert(
        allowedWhilePending("ExceptionOccurred") && allowedWhilePending("ExceptionDescribe") &&
                allowedWhilePending("ExceptionClear") && allowedWhilePending("ExceptionCheck") &&
                allowedWhilePending("FatalError") && allowedWhilePending("PushLocalFrame") &&
                allowedWhilePending("PopLocalFrame") && allowedWhilePending("DeleteLocalRef") &&
                allowedWhilePending("DeleteGlobalRef") &&
                allowedWhilePending("DeleteWeakGlobalRef") && allowedWhilePending("MonitorExit") &&
                allowedWhilePending("ReleaseStringChars") &&
                allowedWhilePending("ReleaseStringUTFChars") &&
                allowedWhilePending("ReleaseStringCritical") &&
                allowedWhilePending("ReleasePrimitiveArrayCritical") &&
                allowedWhilePending("ReleaseIntArrayElements"),
        "ART's kFlag_ExcepOkay functions");
static_assert(!allowedWhilePending("FindClass") && !allowedWhilePending("MonitorEnter") &&
                      !allowedWhilePending("EnsureLocalCapacity") &&
                      !allowedWhilePending("GetPrimitiveArrayCritical") &&
                      !allowedWhilePending("Throw"),
              "and no other");

// What a function may do inside a critical region, by its row's flags
// (kFlag_CritOkay, CritGet, CritRelease in check_jni.cc): nothing but
// ExceptionCheck, the string and array lengths, GetStringChars,
// GetStringUTFChars, the string regions, and the critical gets and
// releases themselves. GetStringUTFLengthAsLong, which ART does not have,
// is taken as GetStringUTFLength.
enum class Critical { Bad, Okay, Get, Release };
constexpr Critical criticalOf(const char* name) {
    const unsigned flags = rowNamed(name).flags;
    return (flags & kCritGet) != 0       ? Critical::Get
           : (flags & kCritRelease) != 0 ? Critical::Release
           : (flags & kCritOkay) != 0    ? Critical::Okay
                                         : Critical::Bad;
}
static_assert(criticalOf("GetPrimitiveArrayCritical") == Critical::Get &&
                      criticalOf("GetStringCritical") == Critical::Get &&
                      criticalOf("ReleasePrimitiveArrayCritical") == Critical::Release &&
                      criticalOf("ReleaseStringCritical") == Critical::Release,
              "the critical gets and releases");
static_assert(criticalOf("ExceptionCheck") == Critical::Okay &&
                      criticalOf("GetStringLength") == Critical::Okay &&
                      criticalOf("GetStringUTFLength") == Critical::Okay &&
                      criticalOf("GetStringChars") == Critical::Okay &&
                      criticalOf("GetStringUTFChars") == Critical::Okay &&
                      criticalOf("GetStringRegion") == Critical::Okay &&
                      criticalOf("GetStringUTFRegion") == Critical::Okay &&
                      criticalOf("GetArrayLength") == Critical::Okay &&
                      criticalOf("GetStringUTFLengthAsLong") == Critical::Okay,
              "ART's kFlag_CritOkay functions");
static_assert(criticalOf("GetObjectClass") == Critical::Bad &&
                      criticalOf("ReleaseStringChars") == Critical::Bad &&
                      criticalOf("GetIntArrayRegion") == Critical::Bad,
              "ART lets few calls into a critical region");

// The project's rule (strict): after a call that may run Java code or
// throw, the next call is ExceptionCheck or ExceptionOccurred (or one that
// may be made while one is pending). HotSpot asks this too, but the
// agent's own look at the pending exception answers HotSpot's question
// before the library's next call reaches it, so the agent keeps the rule.
constexpr bool mayThrow(const char* name) {
    return startsWith(name, "Call") || startsWith(name, "NewObject") ||
           startsWith(name, "NewString");
}

// The functions that never leave an exception pending that was not: after
// any other the agent no longer knows whether one is.
constexpr bool cannotThrow(const char* name) {
    return startsWith(name, "Delete") || startsWith(name, "Release") ||
           same(name, "ExceptionCheck") || same(name, "ExceptionOccurred") ||
           same(name, "GetObjectRefType") || same(name, "IsSameObject") ||
           same(name, "GetVersion") || same(name, "GetArrayLength") ||
           same(name, "GetStringLength") || same(name, "GetStringUTFLength") ||
           same(name, "IsInstanceOf") || same(name, "GetObjectClass") ||
           same(name, "IsAssignableFrom") || same(name, "GetSuperclass") ||
           // Get<Type>Field, Set<Type>Field and their Static forms; not the IDs.
           ((startsWith(name, "Get") || startsWith(name, "Set")) && endsWith(name, "Field"));
}
static_assert(cannotThrow("GetLongField") && !cannotThrow("GetFieldID") &&
                      !cannotThrow("GetStaticFieldID") && cannotThrow("SetStaticIntField"),
              "field accessors, not IDs");

// What the agent knows of a function by its name, for a whole family (a
// Call<Type>Method's "...", V and A forms alike).
struct Traits {
    bool allowedWhilePending;
    bool mayThrow;
    bool cannotThrow;
    bool checksException;  // ExceptionCheck, ExceptionOccurred
    Critical critical;
};

constexpr Traits traitsOf(const char* name) {
    return Traits{allowedWhilePending(name), mayThrow(name), cannotThrow(name),
                  same(name, "ExceptionCheck") || same(name, "ExceptionOccurred"),
                  criticalOf(name)};
}

// --- the JNIEnv and the pending exception ---

// Made for every call, whoever makes it: a JNIEnv used on a thread not its
// own is wrong wherever the call comes from, and the caller of a tail call
// cannot be told.
void checkEnv(JNIEnv* env, const char* name);

// Strict mode: the call owed after one that may throw.
void checkExceptionChecked(const char* name, const Traits& traits);
void noteCall(const char* name, const Traits& traits);

// A critical region: the call is one ART lets into it, a release ends one
// that is open, a get opens one (counted once the VM has returned the
// elements, noteCriticalGet).
void checkCritical(const char* name, const Traits& traits);

// The exception pending before a call, taken out of the way (cleared) so
// that the agent's own checks may call into the VM; null when none is. A
// call that may not be made while one is pending fails here.
jthrowable takePending(JNIEnv* env, const char* name, const Traits& traits);
void restorePending(JNIEnv* env, jthrowable pending);

// --- references ---

// A global or weak global the code under test deletes, entered before the
// VM frees it; forgotten when the VM hands the same value out again.
void noteDeletedGlobal(jobject r, const char* kind);
void forgetDeletedGlobal(jobject r);

// ART's global and weak global tables, as its IndirectReferenceTable fills
// them (Add takes the highest hole, else the top; Remove of the top entry
// takes the holes below it too), for the globals made through JNI while
// the agent runs: where a deleted one sat, and the serial of its entry,
// so that its use is told in ART's words. The VM's own globals are not
// in it, so the index is not a device's.
void addToGlobalTable(jobject r, bool weak);
void removeFromGlobalTable(jobject r, bool weak);

// A reference (not null) from the code under test, as the VM's reference;
// a failure if it is not live. A weak global whose object was collected
// is passed on as it is where null is allowed; where it is not (|nonNull|
// names the argument's kind, "jclass"), it fails, as ART's CheckInstance
// does.
jobject checkedRef(JNIEnv* env, const char* name, jobject ref, const char* nonNull = nullptr);
// HotSpot tags a weak global's value 01 in its low bits (JDK 17 and 25).
inline bool isWeakGlobal(jobject ref) {
    return (reinterpret_cast<uintptr_t>(ref) & 3) == 1;
}
// A weak global whose object has been collected; false for any other
// reference, and inside a critical region, where the VM is not asked.
bool isClearedWeak(JNIEnv* env, jobject ref);
// The kind of a reference the code under test holds, without asking the
// VM of a weak global (HotSpot's checked GetObjectRefType takes a cleared
// one for a bad reference).
jobjectRefType refKindOf(JNIEnv* env, jobject ref);
// A reference (not null) from other code: a handle of the agent's that the
// code under test passed on is turned into the VM's; nothing is checked.
jobject passedRef(const char* name, jobject ref);
// A new local reference for the code under test: its handle.
jobject newLocal(JNIEnv* env, const char* name, jobject real);
// Why |capacity| more locals do not fit ART's local table, in ART's words
// (EnsureLocalCapacity's OutOfMemoryError), or null when they do.
const char* pastLocalTable(jint capacity);

// An argument of the code under test: a reference live and of the kind
// its type says (check_jni.cc's 'c', 's', 't' and 'a': not null), turned
// into the VM's; any other argument as it is.
template <typename A>
A checkedArg(JNIEnv* env, const char* name, A a) {
    if constexpr (std::is_convertible_v<A, jobject>) {
        constexpr Kind kind = kindOf<A>();
        if (a == nullptr) {
            if constexpr (kind != Kind::Object) failNull(name, kind);
            return a;
        }
        const A real = static_cast<A>(
                checkedRef(env, name, a, kind == Kind::Object ? nullptr : kindName(kind)));
        if constexpr (kind != Kind::Object) checkKind(env, name, kind, a, real);
        return real;
    }
    (void)env;
    (void)name;
    return a;
}

template <typename A>
A passedArg(const char* name, A a) {
    if constexpr (std::is_convertible_v<A, jobject>) {
        if (a != nullptr) return static_cast<A>(passedRef(name, a));
    }
    (void)name;
    return a;
}

template <typename R>
R wrapResult(JNIEnv* env, const char* name, R r) {
    return r != nullptr ? static_cast<R>(newLocal(env, name, r)) : r;
}

}  // namespace artcheck
