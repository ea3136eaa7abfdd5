/*
 * The Java side of a batch as the library reads it: the framework classes,
 * their accessors (API level 33) in the order each fix reads them, and the
 * vendor keys of the extras Bundle.
 *
 * The benchmark's JNI floor reads through the same tables, so that it makes
 * exactly the library's calls.
 */
#ifndef KELTRA_FLP_BATCH_METHODS_H
#define KELTRA_FLP_BATCH_METHODS_H

struct MethodSpec {
    const char* name;
    const char* signature;
};

// android.location.Location accessors (API level 33), in the order each fix
// reads them.
enum LocationMethod {
    kGetTime,
    kGetLatitude,
    kGetLongitude,
    kGetAltitude,
    kGetSpeed,
    kGetBearing,
    kGetAccuracy,
    kGetVerticalAccuracyMeters,
    kGetSpeedAccuracyMetersPerSecond,
    kGetBearingAccuracyDegrees,
    kGetElapsedRealtimeNanos,
    kGetElapsedRealtimeUncertaintyNanos,
    kGetExtras,
    kLocationMethodCount
};

constexpr MethodSpec kLocationMethods[kLocationMethodCount] = {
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

// android.os.Bundle accessors used for the extras.
enum BundleMethod { kGetInt, kGetFloat, kBundleMethodCount };

constexpr MethodSpec kBundleMethods[kBundleMethodCount] = {
        {"getInt", "(Ljava/lang/String;)I"},
        {"getFloat", "(Ljava/lang/String;)F"},
};

// Vendor keys of the extras Bundle, in the order they are created and read.
enum ExtrasKey { kQualityType, kConformityIndex, kTechMask, kExtrasKeyCount };

constexpr const char* kExtrasKeys[kExtrasKeyCount] = {
        "Quality_type",
        "Conformity_index",
        "Tech_mask",
};

constexpr char kLocationClassName[] = "android/location/Location";
constexpr char kBundleClassName[] = "android/os/Bundle";

#endif  // KELTRA_FLP_BATCH_METHODS_H
