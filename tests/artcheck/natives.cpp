// The native methods of the libraries under test run through libffi
// closures of the agent's, bound when the VM binds the method (by
// RegisterNatives or by symbol). Each call opens a frame of local
// references: its arguments are handed in as handles of the agent's, what
// it makes is stale once it returns, and the handle it returns is turned
// back into the VM's reference.
#include <ffi.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "agent.h"
#include "jni_names.h"
#include "monitors.h"
#include "object_kinds.h"

namespace artcheck {
namespace {

struct NativeBinding {
    ffi_cif cif;
    std::vector<ffi_type*> types;
    std::vector<bool> isRef;
    bool returnsRef = false;
    void* fn = nullptr;
    std::string method;  // for messages
    void* entry = nullptr;
    jmethodID id = nullptr;
    std::string returnType;                    // the descriptor: "Ljava/lang/String;"
    std::string pretty;                        // "java.lang.String k.Misbehave.returnsNewString()"
    std::atomic<jclass> returnClass{nullptr};  // resolved at the first return, a global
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

constexpr size_t kInlineArgs = 16;

// The class a native declared it returns, from the loader of the class
// that declares the native (not initialized); null when it cannot be had.
jclass resolveReturnClass(JNIEnv* env, const NativeBinding& b) {
    static jmethodID forName = gOrig.GetStaticMethodID(
            env, classClass(), "forName",
            "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
    jclass declaring = nullptr;
    jobject loader = nullptr;
    if (forName == nullptr ||
        gJvmti->GetMethodDeclaringClass(b.id, &declaring) != JVMTI_ERROR_NONE ||
        gJvmti->GetClassLoader(declaring, &loader) != JVMTI_ERROR_NONE) {
        if (gOrig.ExceptionCheck(env)) gOrig.ExceptionClear(env);
        return nullptr;
    }
    std::string name =
            b.returnType[0] == 'L' ? b.returnType.substr(1, b.returnType.size() - 2) : b.returnType;
    for (char& c : name) c = c == '/' ? '.' : c;
    jstring jname = gOrig.NewStringUTF(env, name.c_str());
    if (gOrig.ExceptionCheck(env)) gOrig.ExceptionClear(env);
    jobject cls = jname != nullptr ? gOrig.CallStaticObjectMethod(env, classClass(), forName, jname,
                                                                  JNI_FALSE, loader)
                                   : nullptr;
    if (gOrig.ExceptionCheck(env)) gOrig.ExceptionClear(env);
    jclass global = cls != nullptr ? static_cast<jclass>(gOrig.NewGlobalRef(env, cls)) : nullptr;
    gOrig.DeleteLocalRef(env, cls);
    gOrig.DeleteLocalRef(env, jname);
    gOrig.DeleteLocalRef(env, loader);
    gOrig.DeleteLocalRef(env, declaring);
    return global;
}

// What a native returns, as ART's CheckReferenceResult: null or an
// instance of its declared return type. Not checked with an exception
// pending (ART takes the result for null then), nor inside a critical
// region.
void checkReferenceResult(JNIEnv* env, NativeBinding& b, jobject result) {
    if (result == nullptr || b.returnType == "Ljava/lang/Object;" || threadState().critical > 0 ||
        gOrig.ExceptionCheck(env)) {
        return;
    }
    jclass cls = b.returnClass.load(std::memory_order_acquire);
    if (cls == nullptr) {
        jclass resolved = resolveReturnClass(env, b);
        if (resolved == nullptr) return;
        if (b.returnClass.compare_exchange_strong(cls, resolved, std::memory_order_acq_rel)) {
            cls = resolved;
        } else {
            gOrig.DeleteGlobalRef(env, resolved);  // another thread's came first
        }
    }
    if (gOrig.IsInstanceOf(env, result, cls)) return;
    fail(Rule::ReferenceResult, "<JNI End>", "attempt to return an instance of %s from %s",
         prettyTypeOf(env, result).c_str(), b.pretty.c_str());
}

void runNative(ffi_cif*, void* ret, void** args, void* data) {
    NativeBinding* b = static_cast<NativeBinding*>(data);
    ThreadState& t = threadState();
    syncEnv(t, *static_cast<JNIEnv**>(args[0]));
    pushFrame(t.locals, true);
    ++t.activeNatives;
    const char* outerUnchecked = t.uncheckedAfter;
    t.uncheckedAfter = nullptr;
    t.pendingKnown = true;  // a native is entered with none pending
    t.pending = false;

    const size_t n = b->types.size();
    void* inlineArgs[kInlineArgs];
    jobject inlineRefs[kInlineArgs];
    std::vector<void*> heapArgs;
    std::vector<jobject> heapRefs;
    void** argv = inlineArgs;
    jobject* refs = inlineRefs;
    if (n > kInlineArgs) {
        heapArgs.resize(n);
        heapRefs.resize(n);
        argv = heapArgs.data();
        refs = heapRefs.data();
    }
    for (size_t i = 0; i < n; ++i) {
        argv[i] = args[i];
        if (!b->isRef[i]) continue;
        const jobject real = *static_cast<jobject*>(args[i]);
        refs[i] = real != nullptr ? addLocal(t.locals, real, true) : nullptr;
        if (real != nullptr && refs[i] == nullptr) {
            fail(Rule::LocalTable, b->method.c_str(), "local reference table overflow (max=%zu)",
                 kMaxLocals);
        }
        argv[i] = &refs[i];
    }
    ffi_call(&b->cif, FFI_FN(b->fn), ret, argv);
    JNIEnv* env = *static_cast<JNIEnv**>(args[0]);
    if (b->returnsRef) {
        jobject* r = static_cast<jobject*>(ret);
        if (*r != nullptr && isAgentHandle(*r)) *r = resolveLocal(b->method.c_str(), *r);
        checkReferenceResult(env, *b, *r);
    }
    checkMonitorsAtEnd(env, t.activeNatives);
    if (t.critical > 0) {
        fail(Rule::CriticalAtEnd, "<JNI End>",
             "Critical lock held when returning to Java on thread %s", threadName().c_str());
    }

    popFrame(t.locals);
    --t.activeNatives;
    t.uncheckedAfter = outerUnchecked;
    t.pendingKnown = false;
}

// A closure for |fn|, a native with descriptor |sig|; null when none can be
// made.
NativeBinding* bind(const std::string& method, const std::string& pretty, const char* sig,
                    void* fn) {
    std::string params;
    char returnType;
    if (!parseMethodDescriptor(sig, &params, &returnType)) return nullptr;
    NativeBinding* b = new NativeBinding();
    b->fn = fn;
    b->method = method;
    b->pretty = pretty;
    b->returnType = strchr(sig, ')') + 1;
    b->types = {&ffi_type_pointer, &ffi_type_pointer};  // JNIEnv*, jobject or jclass
    b->isRef = {false, true};
    for (char c : params) {
        b->types.push_back(ffiType(c));
        b->isRef.push_back(c == 'L');
    }
    b->returnsRef = returnType == 'L';
    ffi_closure* closure = nullptr;
    if (ffi_prep_cif(&b->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(b->types.size()),
                     ffiType(returnType), b->types.data()) != FFI_OK ||
        (closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &b->entry))) ==
                nullptr ||
        ffi_prep_closure_loc(closure, &b->cif, runNative, b, b->entry) != FFI_OK) {
        fprintf(stderr, "artcheck: no closure for the native %s; it runs unchecked\n",
                method.c_str());
        delete b;
        return nullptr;
    }
    return b;  // kept for the life of the process, as the binding is
}

std::mutex gBindingsMutex;
std::map<std::pair<void*, std::string>, NativeBinding*> gBindings;

}  // namespace

void JNICALL onNativeMethodBind(jvmtiEnv* jvmti, JNIEnv* env, jthread, jmethodID method,
                                void* address, void** newAddress) {
    if (address == nullptr || codeAt(address) != Code::UnderTest) return;
    char* name = nullptr;
    char* sig = nullptr;
    jclass declaring = nullptr;
    if (jvmti->GetMethodName(method, &name, &sig, nullptr) != JVMTI_ERROR_NONE ||
        jvmti->GetMethodDeclaringClass(method, &declaring) != JVMTI_ERROR_NONE) {
        fprintf(stderr, "artcheck: a native method being bound could not be looked up\n");
        return;
    }
    const std::string declaringName = className(declaring);
    const std::string pretty = declaringName + "." + name + sig;
    gOrig.DeleteLocalRef(env, declaring);
    {
        std::lock_guard<std::mutex> lock(gBindingsMutex);
        NativeBinding*& b = gBindings[{address, sig}];
        if (b == nullptr) {
            b = bind(pretty, prettyMethod(declaringName, name, sig), sig, address);
            if (b != nullptr) b->id = method;
        }
        if (b != nullptr) *newAddress = b->entry;
    }
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(name));
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(sig));
}

}  // namespace artcheck
