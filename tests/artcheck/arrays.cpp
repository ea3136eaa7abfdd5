#include "arrays.h"

#include <stdint.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "jni_names.h"
#include "object_kinds.h"

namespace artcheck {
namespace {

// The pointers Get<Type>ArrayElements handed out, with a weak global of
// their array's: a pointer may be released on another thread than the one
// it was got on, so they are shared, sharded by pointer.
struct ElementsShard {
    std::mutex mutex;
    std::unordered_map<const void*, jweak> arrays;
};
constexpr size_t kElementShards = 16;
ElementsShard gElements[kElementShards];

ElementsShard& shardOf(const void* elements) {
    return gElements[(reinterpret_cast<uintptr_t>(elements) >> 4) % kElementShards];
}

jweak arrayOf(const void* elements) {
    ElementsShard& s = shardOf(elements);
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.arrays.find(elements);
    return it != s.arrays.end() ? it->second : nullptr;
}

// The pointer a get returned for |real|, null when none is held.
const void* elementsOf(JNIEnv* env, jobject real) {
    for (ElementsShard& s : gElements) {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& [elements, array] : s.arrays) {
            if (gOrig.IsSameObject(env, array, real)) return elements;
        }
    }
    return nullptr;
}

void forgetElements(JNIEnv* env, const void* elements) {
    ElementsShard& s = shardOf(elements);
    jweak array = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.arrays.find(elements);
        if (it == s.arrays.end()) return;
        array = it->second;
        s.arrays.erase(it);
    }
    gOrig.DeleteWeakGlobalRef(env, array);
}

[[noreturn]] void failPointer(const char* name, const void* elements, const void* arrays) {
    fail(Rule::ElementPointer, name, "invalid element pointer %p, array elements are %p", elements,
         arrays);
}

void checkNotNull(const char* name, const void* elements) {
    if (elements == nullptr) fail(Rule::ElementPointer, name, "non-nullable argument was NULL");
}

}  // namespace

void checkReleaseMode(const char* name, jint mode) {
    if (mode != 0 && mode != JNI_COMMIT && mode != JNI_ABORT) {
        fail(Rule::ReleaseMode, name, "unknown value for release mode: %d", mode);
    }
}

void checkPrimitiveArrayType(JNIEnv* env, const char* name, jobject given, jobject real,
                             char type) {
    const char component = arrayComponent(env, given, real);
    if (component == 0 || component == type) return;
    fail(Rule::PrimitiveArrayType, name, "incompatible array type %s expected %s[]: %p",
         prettyTypeOf(env, real).c_str(), prettyDescriptor(std::string(1, type)).c_str(),
         static_cast<void*>(given));
}

void checkCriticalArray(JNIEnv* env, const char* name, jobject given, jobject real) {
    if (arrayComponent(env, given, real) != 'L') return;
    fail(Rule::CriticalArrayType, name, "expected primitive array, given %s",
         prettyTypeOf(env, real).c_str());
}

void noteCriticalGet(jobject given, const void* elements, bool array) {
    if (elements == nullptr) return;
    ThreadState& t = threadState();
    ++t.critical;
    t.pendingKnown = true;  // a get with one pending fails; one that returns throws none
    t.pending = false;
    if (array) t.criticalElements.push_back(CriticalElements{given, const_cast<void*>(elements)});
}

// The VM is not asked inside a region: an array is told by the handle it
// was got with. A pointer got for another handle is taken when this handle
// got none (it may name the same array).
size_t checkCriticalRelease(const char* name, jobject given, const void* elements) {
    checkNotNull(name, elements);
    const std::vector<CriticalElements>& held = threadState().criticalElements;
    size_t mine = kNoElements;  // the latest pointer this handle got
    size_t match = kNoElements;
    for (size_t i = held.size(); i-- > 0;) {
        if (held[i].given == given && mine == kNoElements) mine = i;
        if (held[i].elements == elements && match == kNoElements) match = i;
    }
    if (match != kNoElements && (held[match].given == given || mine == kNoElements)) return match;
    failPointer(name, elements, mine != kNoElements ? held[mine].elements : nullptr);
}

void noteCriticalRelease(size_t index, jint mode) {
    ThreadState& t = threadState();
    if (t.critical > 0) --t.critical;
    if (index != kNoElements && mode != JNI_COMMIT && index < t.criticalElements.size()) {
        t.criticalElements.erase(t.criticalElements.begin() + static_cast<long>(index));
    }
}

void noteElements(JNIEnv* env, jobject real, const void* elements) {
    if (elements == nullptr) return;
    jweak array = gOrig.NewWeakGlobalRef(env, real);
    ElementsShard& s = shardOf(elements);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        std::swap(s.arrays[elements], array);
    }
    if (array != nullptr) gOrig.DeleteWeakGlobalRef(env, array);  // a pointer handed out again
}

void checkElementsRelease(JNIEnv* env, const char* name, jobject real, const void* elements,
                          jint mode) {
    checkNotNull(name, elements);
    checkReleaseMode(name, mode);
    jweak array = arrayOf(elements);
    if (array == nullptr || !gOrig.IsSameObject(env, array, real)) {
        failPointer(name, elements, elementsOf(env, real));
    }
    if (mode != JNI_COMMIT) forgetElements(env, elements);
}

void resetCritical(ThreadState& t) {
    t.critical = 0;
    t.criticalElements.clear();
}

}  // namespace artcheck
