// The monitors the code under test enters and exits through JNI, as ART's
// JNIEnvExt records them: each belongs to the native call it was entered
// in, is exited there through the reference it was entered with, and is
// not held when that call returns.
#pragma once

#include <jni.h>

#include "agent.h"

namespace artcheck {

// MonitorEnter(given) succeeded; |real| is the VM's reference.
void noteMonitorEnter(JNIEnv* env, jobject given, jobject real);

// MonitorExit(given), before the VM's: a monitor entered through JNI is
// exited with the reference it was entered with, in the same native call.
void checkMonitorExit(JNIEnv* env, const char* name, jobject given, jobject real);

// The native call |native| deep returns: it holds no monitor it entered.
void checkMonitorsAtEnd(JNIEnv* env, size_t native);

// The thread was attached anew: what it held is forgotten.
void resetMonitors(JNIEnv* env, ThreadState& t);

}  // namespace artcheck
