// Each thread's own state, and where a call comes from: read on every call
// without a lock shared between threads.
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "agent.h"
#include "arrays.h"
#include "monitors.h"

namespace artcheck {
namespace {

// --- thread numbers, carried in the agent's handles ---

std::mutex gNumbersMutex;
// Numbers given back by ended threads, last in, first out; guarded by gNumbersMutex like
// gNextNumber.
std::vector<uint32_t> gFreeNumbers;
uint32_t gNextNumber = 1;

// Freed numbers go first, which keeps the range small: with 1, 2 and 3 in use, the end of thread 2
// makes the next thread 2 and the one after it 4.
uint32_t takeNumber() {
    std::lock_guard<std::mutex> lock(gNumbersMutex);
    if (!gFreeNumbers.empty()) {
        const uint32_t n = gFreeNumbers.back();
        gFreeNumbers.pop_back();
        return n;
    }
    // Past 65535 threads at once numbers are shared: a local used on
    // another thread may then pass for a stale one of this thread's.
    const uint32_t n = gNextNumber;
    // The number has to fit in kThreadBits bits. After the highest one, counting goes back to 1,
    // so 0 is never handed out.
    gNextNumber = gNextNumber + 1 < (1u << kThreadBits) ? gNextNumber + 1 : 1;
    return n;
}

// --- code ranges: appended under a lock, read without one ---

struct Range {
    // Half open: lo belongs to the range, hi does not.
    uintptr_t lo;
    uintptr_t hi;
    Code code;
};
// A fixed array, because readers scan it without the lock: a growing vector could move the entries
// under them.
constexpr size_t kMaxRanges = 4096;
Range gRanges[kMaxRanges];
std::atomic<size_t> gRangeCount{0};
std::mutex gRangesMutex;
// Appended to without a lock, so the names have to be added before codeAt can run on another
// thread. A range already recorded also keeps its old code.
std::vector<std::string> gLibraries;

struct PhdrQuery {
    uintptr_t base;
    uintptr_t lo;
    uintptr_t hi;
};

// A nonzero return ends dl_iterate_phdr and becomes its result, so 1 means found and 0 means try
// the next module.
int findSegments(dl_phdr_info* info, size_t, void* data) {
    PhdrQuery* q = static_cast<PhdrQuery*>(data);
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + p.p_vaddr;
        if (start < lo) lo = start;
        // The range spans from the lowest to the highest loaded byte, gaps included: segments at
        // 0-0x1000 and 0x3000-0x5000 give 0-0x5000 past the load address.
        if (start + p.p_memsz > hi) hi = start + p.p_memsz;
    }
    if (q->base < lo || q->base >= hi) return 0;
    q->lo = lo;
    q->hi = hi;
    return 1;
}

bool find(uintptr_t a, size_t from, size_t to, Code* code) {
    for (size_t i = from; i < to; ++i) {
        if (a >= gRanges[i].lo && a < gRanges[i].hi) {
            *code = gRanges[i].code;
            return true;
        }
    }
    return false;
}

}  // namespace

ThreadState::ThreadState() {
    locals.thread = takeNumber();
}

ThreadState::~ThreadState() {
    std::lock_guard<std::mutex> lock(gNumbersMutex);
    gFreeNumbers.push_back(locals.thread);
}

namespace {

// The state itself is made and destroyed with the thread; the pointer to
// it is what every call reads, from the static TLS block (no call to find
// it, as a dynamically loaded library's TLS needs).
__attribute__((tls_model("initial-exec"))) thread_local ThreadState* tState = nullptr;

// The destructor's body runs before |state| is destroyed, so tState never points to a destroyed
// state.
struct StateHolder {
    ThreadState state;
    ~StateHolder() { tState = nullptr; }
};

}  // namespace

ThreadState& threadState() {
    if (ThreadState* s = tState) return *s;
    thread_local StateHolder holder;
    tState = &holder.state;
    return holder.state;
}

JNIEnv* syncEnv(ThreadState& t, JNIEnv* env) {
    if (env != nullptr && env == t.env) return env;
    void* mine = nullptr;
    if (gVm->GetEnv(&mine, JNI_VERSION_1_6) != JNI_OK) mine = nullptr;
    if (mine != nullptr && mine == env) {
        if (t.env != nullptr) {
            resetLocals(t.locals);
            resetCritical(t);
            resetMonitors(env, t);
        }
        t.env = env;
        t.pendingKnown = false;
        noteEnvOwner(env);
    }
    return static_cast<JNIEnv*>(mine);
}

namespace {

// The thread each env was last seen on, named as ART names it: a thread
// using another's env is told whose it is. Written once per attachment.
std::mutex gEnvOwnersMutex;
std::unordered_map<JNIEnv*, std::string> gEnvOwners;

}  // namespace

void noteEnvOwner(JNIEnv* env) {
    std::string name = threadName();
    std::lock_guard<std::mutex> lock(gEnvOwnersMutex);
    gEnvOwners[env] = std::move(name);
}

std::string envOwner(JNIEnv* env) {
    std::lock_guard<std::mutex> lock(gEnvOwnersMutex);
    auto it = gEnvOwners.find(env);
    return it != gEnvOwners.end() ? it->second : "Thread[?]";
}

jobject resolveLocal(const char* function, jobject handle, const char* what) {
    ThreadState& t = threadState();
    jobject real = nullptr;
    const Lookup found = findLocal(t.locals, handle, &real);
    if (found == Lookup::Live) return real;
    // ART's words (check_jni.cc CheckInstance, with the reason its table's
    // IsValidReference gives).
    const LocalIndex at = localIndex(t.locals, handle);
    switch (found) {
        case Lookup::Deleted:
        case Lookup::Popped:
            fail(Rule::LiveReference, function,
                 "JNI ERROR (app bug): %s is an invalid local reference: %p (deleted reference at "
                 "index %u)",
                 what, static_cast<void*>(handle), at.slot);
        case Lookup::Reused:
            fail(Rule::LiveReference, function,
                 "JNI ERROR (app bug): %s is an invalid local reference: %p (stale reference with "
                 "serial number %u v. current %u)",
                 what, static_cast<void*>(handle), at.serial, at.current);
        case Lookup::OtherThread:
            fail(Rule::LiveReference, function,
                 "use of local reference %p on a thread it was not made on",
                 static_cast<void*>(handle));
        case Lookup::Live:
        case Lookup::Unknown: break;
    }
    fail(Rule::LiveReference, function,
         "JNI ERROR (app bug): %s is an invalid JNI transition frame reference or invalid "
         "reference: %p (use of invalid jobject)",
         what, static_cast<void*>(handle));
}

void addLibrary(const std::string& fileName) {
    gLibraries.push_back(fileName);
}

Code codeAt(const void* pc) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(pc);
    Code code = Code::Other;
    const size_t known = gRangeCount.load(std::memory_order_acquire);
    if (find(a, 0, known, &code)) return code;

    std::lock_guard<std::mutex> lock(gRangesMutex);
    const size_t now = gRangeCount.load(std::memory_order_relaxed);
    // Another thread may have added the range while this one waited, so only the entries from
    // |known| up are searched.
    if (find(a, known, now, &code)) return code;
    Dl_info info;
    if (dladdr(pc, &info) == 0 || info.dli_fname == nullptr) return Code::Other;
    const char* slash = strrchr(info.dli_fname, '/');
    const std::string file = slash != nullptr ? slash + 1 : info.dli_fname;
    code = file.rfind("libffi.so", 0) == 0 ? Code::Ffi : Code::Other;
    // Runs after the libffi test, so a listed library wins over it. Names are compared without
    // their directory.
    for (const std::string& lib : gLibraries) {
        if (lib == file) code = Code::UnderTest;
    }
    PhdrQuery q{reinterpret_cast<uintptr_t>(info.dli_fbase), 0, 0};
    // With the table full the answer is still right but is not kept, so such addresses take the
    // lock each time.
    if (now < kMaxRanges && dl_iterate_phdr(findSegments, &q) != 0) {
        gRanges[now] = Range{q.lo, q.hi, code};
        // Stored after the entry is written; the acquire load above then never sees a count that
        // covers an unfinished range.
        gRangeCount.store(now + 1, std::memory_order_release);
    }
    return code;
}

}  // namespace artcheck
