/*
 * Native entry of VeskServiceContext.native_diag_log_flp_batch and the
 * start-up of the diagnostic service client.
 */
#ifndef KELTRA_DIAG_NATIVE_H
#define KELTRA_DIAG_NATIVE_H

#include <jni.h>

#include "platform/keltra_export.h"

// Registered as native_diag_log_flp_batch "([Landroid/location/Location;)V".
// Reserves one record, fills it from |batch| and commits it. |thiz| is
// ignored, so the Java declaration may be static or not.
KELTRA_EXPORT void nativeDiagLogFlpBatch(JNIEnv* env, jobject thiz, jobjectArray batch);

// Starts the diagnostic service client; called once from JNI_OnLoad.
KELTRA_EXPORT void initDiag();

#endif  // KELTRA_DIAG_NATIVE_H
