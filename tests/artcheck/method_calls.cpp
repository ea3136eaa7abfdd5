#include "method_calls.h"

#include <string.h>

#include <string>
#include <utility>

#include "jni_names.h"
#include "rules.h"

namespace artcheck {

const MethodInfo& methodInfo(JNIEnv* env, const char* name, jmethodID mid) {
    if (mid == nullptr) fail(Rule::MethodID, name, "jmethodID was NULL");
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
        fail(Rule::MethodID, name, "invalid jmethodID %p", static_cast<void*>(mid));
    }
    MethodInfo info;
    info.isStatic = (modifiers & 0x0008) != 0;  // ACC_STATIC
    info.isConstructor = strcmp(methodName, "<init>") == 0;
    parseMethodDescriptor(sig, &info.params, &info.returnType);
    info.declaring = className(declaring);
    // Appends the raw descriptor to the name, so String.length ends in .length()I; this must
    // precede the Deallocate calls, which free both buffers.
    info.pretty = info.declaring + "." + methodName + sig;
    gOrig.DeleteLocalRef(env, declaring);
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(methodName));
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(sig));
    // Returns the map's own entry, since info dies with this call.
    return t.methods.emplace(mid, std::move(info)).first->second;
}

namespace {

void checkReceiver(JNIEnv* env, const char* name, const MethodInfo& m, jobject obj,
                   jclass declaring) {
    // Null has to be caught first, because JNI's IsInstanceOf answers true for a null object and
    // would let it through.
    if (obj == nullptr || isClearedWeak(env, obj))
        fail(Rule::MethodAndSig, name, "null receiver (jobject) calling %s", m.pretty.c_str());
    if (!gOrig.IsInstanceOf(env, obj, declaring)) {
        jclass actualClass = gOrig.GetObjectClass(env, obj);
        const std::string actual = className(actualClass);
        gOrig.DeleteLocalRef(env, actualClass);
        fail(Rule::MethodAndSig, name, "can't call %s on instance of %s", m.pretty.c_str(),
             actual.c_str());
    }
}

// Whether |given| (as the code under test passed it) is known to be an
// instance of |m|'s declaring class. Only the agent's handles are
// remembered: a global's value may come to name another object.
bool receiverKnown(ThreadState& t, jobject given, const MethodInfo& m) {
    if (given == nullptr || !isAgentHandle(given)) return false;
    for (const CheckedReceiver& r : t.receivers) {
        // Compares class names rather than methods, so a handle checked for String.length also
        // counts for another method String declares.
        if (r.handle == given && *r.declaring == m.declaring) return true;
    }
    return false;
}

void rememberReceiver(ThreadState& t, jobject given, const MethodInfo& m) {
    if (given == nullptr || !isAgentHandle(given)) return;
    // Stores the address of the name, not a copy, so m must outlive the entry; once the ring is
    // full the oldest entry is overwritten.
    t.receivers[t.nextReceiver] = CheckedReceiver{given, &m.declaring};
    t.nextReceiver = (t.nextReceiver + 1) % kCheckedReceivers;
}

}  // namespace

void checkInstantiable(const char* name, jclass clazz) {
    constexpr jint kAccInterface = 0x0200;
    constexpr jint kAccAbstract = 0x0400;
    const std::string sig = classDescriptor(clazz);
    jint modifiers = 0;
    if (gJvmti->GetClassModifiers(clazz, &modifiers) != JVMTI_ERROR_NONE) return;
    // A primitive class's descriptor is one letter; an array's starts with
    // '['; interfaces and abstract classes say so in their modifiers.
    const bool instantiable =
            sig.size() > 1 && sig[0] != '[' && (modifiers & (kAccInterface | kAccAbstract)) == 0;
    if (!instantiable) {
        fail(Rule::InstantiableClass, name, "can't make objects of type %s: %p",
             prettyDescriptor(sig).c_str(), static_cast<void*>(clazz));
    }
}

void checkMethodCall(JNIEnv* env, const char* name, CallKind kind, char returnType, jmethodID mid,
                     const MethodInfo& m, jobject given, jobject obj, jclass clazz) {
    ThreadState& t = threadState();
    if (kind == CallKind::Instance && m.returnType == returnType && !m.isStatic &&
        receiverKnown(t, given, m)) {
        return;  // checked before, on this very object
    }
    if (kind == CallKind::Constructor) {
        if (clazz == nullptr) fail(Rule::ArgumentKind, name, "%s received NULL jclass", name);
        checkInstantiable(name, clazz);
        if (!m.isConstructor || m.isStatic) {
            fail(Rule::Constructor, name, "expected a constructor but got %s", m.pretty.c_str());
        }
        return;
    }
    if (m.isStatic != (kind == CallKind::Static)) {
        fail(Rule::MethodAndSig, name, "calling %s method %s with %s",
             m.isStatic ? "static" : "non-static", m.pretty.c_str(), name);
    }
    if (m.returnType != returnType) {
        fail(Rule::MethodAndSig, name, "the return type of %s does not match %s", m.pretty.c_str(),
             name);
    }
    // The declaring class as a local reference, asked each time: HotSpot
    // checks a global one under a lock all threads share.
    jclass declaring = nullptr;
    if (gJvmti->GetMethodDeclaringClass(mid, &declaring) != JVMTI_ERROR_NONE) {
        fail(Rule::MethodID, name, "invalid jmethodID %p", static_cast<void*>(mid));
    }
    if (kind == CallKind::Static || kind == CallKind::Nonvirtual) {
        if (clazz == nullptr) fail(Rule::ArgumentKind, name, "%s received NULL jclass", name);
        if (!gOrig.IsAssignableFrom(env, clazz, declaring)) {
            fail(Rule::MethodAndSig, name, "can't call %s %s with class %s",
                 kind == CallKind::Static ? "static" : "nonvirtual", m.pretty.c_str(),
                 className(clazz).c_str());
        }
    }
    if (kind != CallKind::Static) checkReceiver(env, name, m, obj, declaring);
    gOrig.DeleteLocalRef(env, declaring);
    if (kind == CallKind::Instance) rememberReceiver(t, given, m);
}

namespace {

// One argument of the type |type| from a jvalue or from a va_list, with
// the default argument promotions (int for the narrow types, double for
// float). A jboolean that is neither JNI_TRUE nor JNI_FALSE fails, as ART's
// CheckBoolean does (its jbyte, jchar and jshort range checks are fatal in
// debug builds of ART only).
jvalue oneArgument(const char* name, char type, const jvalue* value, va_list* ap) {
    jvalue v;
    if (type == 'Z') {
        // Tested as a full jint before the cast: a variadic 256 fails here, whereas narrowing
        // first would turn it into 0, a valid JNI_FALSE.
        const jint z = value != nullptr ? value->z : va_arg(*ap, jint);
        if (z != JNI_TRUE && z != JNI_FALSE) {
            fail(Rule::JbooleanValue, name, "unexpected jboolean value: %d", z);
        }
        v.z = static_cast<jboolean>(z);
        return v;
    }
    if (value != nullptr) return *value;
    switch (type) {
        case 'B': v.b = static_cast<jbyte>(va_arg(*ap, jint)); break;
        case 'C': v.c = static_cast<jchar>(va_arg(*ap, jint)); break;
        case 'S': v.s = static_cast<jshort>(va_arg(*ap, jint)); break;
        case 'I': v.i = va_arg(*ap, jint); break;
        case 'J': v.j = va_arg(*ap, jlong); break;
        case 'F': v.f = static_cast<jfloat>(va_arg(*ap, jdouble)); break;
        case 'D': v.d = va_arg(*ap, jdouble); break;
        default: v.l = va_arg(*ap, jobject); break;
    }
    return v;
}

}  // namespace

const jvalue* checkedArguments(JNIEnv* env, const char* name, const MethodInfo& m,
                               const jvalue* values, va_list* ap, CallArguments* out) {
    const size_t n = m.params.size();
    // A method without parameters may come with neither source, as when CallIntMethodA is given a
    // null array for String.length.
    if (values == nullptr && ap == nullptr && n > 0) {
        fail(Rule::MethodAndSig, name, "jvalue* was NULL");
    }
    jvalue* args = out->inlineValues;
    // 16 arguments still fit inline and 17 move to the vector; either way the result points into
    // out, which must outlive its use.
    if (n > CallArguments::kInline) {
        out->heapValues.resize(n);
        args = out->heapValues.data();
    }
    // Each va_arg moves the list on by one argument, so parameters are read strictly in
    // declaration order.
    for (size_t i = 0; i < n; ++i) {
        const char type = m.params[i];
        args[i] = oneArgument(name, type, values != nullptr ? &values[i] : nullptr, ap);
        // Replaces the reference in the copy, leaving the caller's jvalue array as it was passed.
        if (type == 'L') args[i].l = checkedArg(env, name, args[i].l);
    }
    return args;
}

}  // namespace artcheck
