// Failing as ART's CheckJNI does: one line saying what was wrong and in
// which function, the Java stack of the thread, and the abort.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "agent.h"

namespace artcheck {
namespace {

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

}  // namespace

std::string className(jclass cls) {
    char* sig = nullptr;
    if (gJvmti->GetClassSignature(cls, &sig, nullptr) != JVMTI_ERROR_NONE) return "?";
    std::string s = sig;
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(sig));
    if (s.size() > 2 && s.front() == 'L' && s.back() == ';') s = s.substr(1, s.size() - 2);
    for (char& c : s) c = c == '/' ? '.' : c;
    return s;
}

void fail(const char* function, const char* fmt, ...) {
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

}  // namespace artcheck
