#define LOG_TAG "KELTRA_DIAG_JNI"

/*
 * Library start-up: registers the native method on the host class, fills the
 * class cache and starts the diagnostic service client.
 *
 * Registration is explicit; no symbol follows the Java_ automatic-lookup
 * scheme, so this is the only way the method is bound. Nothing done here is
 * ever undone (there is no JNI_OnUnload).
 */
#include <jni.h>

#include "diag_native.h"
#include "flp_batch_capture.h"
#include "flp_batch_methods.h"
#include "platform/keltra_log.h"

namespace {

constexpr const char kHostClassName[] = "com/tessaron/location/utils/VeskServiceContext";

// Read by the runtime only; lives as long as the process.
const JNINativeMethod gMethods[] = {
        {"native_diag_log_flp_batch", "([Landroid/location/Location;)V",
         reinterpret_cast<void*>(nativeDiagLogFlpBatch)},
};

}  // namespace

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* /* reserved */) {
    KLOG(ANDROID_LOG_INFO, "JNI_OnLoad called");

    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
        KLOG(ANDROID_LOG_ERROR, "JNI_OnLoad -  GetEnv failed");
        return JNI_ERR;
    }

    // The exception a failed lookup leaves pending makes the load fail with
    // it; it is not cleared.
    jclass host = env->FindClass(kHostClassName);
    if (host == nullptr) {
        KLOG(ANDROID_LOG_ERROR, "Native registration failed find %s", kHostClassName);
        return 0;
    }
    if (env->RegisterNatives(host, gMethods, sizeof(gMethods) / sizeof(gMethods[0])) < 0) {
        KLOG(ANDROID_LOG_ERROR, "RegisterNatives failed for VeskServiceContext");
        return 0;
    }

    // Framework classes of the API level we build for; not tested.
    gLocationClass = static_cast<jclass>(env->NewGlobalRef(env->FindClass(kLocationClassName)));
    gBundleClass = static_cast<jclass>(env->NewGlobalRef(env->FindClass(kBundleClassName)));

    initDiag();
    return JNI_VERSION_1_4;
}
