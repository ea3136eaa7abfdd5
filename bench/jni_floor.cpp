// Benchmark only: the JNI calls a batch costs the library, and nothing else.
//
// Per call: GetArrayLength and the 15 method lookups; per fix: the element,
// the 13 Location getters, the three key strings, the Bundle reads when the
// fix has extras, the four deletes (and the element's, past the 20th fix),
// as libkeltra_diag_jni makes them. No record, no mask, no logging: what
// this costs is the floor the library's own cost is measured against.
#include <jni.h>

namespace {

jclass gLocation = nullptr;
jclass gBundle = nullptr;

const char* const kLocationMethods[][2] = {
        {"getTime", "()J"},
        {"getLatitude", "()D"},
        {"getLongitude", "()D"},
        {"getAltitude", "()D"},
        {"getSpeed", "()F"},
        {"getBearing", "()F"},
        {"getAccuracy", "()F"},
        {"getVerticalAccuracyMeters", "()F"},
        {"getSpeedAccuracyMetersPerSecond", "()F"},
        {"getBearingAccuracyDegrees", "()F"},
        {"getElapsedRealtimeNanos", "()J"},
        {"getElapsedRealtimeUncertaintyNanos", "()D"},
        {"getExtras", "()Landroid/os/Bundle;"},
};

// Keeps the results observable.
volatile double gSink;

}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return JNI_ERR;
    gLocation = static_cast<jclass>(env->NewGlobalRef(env->FindClass("android/location/Location")));
    gBundle = static_cast<jclass>(env->NewGlobalRef(env->FindClass("android/os/Bundle")));
    return JNI_VERSION_1_4;
}

extern "C" JNIEXPORT void JNICALL Java_keltra_bench_JniFloor_floorBatch(JNIEnv* env, jclass,
                                                                        jobjectArray batch) {
    const jsize n = env->GetArrayLength(batch);
    if (n < 1) return;
    jmethodID m[13];
    for (int k = 0; k < 13; ++k) {
        m[k] = env->GetMethodID(gLocation, kLocationMethods[k][0], kLocationMethods[k][1]);
    }
    const jmethodID getInt = env->GetMethodID(gBundle, "getInt", "(Ljava/lang/String;)I");
    const jmethodID getFloat = env->GetMethodID(gBundle, "getFloat", "(Ljava/lang/String;)F");

    double sum = 0;
    for (jsize i = 0; i < n; ++i) {
        jobject loc = env->GetObjectArrayElement(batch, i);
        sum += static_cast<double>(env->CallLongMethod(loc, m[0]));
        for (int k = 1; k <= 3; ++k) sum += env->CallDoubleMethod(loc, m[k]);
        for (int k = 4; k <= 9; ++k) sum += env->CallFloatMethod(loc, m[k]);
        sum += static_cast<double>(env->CallLongMethod(loc, m[10]));
        sum += env->CallDoubleMethod(loc, m[11]);
        jobject extras = env->CallObjectMethod(loc, m[12]);
        jstring quality = env->NewStringUTF("Quality_type");
        jstring conformity = env->NewStringUTF("Conformity_index");
        jstring tech = env->NewStringUTF("Tech_mask");
        if (extras != nullptr) {
            sum += env->CallIntMethod(extras, getInt, quality);
            sum += env->CallFloatMethod(extras, getFloat, conformity);
            sum += env->CallIntMethod(extras, getInt, tech);
        }
        env->DeleteLocalRef(quality);
        env->DeleteLocalRef(conformity);
        env->DeleteLocalRef(tech);
        env->DeleteLocalRef(extras);
        if (i >= 20) env->DeleteLocalRef(loc);
    }
    gSink = sum;
}
