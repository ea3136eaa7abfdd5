// Benchmark only: what a batch costs the library in JNI calls and service
// calls, and nothing else.
//
// Per call: the record reserved from the diagnostic service, GetArrayLength
// and the 15 method lookups; per fix: the element, the 13 Location getters,
// the three key strings, the Bundle reads when the fix has extras, each of
// them followed by ExceptionCheck, then the four deletes (and the element's,
// past the 20th fix); the record submitted. These are the library's calls,
// read through its own method tables. No entry is encoded and nothing is
// logged: what this costs is the floor the library's own cost is measured
// against. floorBatchUnchecked makes the same calls without the checks, so
// that the checks' own cost shows.
#include <jni.h>
#include <stdlib.h>

#include <initializer_list>

#include "flp_batch_methods.h"
#include "flp_batch_record.h"
#include "platform/osmet_system.h"

namespace {

jclass gLocation = nullptr;
jclass gBundle = nullptr;

// Keeps the results observable.
volatile double gSink;

template <bool kChecked>
inline void check(JNIEnv* env) {
    if (kChecked && env->ExceptionCheck()) env->ExceptionClear();
}

template <bool kChecked>
void floorBatch(JNIEnv* env, jobjectArray batch) {
    void* record = Osmet_Reserve(FLP_BATCH_DIAG_ID, FLP_BATCH_RECORD_SIZE);
    const jsize n = batch != nullptr ? env->GetArrayLength(batch) : 0;
    if (record == nullptr || n < 1) {
        if (record != nullptr) Osmet_Submit(record);
        return;
    }
    jmethodID m[kLocationMethodCount];
    for (int k = 0; k < kLocationMethodCount; ++k) {
        m[k] = env->GetMethodID(gLocation, kLocationMethods[k].name, kLocationMethods[k].signature);
    }
    jmethodID b[kBundleMethodCount];
    for (int k = 0; k < kBundleMethodCount; ++k) {
        b[k] = env->GetMethodID(gBundle, kBundleMethods[k].name, kBundleMethods[k].signature);
    }

    double sum = 0;
    for (jsize i = 0; i < n; ++i) {
        jobject loc = env->GetObjectArrayElement(batch, i);
        sum += static_cast<double>(env->CallLongMethod(loc, m[kGetTime]));
        check<kChecked>(env);
        for (int k : {kGetLatitude, kGetLongitude, kGetAltitude}) {
            sum += env->CallDoubleMethod(loc, m[k]);
            check<kChecked>(env);
        }
        for (int k : {kGetSpeed, kGetBearing, kGetAccuracy, kGetVerticalAccuracyMeters,
                      kGetSpeedAccuracyMetersPerSecond, kGetBearingAccuracyDegrees}) {
            sum += env->CallFloatMethod(loc, m[k]);
            check<kChecked>(env);
        }
        sum += static_cast<double>(env->CallLongMethod(loc, m[kGetElapsedRealtimeNanos]));
        check<kChecked>(env);
        sum += env->CallDoubleMethod(loc, m[kGetElapsedRealtimeUncertaintyNanos]);
        check<kChecked>(env);
        jobject extras = env->CallObjectMethod(loc, m[kGetExtras]);
        check<kChecked>(env);
        jstring keys[kExtrasKeyCount];
        for (int k = 0; k < kExtrasKeyCount; ++k) {
            keys[k] = env->NewStringUTF(kExtrasKeys[k]);
            check<kChecked>(env);
        }
        if (extras != nullptr) {
            sum += env->CallIntMethod(extras, b[kGetInt], keys[kQualityType]);
            check<kChecked>(env);
            sum += env->CallFloatMethod(extras, b[kGetFloat], keys[kConformityIndex]);
            check<kChecked>(env);
            sum += env->CallIntMethod(extras, b[kGetInt], keys[kTechMask]);
            check<kChecked>(env);
        }
        for (jstring key : keys) env->DeleteLocalRef(key);
        env->DeleteLocalRef(extras);
        if (i >= static_cast<jsize>(FLP_BATCH_MAX_ENTRIES)) env->DeleteLocalRef(loc);
    }
    gSink = sum;
    Osmet_Submit(record);
}

}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return JNI_ERR;
    gLocation = static_cast<jclass>(env->NewGlobalRef(env->FindClass(kLocationClassName)));
    gBundle = static_cast<jclass>(env->NewGlobalRef(env->FindClass(kBundleClassName)));
    return JNI_VERSION_1_4;
}

extern "C" JNIEXPORT void JNICALL Java_keltra_bench_JniFloor_floorBatch(JNIEnv* env, jclass,
                                                                        jobjectArray batch) {
    floorBatch<true>(env, batch);
}

extern "C" JNIEXPORT void JNICALL
Java_keltra_bench_JniFloor_floorBatchUnchecked(JNIEnv* env, jclass, jobjectArray batch) {
    floorBatch<false>(env, batch);
}

// The stand-in service's record file for the rounds that follow
// (BatchBench's record-file table): null, none. Called only between
// rounds, while no other thread of the benchmark submits.
extern "C" JNIEXPORT void JNICALL Java_keltra_bench_JniFloor_setRecordFile(JNIEnv* env, jclass,
                                                                           jstring path) {
    if (path == nullptr) {
        unsetenv("OSMET_RECORD_FILE");
        return;
    }
    const char* p = env->GetStringUTFChars(path, nullptr);
    if (p == nullptr) return;  // OutOfMemoryError pending
    setenv("OSMET_RECORD_FILE", p, 1);
    env->ReleaseStringUTFChars(path, p);
}
