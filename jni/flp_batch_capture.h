/*
 * Batch capture: reads a Java array of android.location.Location through JNI
 * and writes the FLP batch record.
 */
#ifndef KELTRA_FLP_BATCH_CAPTURE_H
#define KELTRA_FLP_BATCH_CAPTURE_H

#include <jni.h>

#include "platform/keltra_export.h"

// Class cache: global references to android/location/Location and
// android/os/Bundle. Filled once by JNI_OnLoad, read-only afterwards, never
// deleted.
extern jclass gLocationClass;
extern jclass gBundleClass;

// Fills |record| (FLP_BATCH_RECORD_SIZE bytes, laid out as FlpBatchLogRecord)
// from |batch| and logs one verbose line per fix. |thiz| is ignored.
KELTRA_EXPORT void populateFlpBatch(JNIEnv* env, jobject thiz, jobjectArray batch, void* record);

#endif  // KELTRA_FLP_BATCH_CAPTURE_H
