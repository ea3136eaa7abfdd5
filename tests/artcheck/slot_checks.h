// The checks of single functions, beyond those every call gets, on the
// VM's references (|args|; |given| holds them as the code under test passed
// them), and what a function's result tells the agent. Included by
// artcheck.cpp only.
#pragma once

#include <jni.h>

#include <tuple>

#include "agent.h"
#include "arrays.h"
#include "fields.h"
#include "jni_names.h"
#include "method_calls.h"
#include "monitors.h"
#include "object_kinds.h"
#include "rules.h"
#include "slots.h"

namespace artcheck {

inline void checkJsize(const char* name, jsize n) {
    if (n < 0) fail(Rule::Jsize, name, "negative jsize: %d", n);
}

inline void checkJboolean(const char* name, jint z) {
    if (z != JNI_TRUE && z != JNI_FALSE) {
        fail(Rule::JbooleanValue, name, "unexpected jboolean value: %d", z);
    }
}

// NewStringUTF and FindClass: the text they take.
template <size_t Slot, typename... A>
void checkTexts(const char* name, const std::tuple<A...>& args) {
    if constexpr (Slot == SLOT(NewStringUTF)) {
        const char* s = std::get<0>(args);
        const char* error = s != nullptr ? utfError(s, !gStrict) : nullptr;
        if (error != nullptr) {
            fail(gStrict && !utfError(s, true) ? Rule::StrictUtf8 : Rule::ModifiedUtf8, name,
                 "input is not valid Modified UTF-8: %s", error);
        }
    } else if constexpr (Slot == SLOT(FindClass)) {
        const char* s = std::get<0>(args);
        if (s == nullptr) fail(Rule::ClassName, name, "class name was NULL");
        if (!isValidClassName(s)) {
            fail(Rule::ClassName, name,
                 "illegal class name '%s' (should be of the form 'java/lang/String', "
                 "'[Ljava/lang/String;' or '[[B')",
                 s);
        }
    } else {
        (void)name;
        (void)args;
    }
}

// Lengths and GetObjectArrayElement's index: no negative jsize. ART takes
// SetObjectArrayElement's index and the regions' start and length as
// plain ints (its 'I'): the base function throws (answeredHere, below).
template <size_t Slot, typename... A>
void checkSizes(const char* name, const std::tuple<A...>& args) {
    if constexpr (Slot == SLOT(NewObjectArray) ||
                  inSlots(Slot, SLOT(NewBooleanArray), SLOT(NewDoubleArray))) {
        checkJsize(name, std::get<0>(args));
    } else if constexpr (Slot == SLOT(GetObjectArrayElement) || Slot == SLOT(NewString)) {
        checkJsize(name, std::get<1>(args));
    } else {
        (void)name;
        (void)args;
    }
}

// DeleteLocalRef, DeleteGlobalRef, DeleteWeakGlobalRef: a reference of
// their own kind, told without asking the VM of a weak global.
template <size_t Slot, typename... A>
void checkDeletes(JNIEnv* env, const char* name, const std::tuple<A...>& given) {
    if constexpr (Slot == SLOT(DeleteLocalRef)) {
        const jobject g = std::get<0>(given);
        if (g != nullptr && refKindOf(env, g) != JNILocalRefType) {
            fail(Rule::ReferenceKind, name,
                 "attempt to delete a non-local reference %p as a local one",
                 static_cast<void*>(g));
        }
    } else if constexpr (Slot == SLOT(DeleteGlobalRef) || Slot == SLOT(DeleteWeakGlobalRef)) {
        constexpr bool kWeak = Slot == SLOT(DeleteWeakGlobalRef);
        const char* kind = kWeak ? "weak global" : "global";
        const jobject g = std::get<0>(given);
        if (g != nullptr &&
            refKindOf(env, g) != (kWeak ? JNIWeakGlobalRefType : JNIGlobalRefType)) {
            fail(Rule::ReferenceKind, name, "attempt to delete a non-%s reference %p as a %s one",
                 kind, static_cast<void*>(g), kind);
        }
    } else {
        (void)env;
        (void)name;
        (void)given;
    }
}

// The primitive array functions: the array's type, the release modes and
// the pointers released.
template <size_t Slot, typename... A>
void checkArrays(JNIEnv* env, const char* name, const std::tuple<A...>& given,
                 const std::tuple<A...>& args) {
    constexpr char kType = typeLetterOf(slotName(Slot));
    if constexpr (inSlots(Slot, SLOT(GetBooleanArrayElements), SLOT(GetDoubleArrayElements)) ||
                  inSlots(Slot, SLOT(GetBooleanArrayRegion), SLOT(SetDoubleArrayRegion))) {
        checkPrimitiveArrayType(env, name, std::get<0>(given), std::get<0>(args), kType);
    } else if constexpr (inSlots(Slot, SLOT(ReleaseBooleanArrayElements),
                                 SLOT(ReleaseDoubleArrayElements))) {
        checkPrimitiveArrayType(env, name, std::get<0>(given), std::get<0>(args), kType);
        checkElementsRelease(env, name, std::get<0>(args), std::get<1>(args), std::get<2>(args));
    } else if constexpr (Slot == SLOT(GetPrimitiveArrayCritical) ||
                         Slot == SLOT(ReleasePrimitiveArrayCritical)) {
        checkCriticalArray(env, name, std::get<0>(given), std::get<0>(args));
        if constexpr (Slot == SLOT(ReleasePrimitiveArrayCritical)) {
            checkReleaseMode(name, std::get<2>(args));
        }
    } else {
        (void)env;
        (void)name;
        (void)given;
        (void)args;
    }
}

// Get/Set[Static]<Type>Field, and a jboolean stored.
template <size_t Slot, typename... A>
void checkFields(JNIEnv* env, const char* name, const std::tuple<A...>& given,
                 const std::tuple<A...>& args) {
    constexpr bool kInstance = inSlots(Slot, SLOT(GetObjectField), SLOT(SetDoubleField));
    constexpr bool kStatic = inSlots(Slot, SLOT(GetStaticObjectField), SLOT(SetStaticDoubleField));
    if constexpr (kInstance || kStatic) {
        checkFieldAccess(env, name, std::get<0>(given), std::get<0>(args), std::get<1>(args),
                         kStatic, typeLetterOf(slotName(Slot)));
        if constexpr (Slot == SLOT(SetBooleanField) || Slot == SLOT(SetStaticBooleanField)) {
            checkJboolean(name, std::get<2>(args));
        }
    } else {
        (void)env;
        (void)name;
        (void)given;
        (void)args;
    }
}

// AllocObject's class, MonitorExit, and
// the jboolean of ToReflectedMethod and ToReflectedField.
template <size_t Slot, typename... A>
void checkObjects(JNIEnv* env, const char* name, const std::tuple<A...>& given,
                  const std::tuple<A...>& args) {
    if constexpr (Slot == SLOT(AllocObject)) {
        checkInstantiable(name, std::get<0>(args));
    } else if constexpr (Slot == SLOT(MonitorExit)) {
        if (std::get<0>(args) != nullptr) {
            checkMonitorExit(env, name, std::get<0>(given), std::get<0>(args));
        }
    } else if constexpr (Slot == SLOT(ToReflectedMethod) || Slot == SLOT(ToReflectedField)) {
        checkJboolean(name, std::get<2>(args));
    } else {
        (void)env;
        (void)name;
        (void)given;
        (void)args;
    }
}

// What ART's base functions (jni_internal.cc) abort on that CheckJNI lets
// through, and CheckJNI's look at a reflected member. HotSpot would crash
// on most of them, so they are refused before it sees the argument.
template <size_t Slot, typename... A>
void checkBaseAborts(JNIEnv* env, const char* name, const std::tuple<A...>& args) {
    if constexpr (Slot == SLOT(NewString)) {
        if (std::get<0>(args) == nullptr && std::get<1>(args) > 0) {
            fail(Rule::BaseAbort, "NewString", "chars == null && char_count > 0");
        }
    } else if constexpr (Slot == SLOT(NewObjectArray)) {
        const jclass element = std::get<1>(args);
        const std::string descriptor = classDescriptor(element);
        if (descriptor.size() == 1) {
            fail(Rule::BaseAbort, "NewObjectArray", "not an object type: %s",
                 prettyDescriptor(descriptor).c_str());
        }
        const jobject initial = std::get<2>(args);
        if (initial != nullptr && !isClearedWeak(env, initial) &&
            !gOrig.IsInstanceOf(env, initial, element)) {
            fail(Rule::ArrayElementType, name,
                 "cannot assign object of type '%s' to array with element type of '%s'",
                 prettyTypeOf(env, initial).c_str(), prettyDescriptor(descriptor).c_str());
        }
    } else if constexpr (Slot == SLOT(GetObjectClass) || Slot == SLOT(MonitorEnter) ||
                         Slot == SLOT(MonitorExit)) {
        const jobject obj = std::get<0>(args);
        if (obj == nullptr || isClearedWeak(env, obj)) {
            fail(Rule::BaseNullArgument, name, "java_object == null");
        }
    } else if constexpr (Slot == SLOT(GetJavaVM)) {
        if (std::get<0>(args) == nullptr) fail(Rule::BaseNullArgument, name, "vm == null");
    } else if constexpr (Slot == SLOT(RegisterNatives)) {
        const jint count = std::get<2>(args);
        if (count < 0) fail(Rule::BaseAbort, name, "negative method count: %d", count);
        if (count > 0 && std::get<1>(args) == nullptr) {
            fail(Rule::BaseNullArgument, name, "methods == null");
        }
    } else if constexpr (Slot == SLOT(NewDirectByteBuffer)) {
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
    } else if constexpr (Slot == SLOT(FromReflectedMethod) || Slot == SLOT(FromReflectedField)) {
        checkReflectedMember(env, name, std::get<0>(args), Slot == SLOT(FromReflectedField));
    } else {
        (void)env;
        (void)name;
        (void)args;
    }
}

template <size_t Slot, typename... A>
void checkSpecific(JNIEnv* env, const char* name, const std::tuple<A...>& given,
                   const std::tuple<A...>& args) {
    checkTexts<Slot>(name, args);
    checkSizes<Slot>(name, args);
    checkDeletes<Slot>(env, name, given);
    checkArrays<Slot>(env, name, given, args);
    checkFields<Slot>(env, name, given, args);
    checkObjects<Slot>(env, name, given, args);
    checkBaseAborts<Slot>(env, name, args);
}

// ART's base function's own answer, given without the VM where HotSpot's
// differs: an index or region out of range throws in ART's words (then a
// null buffer for a region in range aborts), a negative capacity is
// JNI_ERR. True when the call is answered here. Inside a critical region
// the VM is not asked the length, and the region goes to the VM as is.
void throwInArtWords(JNIEnv* env, const char* exception, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));

template <size_t Slot, typename... A>
bool answeredHere(JNIEnv* env, const std::tuple<A...>& args) {
    constexpr bool kArrayRegion =
            inSlots(Slot, SLOT(GetBooleanArrayRegion), SLOT(SetDoubleArrayRegion));
    constexpr bool kStringRegion = Slot == SLOT(GetStringRegion) || Slot == SLOT(GetStringUTFRegion);
    if constexpr (kArrayRegion || kStringRegion) {
        if (threadState().critical > 0) return false;
        const jsize start = std::get<1>(args);
        const jsize length = std::get<2>(args);
        const jobject target = std::get<0>(args);
        const jsize size = kStringRegion ? gOrig.GetStringLength(env, static_cast<jstring>(target))
                                         : gOrig.GetArrayLength(env, static_cast<jarray>(target));
        if (start < 0 || length < 0 || length > size - start) {
            if constexpr (kStringRegion) {
                throwInArtWords(env, "java/lang/StringIndexOutOfBoundsException",
                                "offset=%d length=%d string.length()=%d", start, length, size);
            } else {
                constexpr bool kGet = inSlots(Slot, SLOT(GetBooleanArrayRegion),
                                              SLOT(GetDoubleArrayRegion));
                throwInArtWords(env, "java/lang/ArrayIndexOutOfBoundsException",
                                "%s offset=%d length=%d %s.length=%d",
                                prettyTypeOf(env, target).c_str(), start, length,
                                kGet ? "src" : "dst", size);
            }
            return true;
        }
        if (length != 0 && std::get<3>(args) == nullptr) {
            const char* base = kStringRegion ? slotName(Slot)
                               : inSlots(Slot, SLOT(GetBooleanArrayRegion),
                                         SLOT(GetDoubleArrayRegion))
                                       ? "GetPrimitiveArrayRegion"
                                       : "SetPrimitiveArrayRegion";
            fail(Rule::BaseNullArgument, base, "buf == null");
        }
        return false;
    } else if constexpr (Slot == SLOT(SetObjectArrayElement)) {
        const jsize index = std::get<1>(args);
        const jsize size = gOrig.GetArrayLength(env, std::get<0>(args));
        if (index < 0 || index >= size) {
            throwInArtWords(env, "java/lang/ArrayIndexOutOfBoundsException",
                            "length=%d; index=%d", size, index);
            return true;
        }
        return false;
    } else if constexpr (Slot == SLOT(EnsureLocalCapacity) || Slot == SLOT(PushLocalFrame)) {
        (void)env;
        return std::get<0>(args) < 0;
    } else {
        (void)env;
        (void)args;
        return false;
    }
}

// What the result of a call the VM made tells the agent: regions opened,
// pointers handed out, monitors entered, field IDs. |critical| is the index
// checkCriticalRelease found for a critical release.
template <size_t Slot, typename R, typename... A>
void noteResult(JNIEnv* env, const std::tuple<A...>& given, const std::tuple<A...>& args, R r) {
    if constexpr (Slot == SLOT(GetPrimitiveArrayCritical) || Slot == SLOT(GetStringCritical)) {
        noteCriticalGet(std::get<0>(given), r, Slot == SLOT(GetPrimitiveArrayCritical));
    } else if constexpr (inSlots(Slot, SLOT(GetBooleanArrayElements),
                                 SLOT(GetDoubleArrayElements))) {
        noteElements(env, std::get<0>(args), r);
    } else if constexpr (Slot == SLOT(MonitorEnter)) {
        if (r == JNI_OK) noteMonitorEnter(env, std::get<0>(given), std::get<0>(args));
    } else if constexpr (Slot == SLOT(GetFieldID) || Slot == SLOT(GetStaticFieldID)) {
        if (r != nullptr) noteFieldID(env, std::get<0>(args), r, Slot == SLOT(GetStaticFieldID));
    } else {
        (void)env;
        (void)given;
        (void)args;
        (void)r;
    }
}

}  // namespace artcheck
