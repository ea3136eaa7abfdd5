/*
 * Stands in for the VM in unit tests: fakeJniInit builds the JNIEnv and JavaVM tables so that
 * every slot fails the test as unexpected, then puts in the functions the fake supports. Each
 * handle is the address of a FakeRef in |refs|, which leads to a FakeObject, so live, deleted and
 * made-up references can be told apart. Supported calls are recorded in |calls|, and misuse
 * becomes a test failure. fakeJniInit has to run first, and the FakeJni must then stay where it
 * is, as the tables lead back to it.
 */
#include "fake_jni.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <string.h>

#include <utility>

namespace {

// Every slot of JNINativeInterface in table order, generated from jni.h.
constexpr const char* kEnvSlotNames[] = {
#include "jni_function_names.inc"
};
constexpr size_t kEnvSlots = sizeof(kEnvSlotNames) / sizeof(kEnvSlotNames[0]);
// Compares only the number of names with the table's size; their order has to match too, or a trap
// reports the wrong function.
static_assert(sizeof(JNINativeInterface) == kEnvSlots * sizeof(void*),
              "one name per JNINativeInterface slot");

constexpr const char* kVmSlotNames[] = {
        "reserved0",           "reserved1",           "reserved2", "DestroyJavaVM",
        "AttachCurrentThread", "DetachCurrentThread", "GetEnv",    "AttachCurrentThreadAsDaemon",
};
constexpr size_t kVmSlots = sizeof(kVmSlotNames) / sizeof(kVmSlotNames[0]);
static_assert(sizeof(JNIInvokeInterface) == kVmSlots * sizeof(void*),
              "one name per JNIInvokeInterface slot");

constexpr char kLocationClass[] = "android/location/Location";
constexpr char kBundleClass[] = "android/os/Bundle";

// The framework methods the fake knows, with what they return.
enum MethodKind {
    // Stored with each method so that the Call functions can pick a value with a switch instead of
    // comparing names.
    kGetTime,
    kGetLatitude,
    kGetLongitude,
    kGetAltitude,
    kGetSpeed,
    kGetBearing,
    kGetAccuracy,
    kGetVerticalAccuracy,
    kGetSpeedAccuracy,
    kGetBearingAccuracy,
    kGetElapsedRealtimeNanos,
    kGetElapsedRealtimeUncertaintyNanos,
    kGetExtras,
    kBundleGetInt,
    kBundleGetFloat,
};

// The address of an entry serves as its jmethodID, so entries must live as long as the IDs handed
// out; kMethods is static for that reason.
struct FakeMethod {
    const char* className;
    const char* name;
    const char* signature;
    MethodKind kind;
};

const FakeMethod kMethods[] = {
        {kLocationClass, "getTime", "()J", kGetTime},
        {kLocationClass, "getLatitude", "()D", kGetLatitude},
        {kLocationClass, "getLongitude", "()D", kGetLongitude},
        {kLocationClass, "getAltitude", "()D", kGetAltitude},
        {kLocationClass, "getSpeed", "()F", kGetSpeed},
        {kLocationClass, "getBearing", "()F", kGetBearing},
        {kLocationClass, "getAccuracy", "()F", kGetAccuracy},
        {kLocationClass, "getVerticalAccuracyMeters", "()F", kGetVerticalAccuracy},
        {kLocationClass, "getSpeedAccuracyMetersPerSecond", "()F", kGetSpeedAccuracy},
        {kLocationClass, "getBearingAccuracyDegrees", "()F", kGetBearingAccuracy},
        {kLocationClass, "getElapsedRealtimeNanos", "()J", kGetElapsedRealtimeNanos},
        {kLocationClass, "getElapsedRealtimeUncertaintyNanos", "()D",
         kGetElapsedRealtimeUncertaintyNanos},
        {kLocationClass, "getExtras", "()Landroid/os/Bundle;", kGetExtras},
        {kBundleClass, "getInt", "(Ljava/lang/String;)I", kBundleGetInt},
        {kBundleClass, "getFloat", "(Ljava/lang/String;)F", kBundleGetFloat},
};

// Classes a FindClass finds unless the test removes them.
const char* const kKnownClasses[] = {
        kLocationClass,
        kBundleClass,
        "com/tessaron/location/utils/VeskServiceContext",
        "java/lang/String",
};

// The cast holds only for a JNIEnv that is the |env| member of a FakeJni, whose owner fakeJniInit
// has set; fromVm has the same need.
FakeJni* fromEnv(JNIEnv* env) {
    return static_cast<FakeEnv*>(env)->owner;
}
FakeJni* fromVm(JavaVM* vm) {
    return static_cast<FakeVm*>(vm)->owner;
}

// Records a call; any call made here with an exception pending is an error.
void enter(FakeJni* fake, const char* function, const std::string& detail = {}) {
    fake->calls.push_back({function, detail});
    // The hook runs after the call is recorded, so it finds it as the last of |calls|, and before
    // the check below, so an exception it sets counts against this very call.
    if (fake->onCall != nullptr) fake->onCall(fake);
    if (!fake->pendingException.empty()) {
        // The failure is recorded but does not stop the call; the function goes on and returns its
        // usual result.
        ADD_FAILURE() << function << "(" << detail << ") called with " << fake->pendingException
                      << " pending";
    }
}

// Exception and delete functions may be called with an exception pending.
void enterExempt(FakeJni* fake, const char* function, const std::string& detail = {}) {
    fake->calls.push_back({function, detail});
    if (fake->onCall != nullptr) fake->onCall(fake);
}

// One instance per slot, since a function called through the table is not told which slot it was
// called from; N carries that. The trapped call is recorded as well, then fails the test.
template <size_t N>
void* trapEnv(JNIEnv* env) {
    fromEnv(env)->calls.push_back({kEnvSlotNames[N], "trapped"});
    ADD_FAILURE() << "unexpected JNI call: " << kEnvSlotNames[N];
    return nullptr;
}

template <size_t N>
void* trapVm(JavaVM* vm) {
    fromVm(vm)->calls.push_back({kVmSlotNames[N], "trapped"});
    ADD_FAILURE() << "unexpected JNI call: " << kVmSlotNames[N];
    return nullptr;
}

template <typename Table, size_t... I>
void fillEnvTraps(Table* table, std::index_sequence<I...>) {
    // Expands to one trap per index, in table order. The slots have different function types, so
    // they are gathered as plain pointers and copied over the table in one go.
    void* slots[] = {reinterpret_cast<void*>(&trapEnv<I>)...};
    static_assert(sizeof(slots) == sizeof(Table), "every slot filled");
    memcpy(table, slots, sizeof(slots));
}

template <typename Table, size_t... I>
void fillVmTraps(Table* table, std::index_sequence<I...>) {
    void* slots[] = {reinterpret_cast<void*>(&trapVm<I>)...};
    static_assert(sizeof(slots) == sizeof(Table), "every slot filled");
    memcpy(table, slots, sizeof(slots));
}

// Handles are addresses of elements of |refs|, so that container must not move its elements when
// it grows. The same goes for |objects|, whose elements the refs point to.
jobject newRef(FakeJni* fake, FakeObject* object, FakeRefKind kind) {
    fake->refs.push_back(FakeRef{object, kind, true});
    if (kind == FakeRefKind::Local) {
        // Only locals are counted. The peak is never lowered, so a test can see how many were
        // alive at once even after all are deleted.
        ++fake->liveLocalRefs;
        if (fake->liveLocalRefs > fake->peakLocalRefs) fake->peakLocalRefs = fake->liveLocalRefs;
    }
    return reinterpret_cast<jobject>(&fake->refs.back());
}

// Compares addresses and never reads through |handle|, so a made-up pointer gives null instead of
// being followed. Deleted references are found too; callers have to look at |live|.
FakeRef* findRef(FakeJni* fake, jobject handle) {
    for (FakeRef& ref : fake->refs) {
        if (reinterpret_cast<jobject>(&ref) == handle) return &ref;
    }
    return nullptr;
}

// The object behind a handle that must be live and of |kind|; null (and a
// failed test) otherwise.
FakeObject* deref(FakeJni* fake, jobject handle, FakeKind kind, const char* function) {
    if (handle == nullptr) {
        ADD_FAILURE() << function << ": null reference";
        return nullptr;
    }
    FakeRef* ref = findRef(fake, handle);
    // The two cases get different words: a handle never made by this fake is invalid, one whose
    // FakeRef is marked dead is deleted.
    if (ref == nullptr || !ref->live) {
        ADD_FAILURE() << function << ": " << (ref == nullptr ? "invalid" : "deleted")
                      << " reference " << handle;
        return nullptr;
    }
    if (ref->object->kind != kind) {
        ADD_FAILURE() << function << ": reference " << handle << " is of the wrong kind";
        return nullptr;
    }
    return ref->object;
}

// One object per class name, made at its first use, so a local and a global reference to the same
// class lead to the same object. It does not ask whether the class is known; fakeFindClass does
// that first.
FakeObject* classObject(FakeJni* fake, const std::string& name) {
    for (FakeObject& o : fake->objects) {
        if (o.kind == FakeKind::Class && o.text == name) return &o;
    }
    fake->objects.push_back(FakeObject{FakeKind::Class, name, nullptr, {}});
    return &fake->objects.back();
}

bool knownClass(const FakeJni* fake, const std::string& name) {
    // The test's removals come first, so a class in kKnownClasses can be made to go missing.
    if (fake->missingClasses.count(name) != 0) return false;
    for (const char* known : kKnownClasses) {
        if (name == known) return true;
    }
    return false;
}

// --- JNIEnv functions ---

jclass fakeFindClass(JNIEnv* env, const char* name) {
    FakeJni* fake = fromEnv(env);
    enter(fake, "FindClass", name);
    if (!knownClass(fake, name)) {
        // As in a real VM, the failed lookup leaves an exception pending; the next call that goes
        // through enter() then fails the test unless ExceptionClear came before it.
        fake->pendingException = "java/lang/NoClassDefFoundError";
        return nullptr;
    }
    return static_cast<jclass>(newRef(fake, classObject(fake, name), FakeRefKind::Local));
}

jobject fakeNewGlobalRef(JNIEnv* env, jobject obj) {
    FakeJni* fake = fromEnv(env);
    enter(fake, "NewGlobalRef");
    // Null in, null out, with no test failure, unlike a deleted or unknown reference.
    if (obj == nullptr) return nullptr;
    FakeRef* ref = findRef(fake, obj);
    if (ref == nullptr || !ref->live) {
        ADD_FAILURE() << "NewGlobalRef: invalid reference " << obj;
        return nullptr;
    }
    return newRef(fake, ref->object, FakeRefKind::Global);
}

void fakeDeleteLocalRef(JNIEnv* env, jobject obj) {
    FakeJni* fake = fromEnv(env);
    // The detail separates a delete of null from a real one in the recorded calls. Null is then
    // accepted without a failure.
    enterExempt(fake, "DeleteLocalRef", obj == nullptr ? "null" : "");
    if (obj == nullptr) return;
    FakeRef* ref = findRef(fake, obj);
    if (ref == nullptr || !ref->live || ref->kind != FakeRefKind::Local) {
        ADD_FAILURE() << "DeleteLocalRef: not a live local reference " << obj;
        return;
    }
    // The entry is marked, not removed: its address is never given to another reference, so a
    // second delete or a later use is still caught.
    ref->live = false;
    --fake->liveLocalRefs;
}

void fakeExceptionClear(JNIEnv* env) {
    FakeJni* fake = fromEnv(env);
    enterExempt(fake, "ExceptionClear");
    fake->pendingException.clear();
}

jboolean fakeExceptionCheck(JNIEnv* env) {
    FakeJni* fake = fromEnv(env);
    enterExempt(fake, "ExceptionCheck");
    return fake->pendingException.empty() ? JNI_FALSE : JNI_TRUE;
}

jint fakeRegisterNatives(JNIEnv* env, jclass clazz, const JNINativeMethod* methods, jint count) {
    FakeJni* fake = fromEnv(env);
    enter(fake, "RegisterNatives");
    FakeObject* cls = deref(fake, clazz, FakeKind::Class, "RegisterNatives");
    if (cls == nullptr) return JNI_ERR;
    // A negative result set by the test stands for a failed registration and records nothing. Any
    // other value is returned as it is, after the methods are recorded.
    if (fake->registerNativesResult < 0) return fake->registerNativesResult;
    for (jint i = 0; i < count; ++i) {
        fake->registrations.push_back(
                {cls->text, methods[i].name, methods[i].signature, methods[i].fnPtr});
    }
    return fake->registerNativesResult;
}

jsize fakeGetArrayLength(JNIEnv* env, jarray array) {
    FakeJni* fake = fromEnv(env);
    enter(fake, "GetArrayLength");
    FakeObject* a = deref(fake, array, FakeKind::Array, "GetArrayLength");
    // After a bad reference the length is 0, so a caller's loop over the array ends at once.
    return a == nullptr ? 0 : static_cast<jsize>(a->elements.size());
}

jobject fakeGetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index) {
    FakeJni* fake = fromEnv(env);
    enter(fake, "GetObjectArrayElement", std::to_string(index));
    FakeObject* a = deref(fake, array, FakeKind::Array, "GetObjectArrayElement");
    if (a == nullptr) return nullptr;
    // Reading past the end fails the test and also leaves the exception pending, as a VM would, so
    // code that goes on without clearing it fails once more.
    if (index < 0 || static_cast<size_t>(index) >= a->elements.size()) {
        ADD_FAILURE() << "GetObjectArrayElement: index " << index << " out of bounds";
        fake->pendingException = "java/lang/ArrayIndexOutOfBoundsException";
        return nullptr;
    }
    FakeObject* element = a->elements[static_cast<size_t>(index)];
    // A null element makes no reference, so the count of live locals stays the same and there is
    // nothing to delete.
    return element == nullptr ? nullptr : newRef(fake, element, FakeRefKind::Local);
}

jmethodID fakeGetMethodID(JNIEnv* env, jclass clazz, const char* name, const char* sig) {
    FakeJni* fake = fromEnv(env);
    enter(fake, "GetMethodID", std::string(name) + sig);
    FakeObject* cls = deref(fake, clazz, FakeKind::Class, "GetMethodID");
    if (cls == nullptr) return nullptr;
    // Methods are removed by name and signature run together, such as "getTime()J". A removed one
    // skips the table and ends in the same NoSuchMethodError as an unknown one.
    if (fake->missingMethods.count(std::string(name) + sig) == 0) {
        for (const FakeMethod& m : kMethods) {
            // Class, name and signature must all match. There is no inheritance: getInt is found
            // on the Bundle class only.
            if (cls->text == m.className && strcmp(m.name, name) == 0 &&
                strcmp(m.signature, sig) == 0) {
                return reinterpret_cast<jmethodID>(const_cast<FakeMethod*>(&m));
            }
        }
    }
    fake->pendingException = "java/lang/NoSuchMethodError";
    return nullptr;
}

// Checks a Call<Type>Method as CheckJNI does and returns the method called,
// or null after failing the test.
const FakeMethod* checkCall(FakeJni* fake, const char* function, jobject obj, jmethodID id,
                            char returnType) {
    // The ID is read as a FakeMethod after no more than a null check, so it has to come from
    // fakeGetMethodID.
    const FakeMethod* m = reinterpret_cast<const FakeMethod*>(id);
    enter(fake, function, m == nullptr ? "null method" : m->name);
    if (m == nullptr) {
        ADD_FAILURE() << function << ": null method ID";
        return nullptr;
    }
    // The return type starts right after the closing parenthesis: "()J" gives J,
    // "(Ljava/lang/String;)F" gives F, and "()Landroid/os/Bundle;" gives L, which stands for every
    // object type.
    const char* ret = strchr(m->signature, ')') + 1;
    if (*ret != returnType) {
        ADD_FAILURE() << function << " on " << m->name << m->signature
                      << ": return type does not match";
        return nullptr;
    }
    // The receiver must be of the kind the method belongs to, so getInt called on a Location fails
    // in deref. Null is returned then, and callers must not go on to receiverLocation.
    const FakeKind receiverKind =
            strcmp(m->className, kLocationClass) == 0 ? FakeKind::Location : FakeKind::Bundle;
    return deref(fake, obj, receiverKind, function) == nullptr ? nullptr : m;
}

// Has no checks of its own: call it only after checkCall returned a method. It serves Bundles too,
// as a Bundle object points to the location it came from.
const FakeLocation& receiverLocation(FakeJni* fake, jobject obj) {
    return *findRef(fake, obj)->object->location;
}

constexpr char kThrown[] = "java/lang/IllegalStateException";

// True, with an exception pending, when the call just recorded is the one
// |l| throws from.
bool throwsHere(FakeJni* fake, const FakeLocation& l) {
    // Compares with the detail of the last recorded call, so it has to run before another call is
    // recorded. The detail is the method's name, and for a Bundle getter, once the key is added,
    // name and key: "getInt Quality_type".
    if (l.throwsIn.empty() || fake->calls.back().detail != l.throwsIn) return false;
    fake->pendingException = kThrown;
    return true;
}

// Key argument of a Bundle getter.
std::string bundleKey(FakeJni* fake, va_list args, const char* function) {
    // Takes the first variable argument, so it may be called once per call and only for methods
    // that have a key. A bad key has failed the test already and gives an empty string, which
    // matches no known key.
    jobject key = va_arg(args, jobject);
    FakeObject* s = deref(fake, key, FakeKind::String, function);
    return s == nullptr ? std::string() : s->text;
}

jlong fakeCallLongMethodV(JNIEnv* env, jobject obj, jmethodID id, va_list) {
    FakeJni* fake = fromEnv(env);
    const FakeMethod* m = checkCall(fake, "CallLongMethod", obj, id, 'J');
    if (m == nullptr) return 0;
    const FakeLocation& l = receiverLocation(fake, obj);
    if (throwsHere(fake, l)) return 0;
    // Only two methods in the table return a long, so whatever is not getTime is
    // getElapsedRealtimeNanos. A new one needs its own case here.
    return m->kind == kGetTime ? l.time : l.elapsedRealtimeNanos;
}

jdouble fakeCallDoubleMethodV(JNIEnv* env, jobject obj, jmethodID id, va_list) {
    FakeJni* fake = fromEnv(env);
    const FakeMethod* m = checkCall(fake, "CallDoubleMethod", obj, id, 'D');
    if (m == nullptr) return 0;
    const FakeLocation& l = receiverLocation(fake, obj);
    if (throwsHere(fake, l)) return 0;
    switch (m->kind) {
        case kGetLatitude: return l.latitude;
        case kGetLongitude: return l.longitude;
        case kGetAltitude: return l.altitude;
        // Stands for getElapsedRealtimeUncertaintyNanos, the one other method in the table that
        // returns a double.
        default: return l.elapsedRealtimeUncertaintyNanos;
    }
}

jfloat fakeCallFloatMethodV(JNIEnv* env, jobject obj, jmethodID id, va_list args) {
    FakeJni* fake = fromEnv(env);
    const FakeMethod* m = checkCall(fake, "CallFloatMethod", obj, id, 'F');
    if (m == nullptr) return 0;
    const FakeLocation& l = receiverLocation(fake, obj);
    if (throwsHere(fake, l)) return 0;
    switch (m->kind) {
        case kGetSpeed: return l.speed;
        case kGetBearing: return l.bearing;
        case kGetAccuracy: return l.accuracy;
        case kGetVerticalAccuracy: return l.verticalAccuracy;
        case kGetSpeedAccuracy: return l.speedAccuracy;
        case kGetBearingAccuracy: return l.bearingAccuracy;
        // The only float method left is the Bundle's getFloat, which goes on below to read its
        // key.
        default: break;
    }
    const std::string key = bundleKey(fake, args, "CallFloatMethod");
    // With the key added, throwsHere is asked a second time: "getFloat" throws at the check above
    // for any key, "getFloat Conformity_index" only here for that one.
    fake->calls.back().detail += " " + key;
    if (throwsHere(fake, l)) return 0;
    // An unset value and an unknown key both give 0, as a real Bundle does for a key it does not
    // hold.
    return key == "Conformity_index" ? l.extras->conformityIndex.value_or(0.0f) : 0.0f;
}

jint fakeCallIntMethodV(JNIEnv* env, jobject obj, jmethodID id, va_list args) {
    FakeJni* fake = fromEnv(env);
    const FakeMethod* m = checkCall(fake, "CallIntMethod", obj, id, 'I');
    if (m == nullptr) return 0;
    const FakeLocation& l = receiverLocation(fake, obj);
    // The only int method is the Bundle's getInt, and a Bundle is made only for a location that
    // has extras, so the optional holds a value here.
    const FakeExtras& extras = *l.extras;
    const std::string key = bundleKey(fake, args, "CallIntMethod");
    fake->calls.back().detail += " " + key;
    // Asked only after the key is added, so throwsIn needs both parts, such as "getInt Tech_mask";
    // "getInt" alone matches nothing.
    if (throwsHere(fake, l)) return 0;
    if (key == "Quality_type") return extras.qualityType.value_or(0);
    if (key == "Tech_mask") return extras.techMask.value_or(0);
    return 0;
}

jobject fakeCallObjectMethodV(JNIEnv* env, jobject obj, jmethodID id, va_list) {
    FakeJni* fake = fromEnv(env);
    const FakeMethod* m = checkCall(fake, "CallObjectMethod", obj, id, 'L');
    if (m == nullptr) return nullptr;
    const FakeLocation& l = receiverLocation(fake, obj);
    // A location without extras gives null with no exception pending, while a throwing one gives
    // null with one; the caller has to tell them apart.
    if (throwsHere(fake, l) || !l.extras) return nullptr;
    // Each call makes a new Bundle and a new local reference. The Bundle holds no values itself
    // but points to the location, whose extras the getters read.
    fake->objects.push_back(FakeObject{FakeKind::Bundle, {}, &l, {}});
    return newRef(fake, &fake->objects.back(), FakeRefKind::Local);
}

jstring fakeNewStringUTF(JNIEnv* env, const char* utf) {
    FakeJni* fake = fromEnv(env);
    enter(fake, "NewStringUTF", utf);
    // The counter starts from zero and goes up on each call, failed or not: newStringUtfFailsAt of
    // 0 fails the first call, 2 the third.
    if (fake->newStringUtfFailsAt == fake->newStringUtfCalls++) {
        fake->pendingException = "java/lang/OutOfMemoryError";
        return nullptr;
    }
    fake->objects.push_back(FakeObject{FakeKind::String, utf, nullptr, {}});
    return static_cast<jstring>(newRef(fake, &fake->objects.back(), FakeRefKind::Local));
}

// --- JavaVM functions ---

jint fakeGetEnv(JavaVM* vm, void** env, jint version) {
    FakeJni* fake = fromVm(vm);
    char detail[16];
    // Recorded in hex, so JNI_VERSION_1_6 shows as 0x10006. The longest text, eight digits after
    // 0x, fits the buffer.
    snprintf(detail, sizeof(detail), "0x%x", static_cast<unsigned>(version));
    enterExempt(fake, "GetEnv", detail);
    // The test can set any other code to act out a failure; the caller's pointer is then set to
    // null, not left as it was.
    if (fake->getEnvResult != JNI_OK) {
        *env = nullptr;
        return fake->getEnvResult;
    }
    *env = static_cast<JNIEnv*>(&fake->env);
    return JNI_OK;
}

}  // namespace

void fakeJniInit(FakeJni* fake) {
    // The traps go in first, as they fill the whole table and would overwrite the functions set
    // below.
    fillEnvTraps(&fake->functions, std::make_index_sequence<kEnvSlots>());
    fillVmTraps(&fake->invokeFunctions, std::make_index_sequence<kVmSlots>());

    JNINativeInterface& f = fake->functions;
    f.FindClass = fakeFindClass;
    f.NewGlobalRef = fakeNewGlobalRef;
    f.DeleteLocalRef = fakeDeleteLocalRef;
    f.ExceptionClear = fakeExceptionClear;
    f.ExceptionCheck = fakeExceptionCheck;
    f.RegisterNatives = fakeRegisterNatives;
    f.GetArrayLength = fakeGetArrayLength;
    f.GetObjectArrayElement = fakeGetObjectArrayElement;
    f.GetMethodID = fakeGetMethodID;
    // Only the V forms are needed: the variadic C++ methods of JNIEnv, such as CallLongMethod,
    // pass their arguments on to these slots.
    f.CallLongMethodV = fakeCallLongMethodV;
    f.CallDoubleMethodV = fakeCallDoubleMethodV;
    f.CallFloatMethodV = fakeCallFloatMethodV;
    f.CallIntMethodV = fakeCallIntMethodV;
    f.CallObjectMethodV = fakeCallObjectMethodV;
    f.NewStringUTF = fakeNewStringUTF;
    fake->invokeFunctions.GetEnv = fakeGetEnv;

    // From here on the FakeJni points into itself, so a copy would still use the tables and the
    // owner of the first one.
    fake->env.functions = &fake->functions;
    fake->env.owner = fake;
    fake->vm.functions = &fake->invokeFunctions;
    fake->vm.owner = fake;
}

JNIEnv* fakeEnv(FakeJni* fake) {
    return &fake->env;
}

JavaVM* fakeVm(FakeJni* fake) {
    return &fake->vm;
}

// Makes the reference directly: no call is recorded, and missingClasses is not consulted, so it
// works for any name.
jclass fakeGlobalClass(FakeJni* fake, const char* name) {
    return static_cast<jclass>(newRef(fake, classObject(fake, name), FakeRefKind::Global));
}

// Gives an empty string for null, for an unknown or deleted handle, for a local, and for a global
// to something that is not a class. The const_cast serves only to compare addresses.
std::string fakeGlobalClassName(const FakeJni& fake, jobject ref) {
    for (const FakeRef& r : fake.refs) {
        if (reinterpret_cast<jobject>(const_cast<FakeRef*>(&r)) != ref) continue;
        const bool globalClass =
                r.live && r.kind == FakeRefKind::Global && r.object->kind == FakeKind::Class;
        return globalClass ? r.object->text : std::string();
    }
    return {};
}

jobjectArray fakeBatch(FakeJni* fake, const std::vector<FakeLocation>& fixes,
                       const std::set<size_t>& nullIndices) {
    FakeObject array{FakeKind::Array, {}, nullptr, {}};
    for (size_t i = 0; i < fixes.size(); ++i) {
        // A null keeps its place in the array, so the indices of the other fixes do not shift.
        if (nullIndices.count(i) != 0) {
            array.elements.push_back(nullptr);
            continue;
        }
        // The fix is copied, so the caller's vector may go away. The object keeps the copy's
        // address, so |locations| too must not move its elements as it grows.
        fake->locations.push_back(fixes[i]);
        fake->objects.push_back(FakeObject{FakeKind::Location, {}, &fake->locations.back(), {}});
        array.elements.push_back(&fake->objects.back());
    }
    fake->objects.push_back(std::move(array));
    // The batch itself is a local reference, so it counts in liveLocalRefs and in the peak before
    // the code under test has made any.
    return static_cast<jobjectArray>(newRef(fake, &fake->objects.back(), FakeRefKind::Local));
}

std::vector<std::string> fakeCallNames(const FakeJni& fake) {
    std::vector<std::string> names;
    for (const FakeCall& c : fake.calls) names.push_back(c.function);
    return names;
}

// Counts trapped calls as well as supported ones, since both are recorded under the function's
// name.
size_t fakeCallCount(const FakeJni& fake, const std::string& function) {
    size_t count = 0;
    for (const FakeCall& c : fake.calls) count += c.function == function ? 1 : 0;
    return count;
}
