#define LOG_TAG "KELTRA_DIAG_JNI"

/*
 * Batch capture: walks the Location[] handed to the native method, reads each
 * fix and the three vendor values of its extras Bundle, and writes the FLP
 * batch record (version, count, one entry per fix).
 *
 * Nothing is allocated: values go from the JNI calls straight into the
 * record. Method IDs are looked up on every call, never cached across calls.
 */
#include "flp_batch_capture.h"

#include "flp_batch_methods.h"
#include "flp_batch_record.h"
#include "platform/keltra_log.h"

jclass gLocationClass = nullptr;
jclass gBundleClass = nullptr;

namespace {

struct FlpMethods {
    jmethodID location[kLocationMethodCount];
    jmethodID bundle[kBundleMethodCount];
};

// Local references made while reading one fix, besides the element itself.
struct FixLocalRefs {
    jstring keys[kExtrasKeyCount];
    jobject extras;
};

// The values a fix without an extras Bundle gets for the three extras.
constexpr void setNoExtras(FlpFix* fix) {
    fix->qualityType = FLP_NO_EXTRAS_QUALITY_TYPE;
    fix->conformityIndex = FLP_NO_EXTRAS_CONFORMITY_INDEX;
    fix->techMask = FLP_NO_EXTRAS_TECH_MASK;
}

// What a null element, and a fix whose read threw, is recorded as: every
// value 0, no extras, so that no value of it is marked valid.
constexpr FlpFix nullFix() {
    FlpFix fix{};
    setNoExtras(&fix);
    return fix;
}

// Looks up the |count| methods of |specs| on |clazz|, in order, into |ids|.
// Returns the first one missing (its NoSuchMethodError cleared), or null.
const MethodSpec* lookUpMethods(JNIEnv* env, jclass clazz, const MethodSpec* specs, int count,
                                jmethodID* ids) {
    for (int k = 0; k < count; ++k) {
        ids[k] = env->GetMethodID(clazz, specs[k].name, specs[k].signature);
        if (ids[k] == nullptr) {
            env->ExceptionClear();
            return &specs[k];
        }
    }
    return nullptr;
}

// Where the read of a fix threw: the Java method (or NewStringUTF) and, for
// the Bundle reads and the keys, the extras key ("" for a Location getter).
struct ReadFailure {
    const char* call;
    const char* key;
};

// A Location getter, a Bundle read or a key allocation can leave a Java
// exception pending (a throwing getter, a Bundle whose lazily unpacked
// contents are malformed, OutOfMemoryError). CheckJNI aborts the process on
// the next JNI call but the exception and delete functions, so every such
// call is followed by this check before anything else is called. It is on
// every read of every fix, so it is inlined; what follows a throw is not.
[[gnu::noinline, gnu::cold]] bool caught(JNIEnv* env, ReadFailure* failure, const char* call,
                                         const char* key) {
    env->ExceptionClear();
    *failure = ReadFailure{call, key};
    return true;
}
[[gnu::always_inline]] inline bool threw(JNIEnv* env, ReadFailure* failure, const char* call,
                                         const char* key) {
    return env->ExceptionCheck() && caught(env, failure, call, key);
}
[[gnu::always_inline]] inline bool threw(JNIEnv* env, ReadFailure* failure, LocationMethod method) {
    return threw(env, failure, kLocationMethods[method].name, "");
}
[[gnu::always_inline]] inline bool threw(JNIEnv* env, ReadFailure* failure, BundleMethod method,
                                         ExtrasKey key) {
    return threw(env, failure, kBundleMethods[method].name, kExtrasKeys[key]);
}

// Reads one fix into |fix| and the local references it makes into |refs|
// (unset ones stay null). False, with |failure| set and no exception
// pending, when a Java call threw; |fix| is then not to be used.
bool readFix(JNIEnv* env, jobject loc, const FlpMethods& ids, FlpFix* fix, FixLocalRefs* refs,
             ReadFailure* failure) {
    const jmethodID* m = ids.location;
    fix->timestamp = env->CallLongMethod(loc, m[kGetTime]);
    if (threw(env, failure, kGetTime)) return false;
    fix->latitude = env->CallDoubleMethod(loc, m[kGetLatitude]);
    if (threw(env, failure, kGetLatitude)) return false;
    fix->longitude = env->CallDoubleMethod(loc, m[kGetLongitude]);
    if (threw(env, failure, kGetLongitude)) return false;
    fix->altitude = env->CallDoubleMethod(loc, m[kGetAltitude]);
    if (threw(env, failure, kGetAltitude)) return false;
    fix->speed = env->CallFloatMethod(loc, m[kGetSpeed]);
    if (threw(env, failure, kGetSpeed)) return false;
    fix->bearing = env->CallFloatMethod(loc, m[kGetBearing]);
    if (threw(env, failure, kGetBearing)) return false;
    fix->accuracy = env->CallFloatMethod(loc, m[kGetAccuracy]);
    if (threw(env, failure, kGetAccuracy)) return false;
    fix->verticalAccuracy = env->CallFloatMethod(loc, m[kGetVerticalAccuracyMeters]);
    if (threw(env, failure, kGetVerticalAccuracyMeters)) return false;
    fix->speedAccuracy = env->CallFloatMethod(loc, m[kGetSpeedAccuracyMetersPerSecond]);
    if (threw(env, failure, kGetSpeedAccuracyMetersPerSecond)) return false;
    fix->bearingAccuracy = env->CallFloatMethod(loc, m[kGetBearingAccuracyDegrees]);
    if (threw(env, failure, kGetBearingAccuracyDegrees)) return false;
    fix->elapsedRealtimeNanos = env->CallLongMethod(loc, m[kGetElapsedRealtimeNanos]);
    if (threw(env, failure, kGetElapsedRealtimeNanos)) return false;
    fix->elapsedRealtimeUncertaintyNanos =
            env->CallDoubleMethod(loc, m[kGetElapsedRealtimeUncertaintyNanos]);
    if (threw(env, failure, kGetElapsedRealtimeUncertaintyNanos)) return false;
    refs->extras = env->CallObjectMethod(loc, m[kGetExtras]);
    if (threw(env, failure, kGetExtras)) return false;

    // The keys are made for every fix, with or without extras.
    for (int k = 0; k < kExtrasKeyCount; ++k) {
        refs->keys[k] = env->NewStringUTF(kExtrasKeys[k]);
        if (threw(env, failure, "NewStringUTF", kExtrasKeys[k])) return false;
    }

    if (refs->extras == nullptr) {
        setNoExtras(fix);
        return true;
    }
    const jmethodID getInt = ids.bundle[kGetInt];
    const jmethodID getFloat = ids.bundle[kGetFloat];
    fix->qualityType = env->CallIntMethod(refs->extras, getInt, refs->keys[kQualityType]);
    if (threw(env, failure, kGetInt, kQualityType)) return false;
    fix->conformityIndex =
            env->CallFloatMethod(refs->extras, getFloat, refs->keys[kConformityIndex]);
    if (threw(env, failure, kGetFloat, kConformityIndex)) return false;
    fix->techMask = env->CallIntMethod(refs->extras, getInt, refs->keys[kTechMask]);
    if (threw(env, failure, kGetInt, kTechMask)) return false;
    return true;
}

// Keys not made (the read threw before them) are skipped.
void releaseFixRefs(JNIEnv* env, const FixLocalRefs& refs) {
    for (int k = 0; k < kExtrasKeyCount; ++k) {
        if (refs.keys[k] != nullptr) env->DeleteLocalRef(refs.keys[k]);
    }
    env->DeleteLocalRef(refs.extras);  // null when the fix had no extras; JNI ignores it
}

}  // namespace

void populateFlpBatch(JNIEnv* env, jobject /* thiz */, jobjectArray batch, void* record) {
    // A null array is an empty batch: GetArrayLength must not see it.
    const jsize n = batch != nullptr ? env->GetArrayLength(batch) : 0;
    if (record == nullptr || n < 1) {
        KLOG(ANDROID_LOG_ERROR, "Either batch is empty or diag buffer is unavailable, len: %d", n);
        return;
    }

    // GetMethodID on a null class aborts under CheckJNI, and a method missing
    // from an older framework leaves NoSuchMethodError pending. Either way
    // the record stays as the service handed it out.
    if (gLocationClass == nullptr || gBundleClass == nullptr) {
        KLOG(ANDROID_LOG_ERROR, "FLP batch dropped, class not cached: %s",
             gLocationClass == nullptr ? kLocationClassName : kBundleClassName);
        return;
    }
    FlpMethods ids;
    const char* missingClass = kLocationClassName;
    const MethodSpec* missing = lookUpMethods(env, gLocationClass, kLocationMethods,
                                              kLocationMethodCount, ids.location);
    if (missing == nullptr) {
        missingClass = kBundleClassName;
        missing = lookUpMethods(env, gBundleClass, kBundleMethods, kBundleMethodCount, ids.bundle);
    }
    if (missing != nullptr) {
        KLOG(ANDROID_LOG_ERROR, "FLP batch dropped, no method %s.%s%s", missingClass, missing->name,
             missing->signature);
        return;
    }

    // The record holds at most FLP_BATCH_MAX_ENTRIES fixes, and count says
    // how many entries it holds so that no reader walks past its end. Fixes
    // beyond that are still read and logged below.
    uint8_t* out = static_cast<uint8_t*>(record);
    const uint32_t recorded = n < static_cast<jsize>(FLP_BATCH_MAX_ENTRIES)
                                      ? static_cast<uint32_t>(n)
                                      : FLP_BATCH_MAX_ENTRIES;
    storeLe<uint32_t>(out + offsetof(FlpBatchLogRecord, version), FLP_BATCH_VERSION);
    storeLe<uint32_t>(out + offsetof(FlpBatchLogRecord, count), recorded);
    if (recorded < static_cast<uint32_t>(n)) {
        KLOG(ANDROID_LOG_ERROR, "FLP batch of %d fixes exceeds the record, %d fixes not recorded",
             n, n - static_cast<jsize>(recorded));
    }

    for (jsize i = 0; i < n; ++i) {
        const bool inRecord = static_cast<uint32_t>(i) < recorded;
        jobject loc = env->GetObjectArrayElement(batch, i);
        if (loc == nullptr) {
            if (inRecord) encodeFlpBatchEntry(out, static_cast<uint32_t>(i), nullFix());
            KLOG(ANDROID_LOG_ERROR, "FLP batch, null Location at num: %d", i);
            continue;
        }

        FlpFix fix;
        FixLocalRefs refs{};
        ReadFailure failure;
        if (!readFix(env, loc, ids, &fix, &refs, &failure)) {
            releaseFixRefs(env, refs);
            if (inRecord) encodeFlpBatchEntry(out, static_cast<uint32_t>(i), nullFix());
            KLOG(ANDROID_LOG_ERROR, "FLP batch, exception at num: %d in %s(%s)", i, failure.call,
                 failure.key);
            if (!inRecord) env->DeleteLocalRef(loc);
            continue;
        }
        const uint16_t flags = inRecord ? encodeFlpBatchEntry(out, static_cast<uint32_t>(i), fix)
                                        : flpBatchFlags(fix);

        KLOG(ANDROID_LOG_VERBOSE,
             "FLP batch, count: %d num: %d qualityType: %d timestamp: %llu lat: %f long: %f "
             "alt: %f speed: %f bearing: %f accu: %f conformityInd: %f techMask: %x flags: %x",
             n, i, fix.qualityType, static_cast<unsigned long long>(fix.timestamp), fix.latitude,
             fix.longitude, fix.altitude, static_cast<double>(fix.speed),
             static_cast<double>(fix.bearing), static_cast<double>(fix.accuracy),
             static_cast<double>(fix.conformityIndex),
             static_cast<unsigned>(flpStoredTechMask(fix)), static_cast<unsigned>(flags));

        releaseFixRefs(env, refs);
        // Elements of recorded fixes stay alive until the native call returns;
        // those past the record are let go at once, so a long batch does not
        // pile up local references.
        if (!inRecord) env->DeleteLocalRef(loc);
    }
}
