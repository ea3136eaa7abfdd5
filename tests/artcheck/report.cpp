// Failing as ART's CheckJNI does: one line saying what was wrong and in
// which function, the rule broken (art_rules.def), the Java stack of the
// thread, and the abort.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "agent.h"

namespace artcheck {
namespace {

// The null thread means the calling one. At most 64 frames are taken, starting from the innermost,
// so the outer end of a deeper stack is not printed.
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

// Empty when JVMTI gives no signature, which className turns into "?".
std::string classDescriptor(jclass cls) {
    char* sig = nullptr;
    if (gJvmti->GetClassSignature(cls, &sig, nullptr) != JVMTI_ERROR_NONE) return "";
    std::string s = sig;
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(sig));
    return s;
}

std::string className(jclass cls) {
    std::string s = classDescriptor(cls);
    if (s.empty()) return "?";
    // Only a plain class loses its wrapping: "Ljava/lang/String;" becomes "java.lang.String",
    // while "[I" stays as it is and "[Ljava/lang/String;" becomes "[Ljava.lang.String;".
    if (s.size() > 2 && s.front() == 'L' && s.back() == ';') s = s.substr(1, s.size() - 2);
    for (char& c : s) c = c == '/' ? '.' : c;
    return s;
}

std::string threadName() {
    jvmtiThreadInfo info{};
    const bool named = gJvmti->GetThreadInfo(nullptr, &info) == JVMTI_ERROR_NONE;
    char text[160];
    // The text is cut at 159 characters, so a very long thread name loses its end and the closing
    // quote and bracket. JVMTI's copy of the name is released only after this has read it.
    snprintf(text, sizeof(text), "Thread[tid=%ld,\"%s\"]", static_cast<long>(syscall(SYS_gettid)),
             named && info.name != nullptr ? info.name : "?");
    if (named && info.name != nullptr)
        gJvmti->Deallocate(reinterpret_cast<unsigned char*>(info.name));
    return text;
}

// Does not return. The caller's message is formatted first, cut at 511 characters, and printed
// with its rule before the stack is walked, so it is already written if JVMTI yields no stack.
void fail(Rule rule, const char* function, const char* fmt, ...) {
    char what[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(what, sizeof(what), fmt, ap);
    va_end(ap);
    const RuleRow& row = ruleRow(rule);
    fprintf(stderr, "JNI DETECTED ERROR IN APPLICATION: %s, in %s\n", what, function);
    fprintf(stderr, "    rule %s (%s): %s\n", row.name, row.source, row.what);
    printJavaStack();
    // abort need not flush stdio buffers, so the report is pushed out beforehand.
    fflush(stderr);
    abort();
}

}  // namespace artcheck
