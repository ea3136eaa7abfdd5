// The checks of single functions, beyond those every call gets, on the
// VM's references (|args|; |given| holds them as the code under test passed
// them), and what a function's result tells the agent. Included by
// artcheck.cpp only.
#pragma once

#include <jni.h>

#include <string>
#include <tuple>
#include <utility>

#include "agent.h"
#include "arrays.h"
#include "fields.h"
#include "jni_functions.h"
#include "jni_names.h"
#include "method_calls.h"
#include "monitors.h"
#include "object_kinds.h"
#include "rules.h"
#include "slots.h"

namespace artcheck {

// One argument by its letter in the function's row (jni_functions.def),
// as ART's ScopedCheck::Check reads it: 'z' a size not below 0, 'u'
// modified UTF-8 (null where kNullableUtf says; a release's only not
// null), 'b' and 'Z' a jboolean, 'r' a release mode, 'f' and 'm' not null
// (what they name with the access and the call). 'I', 'J', 'p' and the
// narrow types are taken as they come; the reference letters ('c', 's',
// 't', 'a', 'L') are the arguments' C++ types (lettersFit), checked for
// every call by checkedArg.
template <unsigned Flags, char Letter, typename T>
void checkLetter(const char* name, T v) {
    if constexpr (Letter == 'z') {
        if (v < 0) fail(Rule::Jsize, name, "negative jsize: %d", v);
    } else if constexpr (Letter == 'u') {
        if (v == nullptr) {
            if constexpr ((Flags & kRelease) != 0) {
                fail(Rule::ModifiedUtf8, name, "non-nullable argument was NULL");
            } else if constexpr ((Flags & kNullableUtf) == 0) {
                fail(Rule::ModifiedUtf8, name, "non-nullable const char* was NULL");
            }
            return;
        }
        if constexpr ((Flags & kRelease) == 0) {
            // ART's words (check_jni.cc CheckUtfString); strict mode's own
            // for a four-byte sequence, which ART takes.
            if (const std::string error = artUtfError(v); !error.empty()) {
                fail(Rule::ModifiedUtf8, name, "input is not valid Modified UTF-8: %s",
                     error.c_str());
            }
            if (gStrict) {
                if (const char* error = utfError(v, false); error != nullptr) {
                    fail(Rule::StrictUtf8, name, "input is not valid Modified UTF-8: %s", error);
                }
            }
        }
    } else if constexpr (Letter == 'b' || Letter == 'Z') {
        if (v != JNI_TRUE && v != JNI_FALSE) {
            fail(Rule::JbooleanValue, name, "unexpected jboolean value: %d", v);
        }
    } else if constexpr (Letter == 'r') {
        checkReleaseMode(name, v);
    } else if constexpr (Letter == 'f') {
        // Every row's, ToReflectedField's too (CheckFieldID); the field
        // itself with the access.
        if (v == nullptr) fail(Rule::FieldID, name, "jfieldID was NULL");
    } else if constexpr (Letter == 'm') {
        // Every row's, ToReflectedMethod's too (CheckMethodID); the method
        // itself with the call.
        if (v == nullptr) fail(Rule::MethodID, name, "jmethodID was NULL");
    } else {
        (void)name;
        (void)v;
    }
}

template <size_t Slot, typename... A, size_t... I>
void checkLetters(const char* name, const std::tuple<A...>& args, std::index_sequence<I...>) {
    constexpr FunctionRow row = rowOf(Slot);
    (checkLetter<row.flags, row.letters[1 + I]>(name, std::get<I>(args)), ...);
    (void)name;
    (void)args;
}

// The checks ScopedCheck adds to the letters, by the row's extras, on the
// VM's references (|args|; |given| holds them as the code under test
// passed them).
template <size_t Slot, typename... A>
void checkExtras(JNIEnv* env, const char* name, const std::tuple<A...>& given,
                 const std::tuple<A...>& args) {
    constexpr unsigned kExtras = rowOf(Slot).extras;
    constexpr char kType = typeLetterOf(slotName(Slot));
    if constexpr ((kExtras & kClassName) != 0) {
        const char* s = std::get<0>(args);
        if (!isValidClassName(s)) {
            // ART's words (check_jni.cc CheckClassName), its unpaired quote
            // included.
            fail(Rule::ClassName, name,
                 "illegal class name '%s'\n    (should be of the form 'package/Class', "
                 "[Lpackage/Class;' or '[[B')",
                 s);
        }
    }
    if constexpr ((kExtras & kReleasedNotNull) != 0) {
        // Before the letters in ART (ReleaseStringCharsInternal).
        if (std::get<1>(args) == nullptr) {
            fail(Rule::ElementPointer, name, "non-nullable argument was NULL");
        }
    }
    if constexpr ((kExtras & kThrowableClass) != 0) {
        checkThrowableClass(env, name, std::get<0>(args));
    }
    if constexpr ((kExtras & (kReflectedMethod | kReflectedField)) != 0) {
        checkReflectedMember(env, name, std::get<0>(args), (kExtras & kReflectedField) != 0);
    }
    if constexpr ((kExtras & kInstantiable) != 0) {
        // AllocObject here; NewObject with its call (checkMethodCall).
        if constexpr (sizeof...(A) == 1) checkInstantiable(name, std::get<0>(args));
    }
    if constexpr ((kExtras & kReferenceKind) != 0) {
        // ART's words name the kinds as GetIndirectRefKindString does; a
        // native's argument is a JNI transition reference, of no table, and
        // DeleteLocalRef takes it.
        constexpr bool kLocal = Slot == SLOT(DeleteLocalRef);
        constexpr bool kWeak = Slot == SLOT(DeleteWeakGlobalRef);
        const jobject g = std::get<0>(given);
        if (g != nullptr) {
            const jobjectRefType found = refKindOf(env, g);
            const jobjectRefType expected = kLocal  ? JNILocalRefType
                                            : kWeak ? JNIWeakGlobalRefType
                                                    : JNIGlobalRefType;
            if (found != expected) {
                const bool argument = isAgentHandle(g) && isArgument(threadState().locals, g);
                const char* foundName = argument                        ? "JniTransitionOrInvalid"
                                        : found == JNILocalRefType      ? "Local"
                                        : found == JNIGlobalRefType     ? "Global"
                                        : found == JNIWeakGlobalRefType ? "WeakGlobal"
                                                                        : "JniTransitionOrInvalid";
                fail(Rule::ReferenceKind, name, "expected reference of kind %s but found %s: %p",
                     kLocal  ? "Local"
                     : kWeak ? "WeakGlobal"
                             : "Global",
                     foundName, static_cast<void*>(g));
            }
        }
    }
    if constexpr ((kExtras & kPrimitiveArrayType) != 0) {
        checkPrimitiveArrayType(env, name, std::get<0>(given), std::get<0>(args), kType);
    }
    if constexpr ((kExtras & kCriticalArray) != 0) {
        checkCriticalArray(env, name, std::get<0>(given), std::get<0>(args));
    }
    if constexpr ((kExtras & kElementPointer) != 0 && (kExtras & kPrimitiveArrayType) != 0) {
        // The critical release's pointer is checked as the region ends (call).
        checkElementsRelease(env, name, std::get<0>(args), std::get<1>(args), std::get<2>(args));
    }
    if constexpr ((kExtras & kFieldAccess) != 0) {
        checkFieldAccess(env, name, std::get<0>(given), std::get<0>(args), std::get<1>(args),
                         startsWith(slotName(Slot) + 3, "Static"), kType);
    }
    if constexpr ((kExtras & kMonitorRelease) != 0) {
        if (std::get<0>(args) != nullptr) {
            checkMonitorExit(env, name, std::get<0>(given), std::get<0>(args));
        }
    }
    (void)env;
    (void)name;
    (void)given;
    (void)args;
}

// What ART's base functions (jni_internal.cc) abort on that CheckJNI lets
// through, by the row's base answers. HotSpot would crash on most of them,
// so they are refused before it sees the argument. Each answer belongs to
// the functions whose row names it, and reads their arguments.
template <size_t Slot, typename... A>
void checkBaseAborts(JNIEnv* env, const char* name, const std::tuple<A...>& args) {
    constexpr unsigned kBase = rowOf(Slot).base;
    if constexpr ((kBase & kNullChars) != 0) {
        if (std::get<0>(args) == nullptr && std::get<1>(args) > 0) {
            fail(Rule::BaseAbort, name, "chars == null && char_count > 0");
        }
    }
    if constexpr ((kBase & kObjectElementClass) != 0) {
        const std::string descriptor = classDescriptor(std::get<1>(args));
        if (descriptor.size() == 1) {
            fail(Rule::BaseAbort, name, "not an object type: %s",
                 prettyDescriptor(descriptor).c_str());
        }
    }
    if constexpr ((kBase & kInitialElement) != 0) {
        const jclass element = std::get<1>(args);
        const jobject initial = std::get<2>(args);
        if (initial != nullptr && !isClearedWeak(env, initial) &&
            !gOrig.IsInstanceOf(env, initial, element)) {
            fail(Rule::ArrayElementType, name,
                 "cannot assign object of type '%s' to array with element type of '%s'",
                 prettyTypeOf(env, initial).c_str(),
                 prettyDescriptor(classDescriptor(element)).c_str());
        }
    }
    if constexpr ((kBase & kNullObject) != 0) {
        const jobject obj = std::get<0>(args);
        if (obj == nullptr || isClearedWeak(env, obj)) {
            fail(Rule::BaseNullArgument, name, "java_object == null");
        }
    }
    if constexpr ((kBase & kNullVm) != 0) {
        if (std::get<0>(args) == nullptr) fail(Rule::BaseNullArgument, name, "vm == null");
    }
    if constexpr ((kBase & kMethodCount) != 0) {
        const jint count = std::get<2>(args);
        if (count < 0) fail(Rule::BaseAbort, name, "negative method count: %d", count);
        if (count > 0 && std::get<1>(args) == nullptr) {
            fail(Rule::BaseNullArgument, name, "methods == null");
        }
    }
    if constexpr ((kBase & kDirectBuffer) != 0) {
        const void* address = std::get<0>(args);
        const long long capacity = std::get<1>(args);
        if (capacity < 0) fail(Rule::BaseAbort, name, "negative buffer capacity: %lld", capacity);
        if (address == nullptr && capacity != 0) {
            fail(Rule::BaseAbort, name, "non-zero capacity for nullptr pointer: %lld", capacity);
        }
        if (capacity > 0x7fffffff) {
            fail(Rule::BaseAbort, name, "buffer capacity greater than maximum jint: %lld",
                 capacity);
        }
    }
    (void)env;
    (void)name;
    (void)args;
}

template <size_t Slot, typename... A>
void checkSpecific(JNIEnv* env, const char* name, const std::tuple<A...>& given,
                   const std::tuple<A...>& args) {
    static_assert((rowOf(Slot).flags & kNotAFunction) == 0 && lettersFit<A...>(rowOf(Slot).letters),
                  "jni_functions.def: the row's letters fit the slot's parameters");
    checkLetters<Slot>(name, args, std::index_sequence_for<A...>{});
    checkExtras<Slot>(env, name, given, args);
    checkBaseAborts<Slot>(env, name, args);
}

// ART's base function's own answer, given without the VM where HotSpot's
// differs: an index or region out of range throws in ART's words (then a
// null buffer for a region in range aborts), a negative capacity is
// JNI_ERR. True when the call is answered here. Inside a critical region
// the VM is not asked the length, and the region goes to the VM as is.
void throwInArtWords(JNIEnv* env, const char* exception, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));

// A frame's capacity HotSpot takes (its default).
constexpr jint kVmFrameCapacity = 16;

template <size_t Slot, typename... A>
bool answeredHere(JNIEnv* env, const std::tuple<A...>& args) {
    constexpr unsigned kBase = rowOf(Slot).base;
    constexpr bool kRegion = (kBase & kIndexThrows) != 0 && sizeof...(A) == 4;
    if constexpr (kRegion) {
        constexpr bool kString = Slot == SLOT(GetStringRegion) || Slot == SLOT(GetStringUTFRegion);
        constexpr bool kGet = startsWith(slotName(Slot), "Get");
        if (threadState().critical > 0) return false;
        const jsize start = std::get<1>(args);
        const jsize length = std::get<2>(args);
        const jobject target = std::get<0>(args);
        const jsize size = kString ? gOrig.GetStringLength(env, static_cast<jstring>(target))
                                   : gOrig.GetArrayLength(env, static_cast<jarray>(target));
        if (start < 0 || length < 0 || length > size - start) {
            if constexpr (kString) {
                throwInArtWords(env, "java/lang/StringIndexOutOfBoundsException",
                                "offset=%d length=%d string.length()=%d", start, length, size);
            } else {
                throwInArtWords(env, "java/lang/ArrayIndexOutOfBoundsException",
                                "%s offset=%d length=%d %s.length=%d",
                                prettyTypeOf(env, target).c_str(), start, length,
                                kGet ? "src" : "dst", size);
            }
            return true;
        }
        if ((kBase & kNullBuffer) != 0 && length != 0 && std::get<3>(args) == nullptr) {
            // The base function's name, as ART's abort gives it.
            const char* base = kString ? slotName(Slot)
                               : kGet  ? "GetPrimitiveArrayRegion"
                                       : "SetPrimitiveArrayRegion";
            fail(Rule::BaseNullArgument, base, "buf == null");
        }
        return false;
    } else if constexpr ((kBase & kIndexThrows) != 0) {
        // SetObjectArrayElement.
        const jsize index = std::get<1>(args);
        const jsize size = gOrig.GetArrayLength(env, std::get<0>(args));
        if (index < 0 || index >= size) {
            throwInArtWords(env, "java/lang/ArrayIndexOutOfBoundsException", "length=%d; index=%d",
                            size, index);
            return true;
        }
        return false;
    } else if constexpr ((kBase & kLocalCapacity) != 0) {
        // EnsureLocalCapacityInternal: below 0 JNI_ERR (ART logs); past
        // the table (EnsureFreeCapacity, Resize) JNI_ERR, and an
        // OutOfMemoryError pending.
        const jint capacity = std::get<0>(args);
        if (capacity < 0) return true;
        if (const char* error = pastLocalTable(capacity); error != nullptr) {
            if (gOrig.ExceptionCheck(env)) gOrig.ExceptionClear(env);  // ART's replaces it
            throwInArtWords(env, "java/lang/OutOfMemoryError", "%s: %s", slotName(Slot), error);
            return true;
        }
        return false;
    } else if constexpr ((kBase & kUnsupported) != 0) {
        (void)env;
        (void)args;
        return true;  // the R{} of a jclass: null, no exception
    } else {
        (void)env;
        (void)args;
        return false;
    }
}

// The base function's work where ART's answer is not HotSpot's, the VM's
// call otherwise: GetVersion is JNI 1.6; AllocObject of String an empty
// string; a capacity within ART's table is JNI_OK (ART's table grows, where
// HotSpot's MaxJNILocalCapacity refuses it: a frame is then pushed with
// the VM's default capacity, which the agent raises as it fills).
template <size_t Slot, typename Fn, typename... A>
auto baseCall(JNIEnv* env, Fn fn, const std::tuple<A...>& args) {
    constexpr unsigned kBase = rowOf(Slot).base;
    if constexpr ((kBase & kArtVersion) != 0) {
        (void)fn;
        (void)args;
        (void)env;
        return jint{JNI_VERSION_1_6};
    } else if constexpr ((kBase & kEmptyString) != 0) {
        if (isStringClass(env, std::get<0>(args))) {
            return static_cast<jobject>(gOrig.NewStringUTF(env, ""));
        }
        return fn(env, std::get<0>(args));
    } else if constexpr ((kBase & kLocalCapacity) != 0) {
        const jint capacity = std::get<0>(args);
        const jint r = fn(env, capacity);
        if (r == JNI_OK || capacity == 0) return r;
        if constexpr (Slot == SLOT(PushLocalFrame)) return fn(env, kVmFrameCapacity);
        return jint{JNI_OK};
    } else {
        return std::apply([&](auto... v) { return fn(env, v...); }, args);
    }
}

// What the result of a call the VM made tells the agent: regions opened,
// pointers handed out, monitors entered, field IDs. |critical| is the index
// checkCriticalRelease found for a critical release.
template <size_t Slot, typename R, typename... A>
void noteResult(JNIEnv* env, const std::tuple<A...>& given, const std::tuple<A...>& args, R r) {
    // The pointer is handed on even when it is null, here and for the array elements, so the note
    // functions see failed calls too.
    if constexpr (Slot == SLOT(GetPrimitiveArrayCritical) || Slot == SLOT(GetStringCritical)) {
        noteCriticalGet(std::get<0>(given), r, Slot == SLOT(GetPrimitiveArrayCritical));
    } else if constexpr (inSlots(Slot, SLOT(GetBooleanArrayElements),
                                 SLOT(GetDoubleArrayElements))) {
        noteElements(env, std::get<0>(args), r);
    } else if constexpr (Slot == SLOT(MonitorEnter)) {
        // Only JNI_OK means that the monitor was entered; a failed call must leave no entry for a
        // later MonitorExit to match.
        if (r == JNI_OK) noteMonitorEnter(env, std::get<0>(given), std::get<0>(args));
    } else if constexpr (Slot == SLOT(GetFieldID) || Slot == SLOT(GetStaticFieldID)) {
        // A null field ID means that the lookup failed, so there is nothing to remember.
        if (r != nullptr) noteFieldID(env, std::get<0>(args), r, Slot == SLOT(GetStaticFieldID));
    } else {
        (void)env;
        (void)given;
        (void)args;
        (void)r;
    }
}

}  // namespace artcheck
