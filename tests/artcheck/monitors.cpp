/*
 * Tracks the monitors a thread holds through JNI as a list of entries, each with the native call
 * depth, the handle passed in and a global reference the entry owns. Entering appends, a matching
 * exit removes, and an entry left when its native call ends is reported.
 */
#include "monitors.h"

#include <stdio.h>

#include <string>

#include "object_kinds.h"

namespace artcheck {
namespace {

// "<0x1b6d3586> (a java.lang.Object)", as ART's ComputeMonitorDescription.
std::string describe(JNIEnv* env, jobject obj) {
    jint hash = 0;
    if (gJvmti->GetObjectHashCode(obj, &hash) != JVMTI_ERROR_NONE) hash = 0;
    char text[64];
    snprintf(text, sizeof(text), "<0x%08x>", static_cast<unsigned>(hash));
    return std::string(text) + " (a " + prettyTypeOf(env, obj) + ")";
}

}  // namespace

void noteMonitorEnter(JNIEnv* env, jobject given, jobject real) {
    ThreadState& t = threadState();
    t.monitors.push_back(HeldMonitor{t.activeNatives, given, gOrig.NewGlobalRef(env, real)});
}

void checkMonitorExit(JNIEnv* env, const char* name, jobject given, jobject real) {
    ThreadState& t = threadState();
    // Newest first, so a monitor entered twice through one handle loses just its latest entry per
    // exit.
    for (size_t i = t.monitors.size(); i-- > 0;) {
        const HeldMonitor& m = t.monitors[i];
        if (m.native == t.activeNatives && m.given == given) {
            gOrig.DeleteGlobalRef(env, m.global);
            t.monitors.erase(t.monitors.begin() + static_cast<long>(i));
            return;
        }
    }
    // No entry matched by depth and handle; the same object held under another handle or depth is
    // reported.
    for (const HeldMonitor& m : t.monitors) {
        if (gOrig.IsSameObject(env, m.global, real)) {
            fail(Rule::MonitorRelease, name, "Unlocking monitor that wasn't locked here: %s",
                 describe(env, m.global).c_str());
        }
    }
}

void checkMonitorsAtEnd(JNIEnv* env, size_t native) {
    ThreadState& t = threadState();
    // An outer call's monitor, entered at depth 1, does not trip the end of a call at depth 2.
    if (t.monitors.empty() || t.monitors.back().native != native) return;
    if (gOrig.ExceptionCheck(env)) gOrig.ExceptionClear(env);  // the description asks the VM
    fail(Rule::MonitorsAtEnd, "<JNI End>", "Still holding a locked object on JNI end: %s",
         describe(env, t.monitors.back().global).c_str());
}

void resetMonitors(JNIEnv* env, ThreadState& t) {
    // Clearing the list drops only the entries, so their global references are deleted first.
    for (const HeldMonitor& m : t.monitors) gOrig.DeleteGlobalRef(env, m.global);
    t.monitors.clear();
}

}  // namespace artcheck
