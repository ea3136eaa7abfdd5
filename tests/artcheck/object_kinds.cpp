/*
 * Decides whether objects passed to JNI calls are of the kind a function expects, and reports a
 * failure when they are not. checkKind and arrayComponent look first in a small cache in the
 * thread's state and, on a miss, ask the VM and store the answer; the reflection and throwable
 * class checks do without the cache. The cache is keyed by the handle the caller gave, while the
 * VM is only ever asked with its own reference. initKinds must run before any check that compares
 * against the classes it sets.
 */
#include "object_kinds.h"

#include <stdio.h>
#include <unistd.h>

#include "agent.h"
#include "jni_names.h"
#include "rules.h"

namespace artcheck {
namespace {

// Global references, since a local one would not outlive the call that made it or work on other
// threads. Null until initKinds.
jclass gClass = nullptr;
jclass gString = nullptr;
jclass gThrowable = nullptr;

// One bit per kind, so that one byte can carry several answers about the same object. Kind::Object
// has no bit, as there is nothing to ask.
enum Fact : uint8_t { kIsClass = 1, kIsString = 2, kIsThrowable = 4, kIsArray = 8 };

uint8_t factOf(Kind kind) {
    switch (kind) {
        case Kind::Class: return kIsClass;
        case Kind::String: return kIsString;
        case Kind::Throwable: return kIsThrowable;
        case Kind::Array: return kIsArray;
        case Kind::Object: break;
    }
    return 0;
}

KnownObject* findKnown(ThreadState& t, jobject given) {
    if (!isAgentHandle(given)) return nullptr;  // a global's value may come to name another object
    for (KnownObject& k : t.known) {
        if (k.handle == given) return &k;
    }
    return nullptr;
}

KnownObject* rememberKnown(ThreadState& t, jobject given) {
    if (!isAgentHandle(given)) return nullptr;
    if (KnownObject* k = findKnown(t, given)) return k;
    // The slots are reused in turn, so a returned pointer is good only until its slot comes round
    // again.
    KnownObject& k = t.known[t.nextKnown];
    t.nextKnown = (t.nextKnown + 1) % kKnownObjects;
    // Cleared whole, or the new handle would inherit the facts of the one it replaces.
    k = KnownObject{};
    k.handle = given;
    return &k;
}

// The class signature of |real|'s class: "Ljava/lang/String;", "[I".
std::string signatureOf(JNIEnv* env, jobject real) {
    jclass cls = gOrig.GetObjectClass(env, real);
    char* sig = nullptr;
    // Stays "?" when the signature cannot be had; askKind then finds it too short for an array.
    std::string s = "?";
    if (cls != nullptr && gJvmti->GetClassSignature(cls, &sig, nullptr) == JVMTI_ERROR_NONE) {
        s = sig;
        gJvmti->Deallocate(reinterpret_cast<unsigned char*>(sig));
    }
    gOrig.DeleteLocalRef(env, cls);
    return s;
}

// Asks the VM whether |real| is of |kind|; an array's component in
// |component|.
bool askKind(JNIEnv* env, Kind kind, jobject real, char* component) {
    switch (kind) {
        case Kind::Class: return gOrig.IsInstanceOf(env, real, gClass);
        case Kind::String: return gOrig.IsInstanceOf(env, real, gString);
        case Kind::Throwable: return gOrig.IsInstanceOf(env, real, gThrowable);
        case Kind::Array: {
            const std::string sig = signatureOf(env, real);
            // "[I" gives I, while "[[I" and "[Ljava/lang/String;" both give L, as their elements
            // are references.
            if (sig.size() < 2 || sig[0] != '[') return false;
            *component = sig[1] == '[' ? 'L' : sig[1];
            return true;
        }
        case Kind::Object: break;
    }
    return true;
}

[[noreturn]] void failKind(JNIEnv* env, const char* name, Kind kind, jobject real) {
    const std::string type = prettyTypeOf(env, real);
    if (kind == Kind::Array) {
        fail(Rule::ArrayArgument, name, "jarray argument has non-array type: %s", type.c_str());
    }
    fail(Rule::ArgumentKind, name, "%s has wrong type: %s", kindName(kind), type.c_str());
}

jclass globalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    jclass global = local != nullptr ? static_cast<jclass>(env->NewGlobalRef(local)) : nullptr;
    if (global == nullptr) {
        fprintf(stderr, "artcheck: FindClass(%s) or NewGlobalRef failed at VM start\n", name);
        // _exit does not flush stdio buffers, so the message is flushed first.
        fflush(stderr);
        _exit(1);
    }
    env->DeleteLocalRef(local);
    return global;
}

}  // namespace

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Class: return "jclass";
        case Kind::String: return "jstring";
        case Kind::Throwable: return "jthrowable";
        case Kind::Array: return "jarray";
        case Kind::Object: break;
    }
    return "jobject";
}

void initKinds(JNIEnv* env) {
    gClass = globalClass(env, "java/lang/Class");
    gString = globalClass(env, "java/lang/String");
    gThrowable = globalClass(env, "java/lang/Throwable");
}

jclass classClass() {
    return gClass;
}

bool isStringClass(JNIEnv* env, jclass clazz) {
    return clazz != nullptr && gOrig.IsSameObject(env, clazz, gString);
}

void failNull(const char* name, Kind kind) {
    if (kind == Kind::Array) fail(Rule::ArrayArgument, name, "jarray was NULL");
    fail(Rule::ArgumentKind, name, "%s received NULL %s", name, kindName(kind));
}

// A known bit says the question was asked, the same bit in holds that the answer was yes. A string
// checked as String has 2 in both; checked next as Array, known becomes 10 while holds stays 2. In
// a critical region an uncached kind passes and nothing is stored, so a later call can still ask.
void checkKind(JNIEnv* env, const char* name, Kind kind, jobject given, jobject real) {
    ThreadState& t = threadState();
    const uint8_t fact = factOf(kind);
    if (const KnownObject* k = findKnown(t, given); k != nullptr && (k->known & fact) != 0) {
        if ((k->holds & fact) != 0) return;
        failKind(env, name, kind, real);
    }
    if (t.critical > 0) return;  // the VM is not asked inside a critical region
    char component = 0;
    const bool holds = askKind(env, kind, real, &component);
    if (KnownObject* k = rememberKnown(t, given)) {
        k->known |= fact;
        if (holds) k->holds |= fact;
        // Kept so that arrayComponent can answer without the VM, even inside a critical region.
        if (component != 0) k->component = component;
    }
    if (!holds) failKind(env, name, kind, real);
}

// Returns 0 when the component is unknown: not an array, or not cached inside a critical region.
// Callers must allow for it.
char arrayComponent(JNIEnv* env, jobject given, jobject real) {
    ThreadState& t = threadState();
    if (const KnownObject* k = findKnown(t, given); k != nullptr && k->component != 0) {
        return k->component;
    }
    if (t.critical > 0) return 0;
    char component = 0;
    askKind(env, Kind::Array, real, &component);
    if (KnownObject* k = rememberKnown(t, given); k != nullptr && component != 0) {
        k->known |= kIsArray;
        k->holds |= kIsArray;
        k->component = component;
    }
    return component;
}

std::string prettyTypeOf(JNIEnv* env, jobject real) {
    return prettyDescriptor(signatureOf(env, real));
}

void checkReflectedMember(JNIEnv* env, const char* name, jobject real, bool field) {
    // Comes first because the type lookup below needs a live object; a cleared weak reference
    // counts as null.
    if (real == nullptr || isClearedWeak(env, real)) {
        fail(Rule::ReflectedMember, name,
             field ? "expected non-null java.lang.reflect.Field" : "expected non-null method");
    }
    const std::string type = prettyTypeOf(env, real);
    if (field) {
        // Comparing exact names is enough, since the reflection classes are final and have no
        // subclasses.
        if (type != "java.lang.reflect.Field") {
            fail(Rule::ReflectedMember, name,
                 "expected java.lang.reflect.Field but got object of type %s: %p", type.c_str(),
                 static_cast<void*>(real));
        }
    } else if (type != "java.lang.reflect.Method" && type != "java.lang.reflect.Constructor") {
        fail(Rule::ReflectedMember, name,
             "expected java.lang.reflect.Method or java.lang.reflect.Constructor but got object "
             "of type %s: %p",
             type.c_str(), static_cast<void*>(real));
    }
}

void checkThrowableClass(JNIEnv* env, const char* name, jclass real) {
    // Here the argument is itself the class, so the test is assignability to Throwable, not
    // IsInstanceOf as in askKind.
    if (threadState().critical > 0 || gOrig.IsAssignableFrom(env, real, gThrowable)) return;
    fail(Rule::ArgumentKind, name,
         "expected java.lang.Throwable class but got object of type %s: %p",
         prettyDescriptor(classDescriptor(real)).c_str(), static_cast<void*>(real));
}

}  // namespace artcheck
