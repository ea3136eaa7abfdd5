#define LOG_TAG "KELTRA_DIAG_JNI"

/*
 * The two functions that talk to the diagnostic log service: one record per
 * native call (reserved, filled, submitted, in that order) and the client's
 * start-up at load. No lock is held: each call has its own buffer and env.
 */
#include "diag_native.h"

#include "flp_batch_capture.h"
#include "flp_batch_record.h"
#include "platform/keltra_log.h"
#include "platform/osmet_system.h"

void nativeDiagLogFlpBatch(JNIEnv* env, jobject thiz, jobjectArray batch) {
    void* record = Osmet_Reserve(FLP_BATCH_DIAG_ID, FLP_BATCH_RECORD_SIZE);
    if (record == nullptr) {
        KLOG(ANDROID_LOG_ERROR, "Osmet_Reserve failed, diagId: %x", FLP_BATCH_DIAG_ID);
        return;
    }
    populateFlpBatch(env, thiz, batch, record);
    // Committed whatever populateFlpBatch found, an empty batch included.
    Osmet_Submit(record);
}

void initDiag() {
    if (!Osmet_Init(nullptr)) {
        KLOG(ANDROID_LOG_ERROR, "initDiag() failed on Osmet_Init()");
    }
}
