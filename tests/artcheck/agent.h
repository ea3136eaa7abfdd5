// What the agent's parts share: the VM, the options, each thread's state,
// where a call comes from, and failing as ART does.
#pragma once

#include <jni.h>
#include <jvmti.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "art_rules.h"
#include "local_refs.h"

namespace artcheck {

extern jvmtiEnv* gJvmti;
extern JavaVM* gVm;
// The VM's functions, called for the real work and for the agent's own
// questions (never checked).
extern JNINativeInterface_ gOrig;
// "strict": the project's rules on top of ART's (see the README).
extern bool gStrict;

// ART's long-standing local reference table size, a cap in strict mode.
constexpr size_t kStrictLocalCapacity = 512;

struct MethodInfo {
    bool isStatic = false;
    bool isConstructor = false;
    char returnType = 'V';  // 'L' for any reference
    std::string params;     // one letter each, 'L' for any reference
    std::string pretty;     // java.lang.String.length()I
    std::string declaring;  // java.lang.String
};

// A receiver found to be an instance of a class, by the agent's handle: a
// handle names one object for as long as it is live, and a new one (a new
// serial) for any other.
struct CheckedReceiver {
    jobject handle = nullptr;
    const std::string* declaring = nullptr;
};
constexpr size_t kCheckedReceivers = 16;

// What the agent found an object to be (object_kinds.cpp), by the agent's
// handle, as for receivers.
struct KnownObject {
    jobject handle = nullptr;
    uint8_t known = 0;   // the facts asked (Fact bits)
    uint8_t holds = 0;   // those that hold
    char component = 0;  // an array's component: 'I', ..., 'L' for references
};
constexpr size_t kKnownObjects = 8;

// A pointer GetPrimitiveArrayCritical returned, not yet released.
struct CriticalElements {
    jobject given = nullptr;  // the array as the code under test passed it
    void* elements = nullptr;
};

// A monitor the code under test entered through MonitorEnter, in the
// native call |native| deep (0: outside any native call).
struct HeldMonitor {
    size_t native = 0;
    jobject given = nullptr;   // the reference as passed, which MonitorExit must pass
    jobject global = nullptr;  // the agent's own global reference to the object
};

struct ThreadState {
    ThreadState();
    ~ThreadState();
    JNIEnv* env = nullptr;  // the env of this thread's attachment, once seen
    LocalRefs locals;
    const char* uncheckedAfter = nullptr;  // strict: a call that may have thrown, not checked
    // Whether an exception is pending, as far as the agent has seen: asking
    // the VM on every call is what -Xcheck:jni makes dear.
    bool pendingKnown = false;
    bool pending = false;
    size_t activeNatives = 0;  // native methods of the code under test running
    std::unordered_map<jmethodID, MethodInfo> methods;
    // References of the VM's (globals) found valid: asking again would take
    // HotSpot's lock on its global handles. One deleted since is caught by
    // the deleted set, asked first.
    std::unordered_set<jobject> validVmRefs;
    CheckedReceiver receivers[kCheckedReceivers];
    size_t nextReceiver = 0;
    KnownObject known[kKnownObjects];
    size_t nextKnown = 0;
    // Critical regions (Get...Critical not yet released): while one is
    // open the agent calls nothing of the VM's, as HotSpot warns of any
    // call there but the critical ones.
    unsigned critical = 0;
    std::vector<CriticalElements> criticalElements;
    std::vector<HeldMonitor> monitors;
};
ThreadState& threadState();

// |env| arrived on this thread: when it is this thread's env but not the
// one seen last, the thread was attached anew and nothing of before is
// live. Returns the thread's own env (null when it is not attached).
JNIEnv* syncEnv(ThreadState& t, JNIEnv* env);
// The thread |env| belongs to, as threadName() named it on that thread.
void noteEnvOwner(JNIEnv* env);
std::string envOwner(JNIEnv* env);

enum class Code { Other, UnderTest, Ffi };
// Which code |pc| lies in: a library named in the options, libffi (the
// closures that run the natives of those libraries), or other.
Code codeAt(const void* pc);
void addLibrary(const std::string& fileName);

// The VM's reference behind a handle of the agent's, or a failure that
// says what the handle is.
jobject resolveLocal(const char* function, jobject handle, const char* what = "jobject");

std::string className(jclass cls);
// The class's descriptor as the VM has it: "Ljava/lang/String;", "[I".
std::string classDescriptor(jclass cls);

// "Thread[tid=N,"name"]", as ART names the thread in its messages.
std::string threadName();

// The natives of the libraries under test run through closures of the
// agent's (natives.cpp): each opens a frame of local references.
void JNICALL onNativeMethodBind(jvmtiEnv* jvmti, JNIEnv* env, jthread thread, jmethodID method,
                                void* address, void** newAddress);

}  // namespace artcheck
