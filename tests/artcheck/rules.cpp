#include "rules.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "agent.h"

namespace artcheck {

// --- the JNIEnv and the pending exception ---

void checkEnv(JNIEnv* env, const char* name) {
    ThreadState& t = threadState();
    if (env == t.env && env != nullptr) return;
    JNIEnv* mine = syncEnv(t, env);
    if (mine == nullptr) {
        // ART's words, its unclosed parenthesis included.
        fail(Rule::ThreadEnv, name, "a thread (tid %ld is making JNI calls without being attached",
             static_cast<long>(syscall(SYS_gettid)));
    }
    if (mine != env) {
        // ART's words (check_jni.cc ScopedCheck::CheckThread).
        fail(Rule::ThreadEnv, name, "thread %s using JNIEnv* from thread %s", threadName().c_str(),
             envOwner(env).c_str());
    }
}

void checkExceptionChecked(const char* name, const Traits& traits) {
    ThreadState& t = threadState();
    if (t.uncheckedAfter == nullptr || traits.allowedWhilePending) return;
    fail(Rule::StrictExceptionCheck, name,
         "JNI %s called without checking for an exception after %s", name, t.uncheckedAfter);
}

void noteCall(const char* name, const Traits& traits) {
    ThreadState& t = threadState();
    if (traits.checksException) {
        t.uncheckedAfter = nullptr;
    } else if (traits.mayThrow) {
        t.uncheckedAfter = name;
    }
}

void checkCritical(const char* name, const Traits& traits) {
    ThreadState& t = threadState();
    if (traits.critical == Critical::Bad && t.critical > 0) {
        fail(Rule::CriticalRegion, name, "thread %s using JNI after critical get",
             threadName().c_str());
    }
    if (traits.critical == Critical::Release && t.critical == 0) {
        fail(Rule::CriticalRelease, name, "thread %s called too many critical releases",
             threadName().c_str());
    }
}

jthrowable takePending(JNIEnv* env, const char* name, const Traits& traits) {
    ThreadState& t = threadState();
    if (t.pendingKnown && !t.pending) return nullptr;
    if (!gOrig.ExceptionCheck(env)) {
        t.pendingKnown = true;
        t.pending = false;
        return nullptr;
    }
    jthrowable pending = gOrig.ExceptionOccurred(env);
    gOrig.ExceptionClear(env);
    if (!traits.allowedWhilePending) {
        jclass cls = gOrig.GetObjectClass(env, pending);
        fail(Rule::PendingException, name, "JNI %s called with pending exception %s", name,
             className(cls).c_str());
    }
    return pending;
}

void restorePending(JNIEnv* env, jthrowable pending) {
    if (pending == nullptr) return;
    ThreadState& t = threadState();
    t.pendingKnown = true;
    t.pending = true;
    gOrig.Throw(env, pending);
    gOrig.DeleteLocalRef(env, pending);
}

// --- global references the code under test deleted ---

// A deleted global is entered before the VM frees it, and forgotten when
// the VM hands the same value out again, so that no thread's new global is
// taken for a deleted one. Sharded, so that threads do not queue on one lock.
namespace {

// Where a global sat in the model of ART's table (addToGlobalTable).
struct TableSlot {
    bool known = false;
    uint32_t index = 0;
    uint32_t serial = 0;
};

struct DeletedGlobal {
    const char* kind;
    TableSlot slot;
};

struct DeletedGlobals {
    std::mutex mutex;
    std::unordered_map<jobject, DeletedGlobal> kinds;
};

struct GlobalTable {
    std::mutex mutex;
    std::vector<jobject> entries;   // below |top|; null a hole
    std::vector<uint32_t> serials;  // each entry's, kept past the top as ART's are
    std::unordered_map<jobject, uint32_t> indexOf;
    uint32_t top = 0;
    uint32_t holes = 0;
};
GlobalTable gGlobalTables[2];  // global, weak global

TableSlot takeFromGlobalTable(jobject r, bool weak) {
    GlobalTable& t = gGlobalTables[weak ? 1 : 0];
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.indexOf.find(r);
    if (it == t.indexOf.end()) return TableSlot{};
    const uint32_t index = it->second;
    t.indexOf.erase(it);
    t.entries[index] = nullptr;
    if (index + 1 == t.top) {
        --t.top;
        while (t.top > 0 && t.holes > 0 && t.entries[t.top - 1] == nullptr) {
            --t.top;
            --t.holes;
        }
    } else {
        ++t.holes;
    }
    return TableSlot{true, index, t.serials[index]};
}

// Why the entry a deleted global sat in no longer holds it, as ART's
// IsValidReference says.
std::string deletedReason(const DeletedGlobal& d) {
    if (!d.slot.known) return "deleted reference";
    GlobalTable& t = gGlobalTables[strcmp(d.kind, "weak global") == 0 ? 1 : 0];
    std::lock_guard<std::mutex> lock(t.mutex);
    char text[96];
    if (d.slot.index >= t.top) {
        snprintf(text, sizeof(text), "deleted reference at index %u in a table of size %u",
                 d.slot.index, t.top);
    } else if (t.entries[d.slot.index] == nullptr) {
        snprintf(text, sizeof(text), "deleted reference at index %u", d.slot.index);
    } else {
        snprintf(text, sizeof(text), "stale reference with serial number %u v. current %u",
                 d.slot.serial, t.serials[d.slot.index]);
    }
    return text;
}
constexpr size_t kShards = 64;
DeletedGlobals gDeleted[kShards];
std::atomic<size_t> gDeletedCount{0};

DeletedGlobals& shardOf(jobject r) {
    return gDeleted[(reinterpret_cast<uintptr_t>(r) >> 4) % kShards];
}

}  // namespace

void addToGlobalTable(jobject r, bool weak) {
    if (r == nullptr) return;
    GlobalTable& t = gGlobalTables[weak ? 1 : 0];
    std::lock_guard<std::mutex> lock(t.mutex);
    uint32_t index = t.top;
    if (t.holes > 0) {
        index = t.top - 1;
        while (t.entries[index] != nullptr) --index;
        --t.holes;
    } else {
        ++t.top;
        if (index == t.entries.size()) {
            t.entries.push_back(nullptr);
            t.serials.push_back(0);
        }
    }
    t.entries[index] = r;
    ++t.serials[index];
    t.indexOf[r] = index;
}

void removeFromGlobalTable(jobject r, bool weak) {
    if (r != nullptr) takeFromGlobalTable(r, weak);
}

void noteDeletedGlobal(jobject r, const char* kind) {
    const TableSlot slot = takeFromGlobalTable(r, strcmp(kind, "weak global") == 0);
    DeletedGlobals& s = shardOf(r);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.kinds.emplace(r, DeletedGlobal{kind, slot}).second) {
        gDeletedCount.fetch_add(1, std::memory_order_acq_rel);
    }
}

void forgetDeletedGlobal(jobject r) {
    if (r == nullptr || gDeletedCount.load(std::memory_order_acquire) == 0) return;
    DeletedGlobals& s = shardOf(r);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.kinds.erase(r) != 0) gDeletedCount.fetch_sub(1, std::memory_order_acq_rel);
}

namespace {

bool deletedGlobal(jobject r, DeletedGlobal* found) {
    if (gDeletedCount.load(std::memory_order_acquire) == 0) return false;
    DeletedGlobals& s = shardOf(r);
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.kinds.find(r);
    if (it == s.kinds.end()) return false;
    *found = it->second;
    return true;
}

// --- reference arguments and results ---

// A reference the VM made (a global, or garbage): not deleted, not invalid.
// A weak global is told by its tag, and a collected one passes where null
// does.
void checkVmRef(JNIEnv* env, const char* name, jobject ref, const char* nonNull) {
    if (DeletedGlobal d; deletedGlobal(ref, &d)) {
        fail(Rule::LiveReference, name,
             "JNI ERROR (app bug): %s is an invalid %s reference: %p (%s)",
             nonNull != nullptr ? nonNull : "jobject", d.kind, static_cast<void*>(ref),
             deletedReason(d).c_str());
    }
    if (isWeakGlobal(ref)) {
        if (nonNull != nullptr && isClearedWeak(env, ref)) {
            fail(Rule::ArgumentKind, name,
                 "JNI ERROR (app bug): %s is an invalid weak global reference: %p (cleared weak "
                 "reference)",
                 nonNull, static_cast<void*>(ref));
        }
        return;
    }
    // Asked of JVMTI: HotSpot's checked JNI functions, GetObjectRefType
    // among them, stop the JVM on a reference that names nothing.
    ThreadState& t = threadState();
    if (t.validVmRefs.count(ref) != 0 || t.critical > 0) return;
    jlong size = 0;
    if (gJvmti->GetObjectSize(ref, &size) != JVMTI_ERROR_NONE) {
        fail(Rule::LiveReference, name,
             "JNI ERROR (app bug): %s is an invalid JNI transition frame reference or invalid "
             "reference: %p (use of invalid jobject)",
             nonNull != nullptr ? nonNull : "jobject", static_cast<void*>(ref));
    }
    t.validVmRefs.insert(ref);
}

}  // namespace

jobject checkedRef(JNIEnv* env, const char* name, jobject ref, const char* nonNull) {
    if (isAgentHandle(ref))
        return resolveLocal(name, ref, nonNull != nullptr ? nonNull : "jobject");
    checkVmRef(env, name, ref, nonNull);
    return ref;
}

bool isClearedWeak(JNIEnv* env, jobject ref) {
    return ref != nullptr && isWeakGlobal(ref) && threadState().critical == 0 &&
           gOrig.IsSameObject(env, ref, nullptr);
}

jobjectRefType refKindOf(JNIEnv* env, jobject ref) {
    if (isAgentHandle(ref)) return JNILocalRefType;
    if (isWeakGlobal(ref)) return JNIWeakGlobalRefType;
    return gOrig.GetObjectRefType(env, ref);
}

jobject passedRef(const char* name, jobject ref) {
    return isAgentHandle(ref) ? resolveLocal(name, ref) : ref;
}

// IndirectReferenceTable::EnsureFreeCapacity: a request of more than its
// bytes (128 MB) is implausible; one that takes the table past its 16M
// entries (128 MB of 8-byte entries) exceeds it. ART's top index is taken
// as the thread's live locals.
const char* pastLocalTable(jint capacity) {
    constexpr size_t kTableBytes = size_t{128} << 20;
    constexpr size_t kTableEntries = kTableBytes / 8;
    static thread_local char text[64];
    const size_t wanted = static_cast<size_t>(capacity);
    if (wanted > kTableBytes) return "Requested table size implausibly large";
    const size_t top = threadState().locals.live;
    if (top + wanted > kTableEntries) {
        snprintf(text, sizeof(text), "Requested size exceeds maximum: %zu", top + wanted);
        return text;
    }
    return nullptr;
}

// ART's table grows; in strict mode it holds kStrictLocalCapacity.
// HotSpot's -Xcheck:jni warns past a frame's planned capacity, which the
// agent raises as the frame grows (ART has no such warning), but in strict
// mode.
jobject newLocal(JNIEnv* env, const char* name, jobject real) {
    ThreadState& t = threadState();
    jobject h = addLocal(t.locals, real);
    if (h == nullptr) {
        fail(Rule::LocalTable, name, "local reference table overflow (max=%zu)", kMaxLocals);
    }
    if (gStrict && t.locals.live > kStrictLocalCapacity) {
        fail(Rule::StrictLocalCapacity, name, "local reference table overflow (max=%zu)",
             kStrictLocalCapacity);
    }
    LocalFrame& frame = t.locals.frames.back();
    if (!gStrict && frame.live > frame.ensured && frame.live < kMaxLocals / 8 && t.critical == 0 &&
        !gOrig.ExceptionCheck(env)) {
        // HotSpot plans the capacity asked for plus what is live, when it
        // is more than planned before.
        const size_t ask = 4 * frame.live + 64;
        gOrig.EnsureLocalCapacity(env, static_cast<jint>(ask));
        frame.ensured = ask;
    }
    return h;
}

}  // namespace artcheck
