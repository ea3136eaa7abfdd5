// The table of every JNI function's checks (jni_functions.def), as ART's
// check_jni.cc and jni_internal.cc have them, and what the build asks of
// it: a row for every slot of the JDK's function table (the two functions
// newer JDKs added included) and of the invocation interface, by name and
// in order, and argument letters that fit the slot's C++ parameter types.
#pragma once

#include <jni.h>
#include <stdarg.h>
#include <stddef.h>

#include <initializer_list>
#include <type_traits>
#include <utility>

#include "art_rules.h"
#include "slots.h"

namespace artcheck {

// ScopedCheck's flags (check_jni.cc kFlag_...), and two of the table's own.
enum Flags : unsigned {
    kDefault = 0,
    kCritOkay = 1u << 0,      // may be called inside a critical region
    kCritGet = 1u << 1,       // opens a critical region
    kCritRelease = 1u << 2,   // ends one
    kExcepOkay = 1u << 3,     // may be called with an exception pending
    kRelease = 1u << 4,       // a release: its 'u' is only not null
    kNullableUtf = 1u << 5,   // its 'u' may be null
    kInvocation = 1u << 6,    // of the invocation interface
    kNotInArt = 1u << 7,      // ART (android13) has no such function: an assumption
    kNotAFunction = 1u << 8,  // a reserved slot
};

// The checks ScopedCheck adds to the letters for a function.
enum Extras : unsigned {
    kClassName = 1u << 0,           // CheckClassName
    kReflectedMethod = 1u << 1,     // CheckReflectedMethod
    kReflectedField = 1u << 2,      // CheckReflectedField
    kThrowable = 1u << 3,           // CheckThrowable
    kThrowableClass = 1u << 4,      // CheckThrowableClass
    kInstantiable = 1u << 5,        // CheckInstantiableNonArray
    kConstructor = 1u << 6,         // CheckConstructor
    kMethodAndSig = 1u << 7,        // CheckMethodAndSig
    kFieldAccess = 1u << 8,         // CheckFieldAccess
    kPrimitiveArrayType = 1u << 9,  // CheckPrimitiveArrayType
    kReferenceKind = 1u << 10,      // CheckReferenceKind
    kCriticalArray = 1u << 11,      // a primitive array (the base function's abort)
    kElementPointer = 1u << 12,     // the pointer its get returned (the base function's abort)
    kMonitorRelease = 1u << 13,     // JNIEnvExt::CheckMonitorRelease
    kReleasedNotNull = 1u << 14,    // CheckNonNull of the chars a string release gets
};

// What the base function (jni_internal.cc) does after CheckJNI let the
// call through, where it aborts or answers without the VM's work.
enum Base : unsigned {
    kNullObject = 1u << 0,          // CHECK_NON_NULL_ARGUMENT(java_object): abort
    kNullVm = 1u << 1,              // CHECK_NON_NULL_ARGUMENT(vm): abort
    kNullChars = 1u << 2,           // NewString: chars null for a count above 0: abort
    kNullBuffer = 1u << 3,          // CHECK_NON_NULL_MEMCPY_ARGUMENT(length, buf): abort
    kIndexThrows = 1u << 4,         // an index or region out of range: AIOOBE or SIOOBE
    kObjectElementClass = 1u << 5,  // NewObjectArray of a primitive class: abort
    kInitialElement = 1u << 6,      // NewObjectArray's initial element of another type: abort
    kDirectBuffer = 1u << 7,        // a capacity below 0 or past a jint, a null address: abort
    kMethodCount = 1u << 8,         // RegisterNatives' count below 0: abort; methods null: abort
    kNullEntryThrows = 1u << 9,     // RegisterNatives' null entry: NoSuchMethodError
    kLocalCapacity = 1u << 10,      // EnsureLocalCapacityInternal: JNI_ERR below 0, and past
                                    // the table with OutOfMemoryError; the table grows
    kUnsupported = 1u << 11,        // DefineClass: not supported, null
    kArtVersion = 1u << 12,         // GetVersion: JNI_VERSION_1_6
    kEmptyString = 1u << 13,        // AllocObject of String: an empty string
    kFastNative = 1u << 14,         // RegisterNatives: a '!' before a signature is dropped
};

// Each flag, extra and base answer is a bit of its own: a row naming one
// names no other.
constexpr bool distinctBits(std::initializer_list<unsigned> bits) {
    unsigned seen = 0;
    for (unsigned b : bits) {
        if (b == 0 || (b & (b - 1)) != 0 || (seen & b) != 0) return false;
        seen |= b;
    }
    return true;
}
static_assert(distinctBits({kCritOkay, kCritGet, kCritRelease, kExcepOkay, kRelease, kNullableUtf,
                            kInvocation, kNotInArt, kNotAFunction}),
              "one bit per flag");
static_assert(distinctBits({kClassName, kReflectedMethod, kReflectedField, kThrowable,
                            kThrowableClass, kInstantiable, kConstructor, kMethodAndSig,
                            kFieldAccess, kPrimitiveArrayType, kReferenceKind, kCriticalArray,
                            kElementPointer, kMonitorRelease, kReleasedNotNull}),
              "one bit per extra check");
static_assert(distinctBits({kNullObject, kNullVm, kNullChars, kNullBuffer, kIndexThrows,
                            kObjectElementClass, kInitialElement, kDirectBuffer, kMethodCount,
                            kNullEntryThrows, kLocalCapacity, kUnsupported, kArtVersion,
                            kEmptyString, kFastNative}),
              "one bit per base answer");

struct FunctionRow {
    const char* name;
    unsigned flags;
    const char* letters;  // 'E' the env, then one per argument ('.' the arguments of a call)
    unsigned extras;
    unsigned base;
};

inline constexpr FunctionRow kFunctionRows[] = {
#define JNI_FUNCTION(name, flags, letters, extras, base) {#name, flags, letters, extras, base},
#define INVOCATION_FUNCTION(name, flags, letters)
#include "jni_functions.def"
#undef INVOCATION_FUNCTION
#undef JNI_FUNCTION
};
constexpr size_t kFunctionRowCount = sizeof(kFunctionRows) / sizeof(kFunctionRows[0]);

inline constexpr FunctionRow kInvocationRows[] = {
#define JNI_FUNCTION(name, flags, letters, extras, base)
#define INVOCATION_FUNCTION(name, flags, letters) {#name, flags, letters, 0, 0},
#include "jni_functions.def"
#undef INVOCATION_FUNCTION
#undef JNI_FUNCTION
};
constexpr size_t kInvocationRowCount = sizeof(kInvocationRows) / sizeof(kInvocationRows[0]);

constexpr bool invocationRowsAreFlagsAndLetters() {
    for (const FunctionRow& r : kInvocationRows) {
        if (r.extras != 0 || r.base != 0) return false;
    }
    return true;
}
static_assert(invocationRowsAreFlagsAndLetters(),
              "an invocation row holds flags and letters only: ART adds no checks to them");

constexpr bool sameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr size_t letterCount(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// Every slot has its row, in order: the JDK's jni.h names them, the two
// newer functions follow GetModule where the jni.h built against lacks them.
constexpr bool everySlotHasItsRow() {
    if (kFunctionRowCount != kGetStringUTFLengthAsLong + 1 || kFunctionRowCount < kSlots) {
        return false;
    }
    for (size_t i = 0; i < kFunctionRowCount; ++i) {
        if (!sameName(kFunctionRows[i].name, slotName(i))) return false;
    }
    return true;
}
static_assert(
        everySlotHasItsRow(),
        "jni_functions.def: one row for every slot of the JDK's JNI function table, in order");
static_assert(
        sizeof(JNIInvokeInterface_) == kInvocationRowCount * sizeof(void*) &&
                sameName(kInvocationRows[offsetof(JNIInvokeInterface_, DestroyJavaVM) /
                                         sizeof(void*)]
                                 .name,
                         "DestroyJavaVM") &&
                sameName(
                        kInvocationRows[offsetof(JNIInvokeInterface_, GetEnv) / sizeof(void*)].name,
                        "GetEnv") &&
                sameName(
                        kInvocationRows[offsetof(JNIInvokeInterface_, AttachCurrentThreadAsDaemon) /
                                        sizeof(void*)]
                                .name,
                        "AttachCurrentThreadAsDaemon"),
        "jni_functions.def: one row for every slot of the invocation interface, in order");

// The rule (art_rules.def) each letter, flag, added check and base answer
// of the table is enforced and tested by: the build refuses one that a row
// uses and no rule names, and CMake refuses a rule without a case that
// breaks it and one that keeps it. The narrow and floating letters are
// taken as they come (ART checks 'B', 'C', 'S' in its debug builds only).
struct LetterRule {
    char letter;
    Rule rule;
};
inline constexpr LetterRule kLetterRules[] = {
        {'E', Rule::ThreadEnv},     {'v', Rule::DetachWhileRunning},
        {'c', Rule::ArgumentKind},  {'s', Rule::ArgumentKind},
        {'t', Rule::ArgumentKind},  {'a', Rule::ArrayArgument},
        {'L', Rule::LiveReference}, {'m', Rule::MethodID},
        {'f', Rule::FieldID},       {'u', Rule::ModifiedUtf8},
        {'z', Rule::Jsize},         {'I', Rule::IndexArgument},
        {'b', Rule::JbooleanValue}, {'Z', Rule::JbooleanValue},
        {'r', Rule::ReleaseMode},   {'.', Rule::MethodAndSig},
};
// Taken as they come: a pointer, a jlong, the narrow and floating types.
inline constexpr char kUncheckedLetters[] = "pJBCSFD";
// What a row says of itself, no check: not in ART, not a function.
constexpr unsigned kAnnotations = kNotInArt | kNotAFunction;

struct BitRule {
    unsigned bit;
    Rule rule;
};
inline constexpr BitRule kFlagRules[] = {
        {kCritOkay, Rule::CriticalRegion},       {kCritGet, Rule::CriticalRegion},
        {kCritRelease, Rule::CriticalRelease},   {kExcepOkay, Rule::PendingException},
        {kRelease, Rule::ModifiedUtf8},          {kNullableUtf, Rule::ModifiedUtf8},
        {kInvocation, Rule::DetachWhileRunning},
};
inline constexpr BitRule kExtraRules[] = {
        {kClassName, Rule::ClassName},
        {kReflectedMethod, Rule::ReflectedMember},
        {kReflectedField, Rule::ReflectedMember},
        {kThrowable, Rule::ArgumentKind},
        {kThrowableClass, Rule::ArgumentKind},
        {kInstantiable, Rule::InstantiableClass},
        {kConstructor, Rule::Constructor},
        {kMethodAndSig, Rule::MethodAndSig},
        {kFieldAccess, Rule::FieldAccess},
        {kPrimitiveArrayType, Rule::PrimitiveArrayType},
        {kReferenceKind, Rule::ReferenceKind},
        {kCriticalArray, Rule::CriticalArrayType},
        {kElementPointer, Rule::ElementPointer},
        {kMonitorRelease, Rule::MonitorRelease},
        {kReleasedNotNull, Rule::ElementPointer},
};
inline constexpr BitRule kBaseRules[] = {
        {kNullObject, Rule::BaseNullArgument},
        {kNullVm, Rule::BaseNullArgument},
        {kNullChars, Rule::BaseAbort},
        {kNullBuffer, Rule::BaseNullArgument},
        {kIndexThrows, Rule::IndexArgument},
        {kObjectElementClass, Rule::BaseAbort},
        {kInitialElement, Rule::ArrayElementType},
        {kDirectBuffer, Rule::BaseAbort},
        {kMethodCount, Rule::BaseAbort},
        {kNullEntryThrows, Rule::RegisterNatives},
        {kLocalCapacity, Rule::LocalCapacity},
        {kUnsupported, Rule::DefineClassUnsupported},
        {kArtVersion, Rule::ArtVersion},
        {kEmptyString, Rule::EmptyString},
        {kFastNative, Rule::FastNative},
};

template <size_t N>
constexpr unsigned bitsNamed(const BitRule (&rules)[N]) {
    unsigned bits = 0;
    for (const BitRule& r : rules) bits |= r.bit;
    return bits;
}

constexpr bool letterNamed(char c) {
    for (const LetterRule& r : kLetterRules) {
        if (r.letter == c) return true;
    }
    for (const char* u = kUncheckedLetters; *u != '\0'; ++u) {
        if (*u == c) return true;
    }
    return false;
}

constexpr bool everyFactHasItsRule(const FunctionRow* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const FunctionRow& r = rows[i];
        if ((r.flags & ~(bitsNamed(kFlagRules) | kAnnotations)) != 0 ||
            (r.extras & ~bitsNamed(kExtraRules)) != 0 || (r.base & ~bitsNamed(kBaseRules)) != 0) {
            return false;
        }
        for (const char* l = r.letters; *l != '\0'; ++l) {
            if (!letterNamed(*l)) return false;
        }
    }
    return true;
}
static_assert(everyFactHasItsRule(kFunctionRows, kFunctionRowCount) &&
                      everyFactHasItsRule(kInvocationRows, kInvocationRowCount),
              "jni_functions.h: every letter, flag, added check and base answer the rows use "
              "names the rule that tests it");

constexpr const FunctionRow& rowOf(size_t slot) {
    return kFunctionRows[slot];
}

// The row of the function named |name| (a slot's name).
constexpr const FunctionRow& rowNamed(const char* name) {
    for (size_t i = 0; i < kFunctionRowCount; ++i) {
        if (sameName(kFunctionRows[i].name, name)) return kFunctionRows[i];
    }
    return kFunctionRows[0];  // a reserved slot: no checks
}

// Whether an argument of C++ type A may carry ART's letter |c|: the
// reference letters by the reference type, the others by size and kind.
template <typename A>
constexpr bool letterFits(char c) {
    using T = std::remove_cv_t<A>;
    switch (c) {
        case 'c': return std::is_same_v<T, jclass>;
        case 's': return std::is_same_v<T, jstring>;
        case 't': return std::is_same_v<T, jthrowable>;
        case 'a': return std::is_convertible_v<T, jarray> && !std::is_same_v<T, jobject>;
        case 'L': return std::is_same_v<T, jobject>;
        case 'm': return std::is_same_v<T, jmethodID>;
        case 'f': return std::is_same_v<T, jfieldID>;
        case 'u': return std::is_same_v<T, const char*>;
        case 'p': return std::is_pointer_v<T> && !std::is_convertible_v<T, jobject>;
        case 'z':
        case 'I':
        case 'r': return std::is_same_v<T, jint>;
        case 'J': return std::is_same_v<T, jlong>;
        case 'b':
        case 'Z': return std::is_same_v<T, jboolean>;
        case 'B': return std::is_same_v<T, jbyte>;
        case 'C': return std::is_same_v<T, jchar>;
        case 'S': return std::is_same_v<T, jshort>;
        case 'F': return std::is_same_v<T, jfloat>;
        case 'D': return std::is_same_v<T, jdouble>;
        // A call's arguments: a jvalue array, or a va_list (whose type is the
        // platform's, and cannot be named as a template argument here).
        case '.':
            return std::is_same_v<T, const jvalue*> ||
                   !(std::is_arithmetic_v<T> || std::is_convertible_v<T, jobject> ||
                     std::is_same_v<T, jmethodID> || std::is_same_v<T, jfieldID> ||
                     std::is_same_v<T, const char*>);
        default: return false;
    }
}

// A slot's row fits the slot's parameters: 'E' and one letter each.
template <typename... A, size_t... I>
constexpr bool lettersFit(const char* letters, std::index_sequence<I...>) {
    return letters[0] == 'E' && letterCount(letters) == 1 + sizeof...(A) &&
           (letterFits<A>(letters[1 + I]) && ...);
}
template <typename... A>
constexpr bool lettersFit(const char* letters) {
    return lettersFit<A...>(letters, std::index_sequence_for<A...>{});
}

}  // namespace artcheck
