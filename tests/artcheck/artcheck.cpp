/*
 * artcheck: a JVMTI agent that makes HotSpot hold native code to the JNI
 * rules ART's CheckJNI enforces on a device, and fail as ART does.
 *
 *   java -agentpath:libartcheck.so=libkeltra_diag_jni.so[,libother.so] ...
 *
 * At VM start it replaces the JNI function table with one whose every slot
 * first asks where the call comes from. A call from one of the libraries
 * named in the options (by file name) is checked; any other goes straight
 * to the VM's own function. On a violation it prints
 *
 *   JNI DETECTED ERROR IN APPLICATION: <what>, in <function>
 *
 * and the Java stack of the thread, and aborts the JVM, as ART does.
 *
 * What is checked, for calls from the libraries under test:
 *  - the JNIEnv is the calling thread's;
 *  - no call while an exception is pending, but the exception, delete and
 *    release functions;
 *  - after a call that may run Java code or throw (Call*Method, NewObject*,
 *    NewString*), the next call is ExceptionCheck or ExceptionOccurred (or
 *    a delete or release): HotSpot's own rule, kept by the agent because its
 *    look at the pending exception would otherwise hide HotSpot's warning;
 *  - every reference argument: not deleted, not invalid; DeleteLocalRef and
 *    DeleteGlobalRef get a reference of their own kind;
 *  - Call<Type>Method, Nonvirtual and Static, each with its V and A forms:
 *    a method ID that the VM knows, static or not as the call says, whose
 *    return type is <Type>, and a live receiver that is an instance of the
 *    method's declaring class;
 *  - NewStringUTF gets modified UTF-8, FindClass a name in slash form;
 *  - RegisterNatives gets names, signatures that parse and function pointers;
 *  - no more than kLocalCapacity local references live at once on a thread
 *    (those handed to the library by its calls inside the native methods it
 *    registered, less those it deleted).
 */
#include <dlfcn.h>
#include <ffi.h>
#include <jni.h>
#include <jvmti.h>
#include <link.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace {

// ART's long-standing local reference table size.
constexpr size_t kLocalCapacity = 512;

constexpr const char* kSlotNames[] = {
#include "jdk_jni_function_names.inc"
};
constexpr size_t kSlots = sizeof(kSlotNames) / sizeof(kSlotNames[0]);
static_assert(sizeof(JNINativeInterface_) == kSlots * sizeof(void*), "one name per slot");

jvmtiEnv* gJvmti = nullptr;
JavaVM* gVm = nullptr;
JNINativeInterface_ gOrig;   // the VM's table, called for the real work
JNINativeInterface_ gTable;  // ours
std::vector<std::string> gLibraries;

// --- where a call comes from ---

enum class Code { Other, UnderTest, Ffi };

struct Range {
    uintptr_t lo;
    uintptr_t hi;
    Code code;
};

std::mutex gRangesMutex;
std::vector<Range> gRanges;

struct PhdrQuery {
    uintptr_t base;
    uintptr_t lo;
    uintptr_t hi;
};

int findSegments(dl_phdr_info* info, size_t, void* data) {
    PhdrQuery* q = static_cast<PhdrQuery*>(data);
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + p.p_vaddr;
        if (start < lo) lo = start;
        if (start + p.p_memsz > hi) hi = start + p.p_memsz;
    }
    if (q->base < lo || q->base >= hi) return 0;
    q->lo = lo;
    q->hi = hi;
    return 1;
}

Code codeAt(const void* pc) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(pc);
    std::lock_guard<std::mutex> lock(gRangesMutex);
    for (const Range& r : gRanges) {
        if (a >= r.lo && a < r.hi) return r.code;
    }
    Dl_info info;
    if (dladdr(pc, &info) == 0 || info.dli_fname == nullptr) return Code::Other;
    const char* slash = strrchr(info.dli_fname, '/');
    const std::string file = slash != nullptr ? slash + 1 : info.dli_fname;
    Code code = file.rfind("libffi.so", 0) == 0 ? Code::Ffi : Code::Other;
    for (const std::string& lib : gLibraries) {
        if (lib == file) code = Code::UnderTest;
    }
    PhdrQuery q{reinterpret_cast<uintptr_t>(info.dli_fbase), 0, 0};
    if (dl_iterate_phdr(findSegments, &q) != 0) gRanges.push_back(Range{q.lo, q.hi, code});
    return code;
}

size_t activeNatives();

// A call returns to the library under test; or, made as a tail call from
// one of its native methods, to the ffi closure that runs it.
bool underTest(const void* pc) {
    const Code code = codeAt(pc);
    return code == Code::UnderTest || (code == Code::Ffi && activeNatives() > 0);
}

// --- per-thread state ---

struct ThreadState {
    JNIEnv* env = nullptr;  // this thread's, once asked
    bool envKnown = false;
    // Live local references handed to the library, one set per active
    // native method of the library (outermost first); index 0 collects those
    // made outside any (in JNI_OnLoad, say).
    std::vector<std::unordered_set<jobject>> frames{1};
    std::unordered_set<jobject> deletedLocals;
    const char* uncheckedAfter = nullptr;  // a call that may have thrown, not yet checked
};
thread_local ThreadState tState;

size_t activeNatives() {
    return tState.frames.size() - 1;
}

std::mutex gGlobalsMutex;
std::unordered_set<jobject> gDeletedGlobals;

// --- failing like ART ---

std::string className(jclass cls) {
    char* sig = nullptr;
    if (gJvmti->GetClassSignature(cls, &sig, nullptr) != JVMTI_ERROR_NONE) return "?";
    std::string s = sig;
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(sig));
    if (s.size() > 2 && s.front() == 'L' && s.back() == ';') s = s.substr(1, s.size() - 2);
    for (char& c : s) c = c == '/' ? '.' : c;
    return s;
}

void printJavaStack() {
    jvmtiFrameInfo frames[64];
    jint count = 0;
    if (gJvmti->GetStackTrace(nullptr, 0, 64, frames, &count) != JVMTI_ERROR_NONE) return;
    fprintf(stderr, "    Java stack:\n");
    for (jint i = 0; i < count; ++i) {
        char* name = nullptr;
        jclass cls = nullptr;
        gJvmti->GetMethodName(frames[i].method, &name, nullptr, nullptr);
        gJvmti->GetMethodDeclaringClass(frames[i].method, &cls);
        fprintf(stderr, "      at %s.%s\n", cls != nullptr ? className(cls).c_str() : "?",
                name != nullptr ? name : "?");
        if (name != nullptr) gJvmti->Deallocate(reinterpret_cast<unsigned char*>(name));
    }
}

[[noreturn]] __attribute__((format(printf, 2, 3))) void fail(const char* function, const char* fmt,
                                                             ...) {
    char what[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(what, sizeof(what), fmt, ap);
    va_end(ap);
    fprintf(stderr, "JNI DETECTED ERROR IN APPLICATION: %s, in %s\n", what, function);
    printJavaStack();
    fflush(stderr);
    abort();
}

// --- the checks ---

bool exemptWhilePending(const char* name) {
    return strncmp(name, "Exception", 9) == 0 || strncmp(name, "Delete", 6) == 0 ||
           strncmp(name, "Release", 7) == 0;
}

// Made for every call, whoever makes it: a JNIEnv used on a thread not its
// own is wrong wherever the call comes from, and the caller of a tail call
// cannot be told.
void checkThread(JNIEnv* env, const char* name) {
    ThreadState& t = tState;
    if (!t.envKnown) {
        void* mine = nullptr;
        if (gVm->GetEnv(&mine, JNI_VERSION_1_6) != JNI_OK) mine = nullptr;
        t.env = static_cast<JNIEnv*>(mine);
        t.envKnown = t.env != nullptr;
    }
    if (env != t.env) {
        fail(name, "a thread is making JNI calls with a JNIEnv* (%p) that is not its own (%p)",
             static_cast<void*>(env), static_cast<void*>(t.env));
    }
}

// HotSpot's own rule: after a call that may have thrown, the next call is
// one of the exception functions (or a delete or release). The agent's own
// look at the pending exception answers HotSpot's question before the
// library's next call reaches it, so it keeps the rule itself.
bool mayThrow(const char* name) {
    return strncmp(name, "Call", 4) == 0 || strncmp(name, "NewObject", 9) == 0 ||
           strncmp(name, "NewString", 9) == 0;
}

void checkExceptionChecked(const char* name) {
    ThreadState& t = tState;
    if (t.uncheckedAfter == nullptr || exemptWhilePending(name)) return;
    fail(name, "JNI %s called without checking for an exception after %s", name, t.uncheckedAfter);
}

void noteCall(const char* name) {
    ThreadState& t = tState;
    if (strcmp(name, "ExceptionCheck") == 0 || strcmp(name, "ExceptionOccurred") == 0) {
        t.uncheckedAfter = nullptr;
    } else if (mayThrow(name)) {
        t.uncheckedAfter = name;
    }
}

// The exception pending before a call, taken out of the way (cleared) so
// that the agent's own checks may call into the VM; null when none is. A
// call that may not be made while one is pending fails here.
jthrowable takePending(JNIEnv* env, const char* name) {
    jthrowable pending = gOrig.ExceptionOccurred(env);
    if (pending == nullptr) return nullptr;
    gOrig.ExceptionClear(env);
    if (!exemptWhilePending(name)) {
        jclass cls = gOrig.GetObjectClass(env, pending);
        fail(name, "JNI %s called with pending exception %s", name, className(cls).c_str());
    }
    return pending;
}

void restorePending(JNIEnv* env, jthrowable pending) {
    if (pending == nullptr) return;
    gOrig.Throw(env, pending);
    gOrig.DeleteLocalRef(env, pending);
}

size_t liveLocals() {
    size_t n = 0;
    for (const auto& f : tState.frames) n += f.size();
    return n;
}

void checkRef(JNIEnv* env, const char* name, jobject ref) {
    if (ref == nullptr) return;
    if (tState.deletedLocals.count(ref) != 0) {
        fail(name, "use of deleted local reference %p", static_cast<void*>(ref));
    }
    {
        std::lock_guard<std::mutex> lock(gGlobalsMutex);
        if (gDeletedGlobals.count(ref) != 0) {
            fail(name, "use of deleted global reference %p", static_cast<void*>(ref));
        }
    }
    if (gOrig.GetObjectRefType(env, ref) == JNIInvalidRefType) {
        fail(name, "use of invalid jobject %p", static_cast<void*>(ref));
    }
}

template <typename A>
void checkArg(JNIEnv* env, const char* name, A a) {
    if constexpr (std::is_convertible_v<A, jobject>) checkRef(env, name, a);
}

// A reference returned to the library: alive again if its value was
// deleted before, and counted while it is a live local. Every function that
// returns a reference returns a new local one, but these two.
void trackResult(const char* name, jobject r) {
    if (r == nullptr) return;
    ThreadState& t = tState;
    if (strcmp(name, "NewGlobalRef") == 0 || strcmp(name, "NewWeakGlobalRef") == 0) {
        std::lock_guard<std::mutex> lock(gGlobalsMutex);
        gDeletedGlobals.erase(r);
        return;
    }
    t.deletedLocals.erase(r);
    for (auto& f : t.frames) f.erase(r);
    t.frames.back().insert(r);
    if (liveLocals() > kLocalCapacity) {
        fail(name, "local reference table overflow (max=%zu)", kLocalCapacity);
    }
}

// Modified UTF-8, as JNI strings are: one- to three-byte
// sequences; four-byte sequences and stray continuation bytes are invalid.
const char* utfError(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0) {
        const unsigned char c = *p++;
        int more;
        if (c < 0x80) {
            more = 0;
        } else if (c < 0xC0) {
            return "illegal continuation byte";
        } else if (c < 0xE0) {
            more = 1;
        } else if (c < 0xF0) {
            more = 2;
        } else {
            return "illegal start byte (four-byte sequences are not modified UTF-8)";
        }
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return "truncated or malformed multi-byte sequence";
        }
    }
    return nullptr;
}

// One field type of a descriptor at |p|; the end of it, or null.
const char* parseFieldType(const char* p) {
    while (*p == '[') ++p;
    switch (*p) {
        case 'Z':
        case 'B':
        case 'C':
        case 'S':
        case 'I':
        case 'J':
        case 'F':
        case 'D': return p + 1;
        case 'L': {
            const char* end = strchr(p, ';');
            if (end == nullptr || end == p + 1) return nullptr;
            for (const char* q = p + 1; q < end; ++q) {
                if (*q == '.' || *q == '(' || *q == ')' || *q == '[') return nullptr;
            }
            return end + 1;
        }
        default: return nullptr;
    }
}

bool methodDescriptorParses(const char* sig) {
    if (sig == nullptr || *sig != '(') return false;
    const char* p = sig + 1;
    while (*p != ')') {
        p = parseFieldType(p);
        if (p == nullptr) return false;
    }
    ++p;
    if (*p == 'V') return p[1] == '\0';
    p = parseFieldType(p);
    return p != nullptr && *p == '\0';
}

// --- the Call<Type>Method family ---

enum class CallKind { Instance, Nonvirtual, Static };

constexpr size_t slotOf(size_t offset) {
    return offset / sizeof(void*);
}
#define SLOT(name) slotOf(offsetof(JNINativeInterface_, name))

constexpr size_t kCallFirst = SLOT(CallObjectMethod);
constexpr size_t kCallLast = SLOT(CallVoidMethodA);
constexpr size_t kNonvirtualFirst = SLOT(CallNonvirtualObjectMethod);
constexpr size_t kNonvirtualLast = SLOT(CallNonvirtualVoidMethodA);
constexpr size_t kStaticFirst = SLOT(CallStaticObjectMethod);
constexpr size_t kStaticLast = SLOT(CallStaticVoidMethodA);
static_assert(kCallLast - kCallFirst == 29 && kNonvirtualLast - kNonvirtualFirst == 29 &&
                      kStaticLast - kStaticFirst == 29,
              "ten return types, three forms each");

// The return type a Call slot expects: Object, Boolean, ..., Void.
constexpr char kReturnTypes[] = "LZBCSIJFDV";

void checkMethodCall(JNIEnv* env, const char* name, CallKind kind, char returnType, jobject obj,
                     jclass clazz, jmethodID mid) {
    if (mid == nullptr) fail(name, "jmethodID was NULL");
    jint modifiers = 0;
    char* methodName = nullptr;
    char* sig = nullptr;
    jclass declaring = nullptr;
    if (gJvmti->GetMethodModifiers(mid, &modifiers) != JVMTI_ERROR_NONE ||
        gJvmti->GetMethodName(mid, &methodName, &sig, nullptr) != JVMTI_ERROR_NONE ||
        gJvmti->GetMethodDeclaringClass(mid, &declaring) != JVMTI_ERROR_NONE) {
        fail(name, "invalid jmethodID %p", static_cast<void*>(mid));
    }
    const std::string method = className(declaring) + "." + methodName + sig;
    const char actual = *(strchr(sig, ')') + 1);
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(methodName));
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(sig));

    const bool isStatic = (modifiers & 0x0008) != 0;  // ACC_STATIC
    if (isStatic != (kind == CallKind::Static)) {
        gOrig.DeleteLocalRef(env, declaring);
        fail(name, "calling %s method %s with %s", isStatic ? "static" : "non-static",
             method.c_str(), name);
    }
    const bool typeMatches = actual == returnType || (returnType == 'L' && actual == '[');
    if (!typeMatches) {
        gOrig.DeleteLocalRef(env, declaring);
        fail(name, "the return type of %s does not match %s", method.c_str(), name);
    }
    if (kind == CallKind::Static) {
        if (clazz == nullptr) fail(name, "jclass was NULL");
        const bool assignable = gOrig.IsAssignableFrom(env, clazz, declaring);
        gOrig.DeleteLocalRef(env, declaring);
        if (!assignable)
            fail(name, "can't call static %s on class %s", method.c_str(),
                 className(clazz).c_str());
        return;
    }
    if (obj == nullptr) {
        gOrig.DeleteLocalRef(env, declaring);
        fail(name, "null receiver (jobject) calling %s", method.c_str());
    }
    const bool instance = gOrig.IsInstanceOf(env, obj, declaring);
    gOrig.DeleteLocalRef(env, declaring);
    if (!instance) {
        jclass actualClass = gOrig.GetObjectClass(env, obj);
        const std::string actualName = className(actualClass);
        gOrig.DeleteLocalRef(env, actualClass);
        fail(name, "can't call %s on instance of %s", method.c_str(), actualName.c_str());
    }
}

// --- the native methods the library registers ---

// Each registered native runs through an ffi closure that opens a frame of
// local references for it, so that what the runtime frees on return is no
// longer counted.
struct NativeBinding {
    ffi_cif cif;
    std::vector<ffi_type*> args;
    void* fn;
    ffi_closure* closure;
    void* entry;
};

ffi_type* ffiType(char c) {
    switch (c) {
        case 'Z': return &ffi_type_uint8;
        case 'B': return &ffi_type_sint8;
        case 'C': return &ffi_type_uint16;
        case 'S': return &ffi_type_sint16;
        case 'I': return &ffi_type_sint32;
        case 'J': return &ffi_type_sint64;
        case 'F': return &ffi_type_float;
        case 'D': return &ffi_type_double;
        case 'V': return &ffi_type_void;
        default: return &ffi_type_pointer;
    }
}

void runNative(ffi_cif*, void* ret, void** args, void* data) {
    NativeBinding* b = static_cast<NativeBinding*>(data);
    tState.frames.emplace_back();
    ffi_call(&b->cif, FFI_FN(b->fn), ret, args);
    tState.frames.pop_back();
}

// A closure for |fn| with JNI signature |sig|; |fn| itself when none can be
// made (the native then runs without a frame of its own).
void* bindNative(const char* sig, void* fn) {
    NativeBinding* b = new NativeBinding();
    b->fn = fn;
    b->args = {&ffi_type_pointer, &ffi_type_pointer};  // JNIEnv*, jobject or jclass
    const char* p = sig + 1;
    while (*p != ')') {
        const char* end = parseFieldType(p);
        b->args.push_back(ffiType(*p));
        p = end;
    }
    ffi_type* ret = ffiType(p[1]);
    if (ffi_prep_cif(&b->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(b->args.size()), ret,
                     b->args.data()) != FFI_OK) {
        return fn;
    }
    b->closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &b->entry));
    if (b->closure == nullptr ||
        ffi_prep_closure_loc(b->closure, &b->cif, runNative, b, b->entry) != FFI_OK) {
        return fn;
    }
    return b->entry;  // kept for the life of the process, as the registration is
}

// --- the wrappers ---

template <size_t Slot, typename F>
F original() {
    return reinterpret_cast<F>(reinterpret_cast<void* const*>(&gOrig)[Slot]);
}

// Checks of one function beyond those every call gets.
template <size_t Slot, typename... A>
void checkSpecific(JNIEnv* env, const char* name, A... a) {
    if constexpr (Slot >= kCallFirst && Slot <= kCallLast) {
        auto args = std::make_tuple(a...);
        checkMethodCall(env, name, CallKind::Instance, kReturnTypes[(Slot - kCallFirst) / 3],
                        std::get<0>(args), nullptr, std::get<1>(args));
    } else if constexpr (Slot >= kNonvirtualFirst && Slot <= kNonvirtualLast) {
        auto args = std::make_tuple(a...);
        checkMethodCall(env, name, CallKind::Nonvirtual,
                        kReturnTypes[(Slot - kNonvirtualFirst) / 3], std::get<0>(args), nullptr,
                        std::get<2>(args));
    } else if constexpr (Slot >= kStaticFirst && Slot <= kStaticLast) {
        auto args = std::make_tuple(a...);
        checkMethodCall(env, name, CallKind::Static, kReturnTypes[(Slot - kStaticFirst) / 3],
                        nullptr, std::get<0>(args), std::get<1>(args));
    } else if constexpr (Slot == SLOT(NewStringUTF)) {
        const char* s = std::get<0>(std::make_tuple(a...));
        const char* error = s != nullptr ? utfError(s) : nullptr;
        if (error != nullptr) fail(name, "input is not valid Modified UTF-8: %s", error);
    } else if constexpr (Slot == SLOT(FindClass)) {
        const char* s = std::get<0>(std::make_tuple(a...));
        if (s == nullptr) fail(name, "class name was NULL");
        if (strchr(s, '.') != nullptr) {
            fail(name, "illegal class name '%s' (should be of the form 'java/lang/String')", s);
        }
    } else if constexpr (Slot == SLOT(RegisterNatives)) {
        auto args = std::make_tuple(a...);
        const JNINativeMethod* methods = std::get<1>(args);
        const jint count = std::get<2>(args);
        if (std::get<0>(args) == nullptr) fail(name, "jclass was NULL");
        for (jint i = 0; i < count; ++i) {
            const JNINativeMethod& m = methods[i];
            if (m.name == nullptr) fail(name, "method %d has a NULL name", i);
            if (!methodDescriptorParses(m.signature)) {
                fail(name, "method %s has a signature that does not parse: '%s'", m.name,
                     m.signature != nullptr ? m.signature : "NULL");
            }
            if (m.fnPtr == nullptr)
                fail(name, "method %s%s has a NULL function pointer", m.name, m.signature);
        }
    } else if constexpr (Slot == SLOT(DeleteLocalRef)) {
        jobject r = std::get<0>(std::make_tuple(a...));
        if (r != nullptr && gOrig.GetObjectRefType(env, r) != JNILocalRefType) {
            fail(name, "attempt to delete a non-local reference %p as a local one",
                 static_cast<void*>(r));
        }
    } else if constexpr (Slot == SLOT(DeleteGlobalRef)) {
        jobject r = std::get<0>(std::make_tuple(a...));
        if (r != nullptr && gOrig.GetObjectRefType(env, r) != JNIGlobalRefType) {
            fail(name, "attempt to delete a non-global reference %p as a global one",
                 static_cast<void*>(r));
        }
    } else {
        (void)env;
        (void)name;
        ((void)a, ...);
    }
}

// What a call does to the references it is given, after the VM's function.
template <size_t Slot, typename... A>
void afterCall(A... a) {
    if constexpr (Slot == SLOT(DeleteLocalRef)) {
        jobject r = std::get<0>(std::make_tuple(a...));
        if (r == nullptr) return;
        for (auto& f : tState.frames) f.erase(r);
        tState.deletedLocals.insert(r);
    } else if constexpr (Slot == SLOT(DeleteGlobalRef)) {
        jobject r = std::get<0>(std::make_tuple(a...));
        if (r == nullptr) return;
        std::lock_guard<std::mutex> lock(gGlobalsMutex);
        gDeletedGlobals.insert(r);
    } else {
        ((void)a, ...);
    }
}

template <size_t Slot, typename F>
struct Wrapper;

template <size_t Slot, typename R, typename... A>
struct Wrapper<Slot, R (*)(JNIEnv*, A...)> {
    using Fn = R (*)(JNIEnv*, A...);

    static R impl(const void* pc, const char* name, JNIEnv* env, A... a) {
        checkThread(env, name);
        if (!underTest(pc)) return original<Slot, Fn>()(env, a...);
        checkExceptionChecked(name);
        jthrowable pending = takePending(env, name);
        (checkArg(env, name, a), ...);
        checkSpecific<Slot>(env, name, a...);
        restorePending(env, pending);
        noteCall(name);
        if constexpr (Slot == SLOT(RegisterNatives)) {
            return registerNatives(env, a...);
        } else if constexpr (std::is_void_v<R>) {
            original<Slot, Fn>()(env, a...);
            afterCall<Slot>(a...);
        } else {
            R r = original<Slot, Fn>()(env, a...);
            afterCall<Slot>(a...);
            if constexpr (std::is_convertible_v<R, jobject>) trackResult(kSlotNames[Slot], r);
            return r;
        }
    }

    // The library's natives get a frame of their own (see bindNative).
    template <typename C, typename M, typename N>
    static jint registerNatives(JNIEnv* env, C clazz, M methods, N count) {
        std::vector<JNINativeMethod> bound(methods, methods + count);
        for (JNINativeMethod& m : bound) m.fnPtr = bindNative(m.signature, m.fnPtr);
        return original<Slot, Fn>()(env, clazz, bound.data(), count);
    }

    static R fn(JNIEnv* env, A... a) {
        return impl(__builtin_return_address(0), kSlotNames[Slot], env, a...);
    }
};

// Call<Type>Method and NewObject: the checks of their V form, under their
// own name.
template <size_t Slot, typename R, typename P>
struct Wrapper<Slot, R (*)(JNIEnv*, P, jmethodID, ...)> {
    static R fn(JNIEnv* env, P p, jmethodID m, ...) {
        va_list ap;
        va_start(ap, m);
        using V = Wrapper<Slot + 1, R (*)(JNIEnv*, P, jmethodID, va_list)>;
        if constexpr (std::is_void_v<R>) {
            V::impl(__builtin_return_address(0), kSlotNames[Slot], env, p, m, ap);
            va_end(ap);
        } else {
            R r = V::impl(__builtin_return_address(0), kSlotNames[Slot], env, p, m, ap);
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
            V::impl(__builtin_return_address(0), kSlotNames[Slot], env, p, q, m, ap);
            va_end(ap);
        } else {
            R r = V::impl(__builtin_return_address(0), kSlotNames[Slot], env, p, q, m, ap);
            va_end(ap);
            return r;
        }
    }
};

template <size_t Slot, typename F>
void install(F* slot) {
    *slot = &Wrapper<Slot, F>::fn;
}

void JNICALL onVmInit(jvmtiEnv* jvmti, JNIEnv*, jthread) {
    jniNativeInterface* table = nullptr;
    if (jvmti->GetJNIFunctionTable(&table) != JVMTI_ERROR_NONE) {
        fprintf(stderr, "artcheck: GetJNIFunctionTable failed\n");
        abort();
    }
    gOrig = *table;
    gTable = *table;
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(table));
#define JNI_SLOT(name) install<SLOT(name)>(&gTable.name);
#include "jdk_jni_slots.inc"
#undef JNI_SLOT
    if (jvmti->SetJNIFunctionTable(&gTable) != JVMTI_ERROR_NONE) {
        fprintf(stderr, "artcheck: SetJNIFunctionTable failed\n");
        abort();
    }
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM* vm, char* options, void*) {
    gVm = vm;
    if (options == nullptr || *options == '\0') {
        fprintf(stderr,
                "artcheck: name the libraries to check: -agentpath:libartcheck.so=LIB[,LIB]\n");
        return JNI_ERR;
    }
    for (char* p = strtok(options, ","); p != nullptr; p = strtok(nullptr, ",")) {
        gLibraries.emplace_back(p);
    }
    if (vm->GetEnv(reinterpret_cast<void**>(&gJvmti), JVMTI_VERSION_1_2) != JNI_OK) return JNI_ERR;
    jvmtiEventCallbacks callbacks{};
    callbacks.VMInit = onVmInit;
    if (gJvmti->SetEventCallbacks(&callbacks, sizeof(callbacks)) != JVMTI_ERROR_NONE ||
        gJvmti->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_VM_INIT, nullptr) !=
                JVMTI_ERROR_NONE) {
        return JNI_ERR;
    }
    return JNI_OK;
}
