#include "method_calls.h"

#include <string.h>

#include <string>
#include <utility>

#include "jni_names.h"
#include "rules.h"

namespace artcheck {

const MethodInfo& methodInfo(JNIEnv* env, const char* name, jmethodID mid) {
    if (mid == nullptr) fail(name, "jmethodID was NULL");
    ThreadState& t = threadState();
    auto it = t.methods.find(mid);
    if (it != t.methods.end()) return it->second;
    jint modifiers = 0;
    char* methodName = nullptr;
    char* sig = nullptr;
    jclass declaring = nullptr;
    if (gJvmti->GetMethodModifiers(mid, &modifiers) != JVMTI_ERROR_NONE ||
        gJvmti->GetMethodName(mid, &methodName, &sig, nullptr) != JVMTI_ERROR_NONE ||
        gJvmti->GetMethodDeclaringClass(mid, &declaring) != JVMTI_ERROR_NONE) {
        fail(name, "invalid jmethodID %p", static_cast<void*>(mid));
    }
    MethodInfo info;
    info.isStatic = (modifiers & 0x0008) != 0;  // ACC_STATIC
    info.isConstructor = strcmp(methodName, "<init>") == 0;
    parseMethodDescriptor(sig, &info.params, &info.returnType);
    info.declaring = className(declaring);
    info.pretty = info.declaring + "." + methodName + sig;
    gOrig.DeleteLocalRef(env, declaring);
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(methodName));
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(sig));
    return t.methods.emplace(mid, std::move(info)).first->second;
}

namespace {

void checkReceiver(JNIEnv* env, const char* name, const MethodInfo& m, jobject obj,
                   jclass declaring) {
    if (obj == nullptr) fail(name, "null receiver (jobject) calling %s", m.pretty.c_str());
    if (!gOrig.IsInstanceOf(env, obj, declaring)) {
        jclass actualClass = gOrig.GetObjectClass(env, obj);
        const std::string actual = className(actualClass);
        gOrig.DeleteLocalRef(env, actualClass);
        fail(name, "can't call %s on instance of %s", m.pretty.c_str(), actual.c_str());
    }
}

// Whether |given| (as the code under test passed it) is known to be an
// instance of |m|'s declaring class. Only the agent's handles are
// remembered: a global's value may come to name another object.
bool receiverKnown(ThreadState& t, jobject given, const MethodInfo& m) {
    if (given == nullptr || !isAgentHandle(given)) return false;
    for (const CheckedReceiver& r : t.receivers) {
        if (r.handle == given && *r.declaring == m.declaring) return true;
    }
    return false;
}

void rememberReceiver(ThreadState& t, jobject given, const MethodInfo& m) {
    if (given == nullptr || !isAgentHandle(given)) return;
    t.receivers[t.nextReceiver] = CheckedReceiver{given, &m.declaring};
    t.nextReceiver = (t.nextReceiver + 1) % kCheckedReceivers;
}

}  // namespace

void checkMethodCall(JNIEnv* env, const char* name, CallKind kind, char returnType,
                     jmethodID mid, const MethodInfo& m, jobject given, jobject obj,
                     jclass clazz) {
    ThreadState& t = threadState();
    if (kind == CallKind::Instance && m.returnType == returnType && !m.isStatic &&
        receiverKnown(t, given, m)) {
        return;  // checked before, on this very object
    }
    if (kind == CallKind::Constructor) {
        if (clazz == nullptr) fail(name, "jclass was NULL");
        if (!m.isConstructor || m.isStatic) {
            fail(name, "expected a constructor but got %s", m.pretty.c_str());
        }
        return;
    }
    if (m.isStatic != (kind == CallKind::Static)) {
        fail(name, "calling %s method %s with %s", m.isStatic ? "static" : "non-static",
             m.pretty.c_str(), name);
    }
    if (m.returnType != returnType) {
        fail(name, "the return type of %s does not match %s", m.pretty.c_str(), name);
    }
    // The declaring class as a local reference, asked each time: HotSpot
    // checks a global one under a lock all threads share.
    jclass declaring = nullptr;
    if (gJvmti->GetMethodDeclaringClass(mid, &declaring) != JVMTI_ERROR_NONE) {
        fail(name, "invalid jmethodID %p", static_cast<void*>(mid));
    }
    if (kind == CallKind::Static || kind == CallKind::Nonvirtual) {
        if (clazz == nullptr) fail(name, "jclass was NULL");
        if (!gOrig.IsAssignableFrom(env, clazz, declaring)) {
            fail(name, "can't call %s %s with class %s",
                 kind == CallKind::Static ? "static" : "nonvirtual", m.pretty.c_str(),
                 className(clazz).c_str());
        }
    }
    if (kind != CallKind::Static) checkReceiver(env, name, m, obj, declaring);
    gOrig.DeleteLocalRef(env, declaring);
    if (kind == CallKind::Instance) rememberReceiver(t, given, m);
}

const jvalue* checkedArguments(JNIEnv* env, const char* name, const MethodInfo& m,
                               const jvalue* values, va_list* ap, CallArguments* out) {
    const size_t n = m.params.size();
    if (values == nullptr && ap == nullptr && n > 0) fail(name, "jvalue* was NULL");
    jvalue* args = out->inlineValues;
    if (n > CallArguments::kInline) {
        out->heapValues.resize(n);
        args = out->heapValues.data();
    }
    for (size_t i = 0; i < n; ++i) {
        const char type = m.params[i];
        if (values != nullptr) {
            args[i] = values[i];
        } else {
            // The default argument promotions: int for the narrow types,
            // double for float.
            switch (type) {
                case 'Z': args[i].z = static_cast<jboolean>(va_arg(*ap, jint)); break;
                case 'B': args[i].b = static_cast<jbyte>(va_arg(*ap, jint)); break;
                case 'C': args[i].c = static_cast<jchar>(va_arg(*ap, jint)); break;
                case 'S': args[i].s = static_cast<jshort>(va_arg(*ap, jint)); break;
                case 'I': args[i].i = va_arg(*ap, jint); break;
                case 'J': args[i].j = va_arg(*ap, jlong); break;
                case 'F': args[i].f = static_cast<jfloat>(va_arg(*ap, jdouble)); break;
                case 'D': args[i].d = va_arg(*ap, jdouble); break;
                default: args[i].l = va_arg(*ap, jobject); break;
            }
        }
        if (type == 'L') args[i].l = checkedArg(env, name, args[i].l);
    }
    return args;
}

}  // namespace artcheck
