// The slots of the JDK's JNI function table: their names, from the jni.h
// built against, and the two functions newer JDKs added.
#pragma once

#include <jni.h>
#include <stddef.h>

namespace artcheck {

inline constexpr const char* kSlotNames[] = {
#include "jdk_jni_function_names.inc"
};
constexpr size_t kSlots = sizeof(kSlotNames) / sizeof(kSlotNames[0]);
static_assert(sizeof(JNINativeInterface_) == kSlots * sizeof(void*), "one name per slot");

constexpr size_t slotOf(size_t offset) {
    return offset / sizeof(void*);
}
#define SLOT(name) slotOf(offsetof(JNINativeInterface_, name))

// The functions newer JDKs added after GetModule, wrapped where the running
// JDK has them and the jni.h built against does not.
constexpr size_t kIsVirtualThread = SLOT(GetModule) + 1;           // JNI 19
constexpr size_t kGetStringUTFLengthAsLong = SLOT(GetModule) + 2;  // JNI 24
using IsVirtualThreadFn = jboolean(JNICALL*)(JNIEnv*, jobject);
using GetStringUTFLengthAsLongFn = jlong(JNICALL*)(JNIEnv*, jstring);

constexpr const char* slotName(size_t slot) {
    return slot < kSlots                       ? kSlotNames[slot]
           : slot == kIsVirtualThread          ? "IsVirtualThread"
           : slot == kGetStringUTFLengthAsLong ? "GetStringUTFLengthAsLong"
                                               : "?";
}

constexpr bool inSlots(size_t slot, size_t first, size_t last) {
    return slot >= first && slot <= last;
}

}  // namespace artcheck
