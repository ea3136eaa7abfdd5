// Test only: the calls of the cases the table of every function gives
// (table_cases.h), for keltra.artcheck.TableCases. One call of a row,
// correct but for what its case breaks, or every row's correct call. The
// arguments are made from the row's letters and the slot's C++ types, so
// a new row is called as the others are.
#include "table_cases.h"

#include <jni.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <type_traits>
#include <utility>

#include "misbehave.h"

namespace {

using namespace artcheck;
using tablecases::Break;

// The platform's va_list as a V function takes it (decayed), named by a
// slot's parameter, as a va_list written as a template argument loses its
// attributes.
template <typename F>
struct LastOfFour;
// This matches a function pointer of exactly four parameters and keeps the last. CallVoidMethodV
// takes the env, an object, a method ID and the va_list, so A3 is the va_list.
template <typename R, typename A0, typename A1, typename A2, typename A3>
struct LastOfFour<R(JNICALL*)(A0, A1, A2, A3)> {
    using type = A3;
};
using VaList = LastOfFour<decltype(JNINativeInterface_::CallVoidMethodV)>::type;

// The fixture's types, in the order of its methods and fields
// (TableCases.Fixture).
constexpr const char* kTypeWords[] = {"Boolean", "Byte",  "Char",   "Short",  "Int",
                                      "Long",    "Float", "Double", "Object", "Void"};
// These share one index with kTypeWords and kDescriptors, so the three must change together. Index
// 4 is "Int", 'i' and "I".
constexpr const char* kTypeLetters = "zbcsijfdlv";
constexpr const char* kDescriptors[] = {
        "Z", "B", "C", "S", "I", "J", "F", "D", "Ljava/lang/Object;", "V"};
// The index of int in the three arrays, and the type used wherever a function's name gives none.
constexpr size_t kInt = 4;

// The first type word found anywhere in the name decides: "CallStaticLongMethodV" holds "Long" and
// gives 5, and a name with no type word gives kInt.
size_t typeOf(const std::string& name) {
    for (size_t i = 0; i < 10; ++i) {
        if (name.find(kTypeWords[i]) != std::string::npos) return i;
    }
    return kInt;
}

bool startsWith(const std::string& s, const char* prefix) {
    // With a start of 0, rfind can match only at the beginning, so the rest of the string is not
    // searched.
    return s.rfind(prefix, 0) == 0;
}

// What the correct calls take, made once.
struct Fixture {
    // The references here are local ones, which end when the native method that made them returns.
    // That is why call and kept fill their Fixture again on each entry.
    jclass clazz, throwableClass, intClass;
    jobject object, integer, reflectedMethod, reflectedField, directBuffer, thread;
    jstring string;
    jthrowable throwable;
    jbooleanArray booleans;
    jbyteArray bytes;
    jcharArray chars;
    jshortArray shorts;
    jintArray ints;
    jlongArray longs;
    jfloatArray floats;
    jdoubleArray doubles;
    jobjectArray objects;
    // Indexed by typeOf. The methods have ten entries, but the fields only nine, as there is no
    // field of type void.
    jmethodID method[10], staticMethod[10], ctor;
    jfieldID field[9], staticField[9];
    JavaVM* vm;
    JNINativeMethod natives[1];
    // These stay zero from makeFixture's memset. The fixture's methods and constructor take no
    // arguments, so no value is needed from them.
    jvalue values[4];
    // One buffer serves as region storage, as the direct buffer's memory and as the default |got|.
    // The alignment suits any primitive element type.
    alignas(16) unsigned char buffer[256];
};

// One call: the row, what its case breaks, and what the call takes
// besides the fixture.
struct Call {
    const Fixture* fx;
    const FunctionRow* row;
    std::string name;
    Break what = Break::None;
    // The index of the broken argument, counted after the JNIEnv*. It has a meaning only for
    // Break::Letter and Break::NullUtf.
    size_t arg = 0;
    void* got = nullptr;    // what the matching get returned, for a release
    jobject own = nullptr;  // a reference of the kind a Delete...Ref takes
    // A local reference already deleted, which argOf passes for a broken jobject. It is made only
    // when the broken letter is 'L'.
    jobject deleted = nullptr;
    // Points into viaList's frame, so it is set only while the runner is being called.
    va_list* ap = nullptr;

    // The arguments' letters begin at index 1 of the row's string, so argument 0 has letters[1].
    char letter(size_t i) const { return row->letters[1 + i]; }
    bool breaks(size_t i) const { return what == Break::Letter && arg == i; }
};

// The array is chosen from the parameter's C++ type at compile time, so a row needs no entry here
// for its array.
template <typename T>
T arrayOf(const Fixture& f) {
    if constexpr (std::is_same_v<T, jbooleanArray>)
        return f.booleans;
    else if constexpr (std::is_same_v<T, jbyteArray>)
        return f.bytes;
    else if constexpr (std::is_same_v<T, jcharArray>)
        return f.chars;
    else if constexpr (std::is_same_v<T, jshortArray>)
        return f.shorts;
    else if constexpr (std::is_same_v<T, jlongArray>)
        return f.longs;
    else if constexpr (std::is_same_v<T, jfloatArray>)
        return f.floats;
    else if constexpr (std::is_same_v<T, jdoubleArray>)
        return f.doubles;
    else if constexpr (std::is_same_v<T, jobjectArray>)
        return f.objects;
    else
        return f.ints;  // jintArray, jarray
}

const char* utfOf(const Call& c, size_t i) {
    // The 'u' arguments of the row, the first or the second.
    const bool second = i > 0 && c.letter(i - 1) == 'u';
    if (c.name == "FindClass") return "keltra/artcheck/TableCases$Fixture";
    if (c.name == "DefineClass") return "keltra/artcheck/Defined";
    // These names and descriptors are those of the fixture's int members, which makeFixture looks
    // up as i, si, fi and sfi.
    if (c.name == "GetMethodID") return second ? "()I" : "i";
    if (c.name == "GetStaticMethodID") return second ? "()I" : "si";
    if (c.name == "GetFieldID") return second ? "I" : "fi";
    if (c.name == "GetStaticFieldID") return second ? "I" : "sfi";
    if (startsWith(c.name, "Release")) return static_cast<const char*>(c.got);
    return "table case";
}

jobject objectOf(const Call& c) {
    const Fixture& f = *c.fx;
    // The breaks are tested before the names, so they win over any special object below.
    // NullObject has no index and nulls each unbroken jobject argument of the call.
    if (c.what == Break::NullObject) return nullptr;
    // A string does not fit an array whose element class is the fixture's, as that of |objects|
    // is.
    if (c.what == Break::WrongElement) return f.string;
    if (c.name == "FromReflectedMethod") return f.reflectedMethod;
    if (c.name == "FromReflectedField") return f.reflectedField;
    if (startsWith(c.name, "GetDirectBuffer")) return f.directBuffer;
    if (c.name == "IsVirtualThread") return f.thread;
    if (c.name == "DeleteLocalRef" || c.name == "DeleteGlobalRef" ||
        c.name == "DeleteWeakGlobalRef") {
        // Set by kept with the New...Ref call that matches the function; otherwise it is null.
        return c.own;
    }
    if (c.name == "PopLocalFrame" || c.name == "DefineClass") return nullptr;
    return f.object;
}

// With |wrong|, the ID is still a real one but does not suit the function, so the call gets past a
// null check and fails on the method's kind or return type.
jmethodID methodOf(const Call& c, bool wrong) {
    const Fixture& f = *c.fx;
    const bool isStatic = startsWith(c.name, "CallStatic");
    if (startsWith(c.name, "NewObject")) return wrong ? f.method[kInt] : f.ctor;
    if (!startsWith(c.name, "Call")) return f.method[kInt];
    size_t type = typeOf(c.name);
    // An int call gets the void method and any other call gets the int one, so the return type
    // differs in each case: CallVoidMethod goes from 9 to 4, CallIntMethod from 4 to 9.
    if (wrong) type = type == kInt ? 9 : kInt;
    return isStatic ? f.staticMethod[type] : f.method[type];
}

// The argument |i| of the call, of C++ type A.
template <typename A>
A argOf(const Call& c, size_t i) {
    const Fixture& f = *c.fx;
    const char l = c.letter(i);
    const bool bad = c.breaks(i);
    // The branches are chosen by the C++ type, and the row's letter only refines the value. A
    // broken reference is mostly a live object of another class, here a string in place of a
    // class.
    if constexpr (std::is_same_v<A, jclass>) {
        if (bad) return reinterpret_cast<jclass>(f.string);
        if (c.what == Break::PrimitiveElement) return f.intClass;
        return c.name == "ThrowNew" ? f.throwableClass : f.clazz;
    } else if constexpr (std::is_same_v<A, jstring>) {
        return bad ? reinterpret_cast<jstring>(f.integer) : f.string;
    } else if constexpr (std::is_same_v<A, jthrowable>) {
        return bad ? reinterpret_cast<jthrowable>(f.string) : f.throwable;
    } else if constexpr (std::is_convertible_v<A, jarray> && !std::is_same_v<A, jobject>) {
        // In C++ the jni.h array types derive from jarray, so this one branch takes them all, and
        // jarray itself.
        return bad ? reinterpret_cast<A>(f.string) : static_cast<A>(arrayOf<A>(f));
    } else if constexpr (std::is_same_v<A, jobject>) {
        return bad ? c.deleted : objectOf(c);
    } else if constexpr (std::is_same_v<A, jmethodID>) {
        if (bad) return nullptr;
        // The '.' letter stands for the call's own arguments, which have no value here to spoil.
        // Breaking it leaves the argument list alone and passes an unsuitable method ID instead.
        const bool wrong = c.what == Break::Letter && c.row->letters[1 + c.arg] == '.';
        return methodOf(c, wrong);
    } else if constexpr (std::is_same_v<A, jfieldID>) {
        if (bad) return nullptr;
        if (c.name == "ToReflectedField") return f.field[kInt];
        const size_t type = typeOf(c.name);
        return c.name.find("Static") != std::string::npos ? f.staticField[type] : f.field[type];
    } else if constexpr (std::is_same_v<A, const char*>) {
        // The index is compared because a function such as GetMethodID has two strings, and only
        // the chosen one may be null.
        if (c.what == Break::NullUtf && c.arg == i) return nullptr;
        // "\xc0" is the first byte of a two-byte sequence with nothing after it, so it is
        // malformed modified UTF-8. A release takes a pointer from its get, so null is the broken
        // value there.
        if (bad) return (c.row->flags & kRelease) != 0 ? nullptr : "\xc0";
        return utfOf(c, i);
    } else if constexpr (std::is_same_v<A, jint>) {
        // JNI's release modes are 0, JNI_COMMIT (1) and JNI_ABORT (2), so 3 is none of them. For
        // the other letters a negative number is the broken value.
        if (bad) return l == 'r' ? 3 : -1;
        if (l == 'I') return i > 0 && c.letter(i - 1) == 'I' ? 1 : 0;  // a start 0, a length 1
        if (l == 'r') return 0;
        return 1;
    } else if constexpr (std::is_same_v<A, jlong>) {
        // The 8 is also the capacity makeFixture gives its direct buffer, well within the
        // fixture's 256 bytes.
        return c.what == Break::NegativeCapacity ? -1 : 8;
    } else if constexpr (std::is_same_v<A, jboolean>) {
        // A jboolean is one byte wide, so it can hold 2, which is neither JNI_FALSE nor JNI_TRUE.
        return bad ? 2 : JNI_FALSE;
    } else if constexpr (std::is_arithmetic_v<A>) {
        return A{};
    } else if constexpr (std::is_same_v<A, jboolean*>) {
        // A region's buffer, a release's elements, or the isCopy of a get.
        if (startsWith(c.name, "Release")) return static_cast<jboolean*>(c.got);
        // Outside a release or a region, the pointer is a get's isCopy, which JNI lets be null.
        if (c.name.find("Region") == std::string::npos) return nullptr;
        return c.what == Break::NullBuffer
                       ? nullptr
                       : reinterpret_cast<jboolean*>(const_cast<unsigned char*>(f.buffer));
    } else if constexpr (std::is_same_v<A, JavaVM**>) {
        // GetJavaVM writes through this pointer, and what it stores is the VM the fixture already
        // holds.
        return c.what == Break::NullVm ? nullptr : const_cast<JavaVM**>(&f.vm);
    } else if constexpr (std::is_same_v<A, const JNINativeMethod*>) {
        return f.natives;
    } else if constexpr (std::is_same_v<A, VaList>) {
        // Needs |ap| set, which is why run makes each call through viaList.
        return *c.ap;
    } else if constexpr (std::is_same_v<A, const jvalue*>) {
        return f.values;
    } else {
        // What is left should be pointers to elements or raw memory. A parameter of a new
        // non-pointer type stops the build here rather than being passed a made-up value.
        static_assert(std::is_pointer_v<A>, "an argument the table cases cannot make");
        if (c.what == Break::NullBuffer || c.what == Break::NullChars ||
            c.what == Break::NullAddress) {
            return nullptr;
        }
        if (startsWith(c.name, "Release")) return static_cast<A>(c.got);
        return reinterpret_cast<A>(const_cast<unsigned char*>(f.buffer));
    }
}

// Gives each runner the same return type, whatever its slot returns. Floating-point and enum
// results become 0, as no caller needs their value.
template <typename R>
uintptr_t bitsOf(R r) {
    if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<uintptr_t>(r);
    } else if constexpr (std::is_integral_v<R>) {
        return static_cast<uintptr_t>(r);
    } else {
        (void)r;
        return 0;
    }
}

// Calls the slot's function through |Fn|, its type, with the case's
// arguments for the parameters A...; a call with C varargs passes none of
// them, as the fixture's methods take none.
template <size_t Slot, typename Fn, typename R, typename... A>
struct SlotCall {
    // The index sequence pairs each parameter type with its position, so argOf knows both the C++
    // type and the row's letter. argOf only reads the Call, so the order in which arguments are
    // evaluated does not matter.
    template <size_t... I>
    static uintptr_t go(JNIEnv* env, const Call& c, std::index_sequence<I...>) {
        // The table is read as a plain array of pointers, so that a slot beyond the end of the
        // jni.h struct can be reached too.
        const Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void* const*>(env->functions)[Slot]);
        if constexpr (std::is_void_v<R>) {
            fn(env, argOf<A>(c, I)...);
            return 0;
        } else {
            return bitsOf(fn(env, argOf<A>(c, I)...));
        }
    }
    static uintptr_t run(JNIEnv* env, const Call& c) {
        return go(env, c, std::index_sequence_for<A...>{});
    }
};

// Only the two function shapes below are defined, so a slot that is not a function taking a
// JNIEnv* does not compile.
template <size_t Slot, typename F>
struct Caller;

template <size_t Slot, typename R, typename... A>
struct Caller<Slot, R(JNICALL*)(JNIEnv*, A...)>
    : SlotCall<Slot, R(JNICALL*)(JNIEnv*, A...), R, A...> {};

// Call<Type>Method, NewObject and the like.
template <size_t Slot, typename R, typename... A>
struct Caller<Slot, R(JNICALL*)(JNIEnv*, A..., ...)>
    : SlotCall<Slot, R(JNICALL*)(JNIEnv*, A..., ...), R, A...> {};

using Runner = uintptr_t (*)(JNIEnv*, const Call&);

// One runner for each row, at the slot's own number. An entry stays null where neither the
// generated list nor the two additions below give one.
struct Runners {
    Runner of[kFunctionRowCount] = {};
    Runners() {
#define JNI_SLOT(name) \
    of[SLOT(name)] = &Caller<SLOT(name), decltype(JNINativeInterface_::name)>::run;
#include "jdk_jni_slots.inc"
#undef JNI_SLOT
        // When jni.h ends at GetModule, kSlots equals GetModule's slot plus one, which is
        // kIsVirtualThread, so the wrapper is added. A newer jni.h has a larger kSlots and its own
        // entry is kept.
        if constexpr (kSlots <= kIsVirtualThread) {
            of[kIsVirtualThread] = &Caller<kIsVirtualThread, IsVirtualThreadFn>::run;
        }
        if constexpr (kSlots <= kGetStringUTFLengthAsLong) {
            of[kGetStringUTFLengthAsLong] =
                    &Caller<kGetStringUTFLengthAsLong, GetStringUTFLengthAsLongFn>::run;
        }
    }
};

const Runners& runners() {
    // Built on first use, which may be on the thread of callOnThread; the language makes this
    // initialization thread-safe.
    static const Runners r;
    return r;
}

// A row's index is its slot number, so the result indexes both kFunctionRows and Runners::of. A
// name that no row has gives 0.
size_t slotNamed(const std::string& name) {
    for (size_t i = 0; i < kFunctionRowCount; ++i) {
        if (name == kFunctionRows[i].name) return i;
    }
    return 0;
}

// A va_list of no arguments for the call, as the V functions take one.
struct ViaList {
    JNIEnv* env;
    Call* call;
    Runner runner;
    uintptr_t result;
};

// The ellipsis is there only so that va_start has a list to open. The runner must be called before
// va_end, while |ap| is valid, and the pointer is cleared so that none to this frame is left.
void viaList(ViaList* v, ...) {
    va_list ap;
    va_start(ap, v);
    v->call->ap = &ap;
    v->result = v->runner(v->env, *v->call);
    v->call->ap = nullptr;
    va_end(ap);
}

uintptr_t run(JNIEnv* env, Call& c) {
    ViaList v{env, &c, runners().of[slotNamed(c.name)], 0};
    viaList(&v);
    return v.result;
}

// On a failed lookup or allocation this returns false with the exception pending, so a caller has
// only to return for Java to see it.
bool makeFixture(JNIEnv* env, Fixture* f) {
    memset(f, 0, sizeof(*f));
    f->clazz = env->FindClass("keltra/artcheck/TableCases$Fixture");
    f->throwableClass = env->FindClass("java/lang/IllegalStateException");
    jclass integer = env->FindClass("java/lang/Integer");
    jclass threadClass = env->FindClass("java/lang/Thread");
    if (env->ExceptionCheck()) return false;
    for (size_t t = 0; t < 10; ++t) {
        // For t = 4 this looks up the methods i and si with "()I", and the fields fi and sfi with
        // "I".
        const char name[2] = {kTypeLetters[t], '\0'};
        const char staticName[3] = {'s', kTypeLetters[t], '\0'};
        const std::string sig = std::string("()") + kDescriptors[t];
        f->method[t] = env->GetMethodID(f->clazz, name, sig.c_str());
        f->staticMethod[t] = env->GetStaticMethodID(f->clazz, staticName, sig.c_str());
        if (t < 9) {
            const char fieldName[3] = {'f', kTypeLetters[t], '\0'};
            const char staticField[4] = {'s', 'f', kTypeLetters[t], '\0'};
            f->field[t] = env->GetFieldID(f->clazz, fieldName, kDescriptors[t]);
            f->staticField[t] = env->GetStaticFieldID(f->clazz, staticField, kDescriptors[t]);
        }
        if (env->ExceptionCheck()) return false;
    }
    f->ctor = env->GetMethodID(f->clazz, "<init>", "()V");
    jmethodID throwableInit = env->GetMethodID(f->throwableClass, "<init>", "()V");
    jmethodID valueOf = env->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;");
    jmethodID current =
            env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
    jfieldID type = env->GetStaticFieldID(integer, "TYPE", "Ljava/lang/Class;");
    if (env->ExceptionCheck()) return false;
    f->object = env->NewObject(f->clazz, f->ctor);
    f->throwable = static_cast<jthrowable>(env->NewObject(f->throwableClass, throwableInit));
    // An object that is not a string, for a broken jstring argument.
    f->integer = env->CallStaticObjectMethod(integer, valueOf, 7);
    f->thread = env->CallStaticObjectMethod(threadClass, current);
    // Integer.TYPE is the class of the primitive int, which cannot be the element class of an
    // object array.
    f->intClass = static_cast<jclass>(env->GetStaticObjectField(integer, type));
    f->string = env->NewStringUTF("table case");
    f->booleans = env->NewBooleanArray(4);
    f->bytes = env->NewByteArray(4);
    f->chars = env->NewCharArray(4);
    f->shorts = env->NewShortArray(4);
    f->ints = env->NewIntArray(4);
    f->longs = env->NewLongArray(4);
    f->floats = env->NewFloatArray(4);
    f->doubles = env->NewDoubleArray(4);
    f->objects = env->NewObjectArray(4, f->clazz, f->object);
    f->reflectedMethod = env->ToReflectedMethod(f->clazz, f->method[kInt], JNI_FALSE);
    f->reflectedField = env->ToReflectedField(f->clazz, f->field[kInt], JNI_FALSE);
    // The Java buffer does not own this memory, so the Fixture must outlive it. Those of call and
    // kept are static.
    f->directBuffer = env->NewDirectByteBuffer(f->buffer, 8);
    if (env->ExceptionCheck()) return false;
    return env->GetJavaVM(&f->vm) == JNI_OK;
}

struct Named {
    const char* name;
    Break what;
};
// The ids that stand alone. "letter" and "nullUtf" carry an argument's index and are parsed in
// call; an id found in neither place leaves Break::None, a correct call.
constexpr Named kBreaks[] = {
        {"pending", Break::Pending},
        {"critical", Break::Critical},
        {"releaseUnopened", Break::ReleaseUnopened},
        {"unattachedEnv", Break::UnattachedEnv},
        {"otherThreadEnv", Break::OtherThreadEnv},
        {"nullObject", Break::NullObject},
        {"nullBuffer", Break::NullBuffer},
        {"nullChars", Break::NullChars},
        {"nullVm", Break::NullVm},
        {"primitiveElement", Break::PrimitiveElement},
        {"wrongElement", Break::WrongElement},
        {"negativeCapacity", Break::NegativeCapacity},
        {"nullAddress", Break::NullAddress},
};

struct OnThread {
    JNIEnv* env;
    Call* call;
    bool attach;
};

// |env| belongs to the thread that started this one, and the call is made with it on purpose.
// Attaching gives this thread its own env, which is not used, so the two cases differ only in
// whether the thread is known to the VM.
void* callOnThread(void* p) {
    OnThread* t = static_cast<OnThread*>(p);
    JNIEnv* own = nullptr;
    if (t->attach) t->call->fx->vm->AttachCurrentThread(reinterpret_cast<void**>(&own), nullptr);
    run(t->env, *t->call);
    // A thread has to detach before it ends if it was attached.
    if (t->attach) t->call->fx->vm->DetachCurrentThread();
    return nullptr;
}

// One call of |function|, correct but for what |what| breaks.
void JNICALL call(JNIEnv* env, jclass, jstring function, jstring what) {
    static Fixture fx;
    if (!makeFixture(env, &fx)) return;
    const char* f = env->GetStringUTFChars(function, nullptr);
    const char* w = env->GetStringUTFChars(what, nullptr);
    if (f == nullptr || w == nullptr) return;
    Call c;
    c.fx = &fx;
    c.name = f;
    c.row = &kFunctionRows[slotNamed(c.name)];
    // Copied so that both strings can be released while JNI calls are still allowed, before the
    // case breaks anything.
    const std::string id = w;
    env->ReleaseStringUTFChars(function, f);
    env->ReleaseStringUTFChars(what, w);
    for (const char* prefix : {"letter", "nullUtf"}) {
        if (startsWith(id, prefix)) {
            c.what = prefix[0] == 'l' ? Break::Letter : Break::NullUtf;
            // The digits after the prefix are the index: "letter2" breaks argument 2.
            c.arg = static_cast<size_t>(atoi(id.c_str() + strlen(prefix)));
        }
    }
    for (const Named& n : kBreaks) {
        if (id == n.name) c.what = n.what;
    }
    // A release gets this pointer, which no get returned, unless a critical get below replaces it.
    c.got = fx.buffer;
    if (c.what == Break::Letter && c.letter(c.arg) == 'L') {
        // Made and deleted at once, to leave a reference that was valid and is now stale.
        c.deleted = env->NewLocalRef(fx.object);
        env->DeleteLocalRef(c.deleted);
    }
    // A critical release is checked inside the region it ends: ART checks
    // the thread's critical count before the arguments.
    if ((c.row->flags & kCritRelease) != 0 && c.what != Break::ReleaseUnopened &&
        c.what != Break::UnattachedEnv && c.what != Break::OtherThreadEnv) {
        c.got = env->GetPrimitiveArrayCritical(fx.longs, nullptr);
    }
    // The pending exception or the open region comes last, after the set-up calls that would not
    // be allowed under it.
    if (c.what == Break::Pending) misbehave::throwIllegalState(env, "pending");
    if (c.what == Break::Critical) env->GetPrimitiveArrayCritical(fx.ints, nullptr);
    if (c.what == Break::UnattachedEnv || c.what == Break::OtherThreadEnv) {
        OnThread t{env, &c, c.what == Break::OtherThreadEnv};
        pthread_t thread;
        // Joining keeps |t| and |c|, which are on this stack, alive for as long as the thread uses
        // them.
        if (pthread_create(&thread, nullptr, callOnThread, &t) == 0) pthread_join(thread, nullptr);
        return;
    }
    const uintptr_t result = run(env, c);
    // A function that takes a capacity may refuse -1 by returning JNI_ERR without an exception.
    // Throwing one here lets the Java caller see it. The cast to jint undoes the widening in
    // bitsOf.
    if (c.what == Break::Letter && c.letter(c.arg) == 'I' && (c.row->base & kLocalCapacity) != 0 &&
        static_cast<jint>(result) == JNI_ERR && !env->ExceptionCheck()) {
        misbehave::throwIllegalState(env, "JNI_ERR");
    }
}

// What must come before a row's correct call and after it: the get a
// release releases, the release a get owes, a monitor, a local frame, a
// reference of the kind a Delete...Ref takes.
std::string pairOf(const std::string& name) {
    // "ReleaseStringChars" without its first 7 characters is "StringChars", which gives
    // "GetStringChars".
    if (startsWith(name, "Release")) return "Get" + name.substr(7);
    // The plural ending takes GetIntArrayElements but not GetObjectArrayElement, which returns a
    // reference and owes no release.
    const bool gets = startsWith(name, "Get") &&
                      (name.size() > 8 && name.compare(name.size() - 8, 8, "Elements") == 0);
    if (gets || name == "GetStringChars" || name == "GetStringUTFChars" ||
        name == "GetPrimitiveArrayCritical" || name == "GetStringCritical") {
        return "Release" + name.substr(3);
    }
    return "";
}

// Every row's correct call: "plain", with an exception pending where the
// row's flags allow it ("pending"), or inside a critical region where they
// allow that ("critical").
void JNICALL kept(JNIEnv* env, jclass, jstring mode) {
    static Fixture fx;
    if (!makeFixture(env, &fx)) return;
    const char* m = env->GetStringUTFChars(mode, nullptr);
    if (m == nullptr) return;
    const std::string how = m;
    env->ReleaseStringUTFChars(mode, m);
    const jint version = env->GetVersion();
    for (size_t slot = 0; slot < kFunctionRowCount; ++slot) {
        const FunctionRow& row = kFunctionRows[slot];
        const std::string name = row.name;
        if (!tablecases::isFunction(row) || name == "FatalError")
            continue;  // FatalError ends the VM
        // GetVersion has the major version in its upper 16 bits: 0x13 is 19 and 0x18 is 24. An
        // older JDK's table ends before these slots, so they must not be read.
        if ((slot == kIsVirtualThread && version < 0x00130000) ||
            (slot == kGetStringUTFLengthAsLong && version < 0x00180000)) {
            continue;
        }
        const bool pending = how == "pending";
        const bool critical = how == "critical";
        if (pending && (row.flags & kExcepOkay) == 0) continue;
        if (critical && (row.flags & (kCritOkay | kCritGet)) == 0) continue;
        const std::string pair = pairOf(name);
        const bool release = startsWith(name, "Release");
        const bool criticalPair = name.find("Critical") != std::string::npos;
        // No exception can be pending while a critical region is open.
        if (pending && criticalPair) continue;
        // A frame for each row frees the local references its calls create, so they do not pile up
        // over the whole table.
        if (env->PushLocalFrame(16) != JNI_OK) return;
        Call c;
        c.fx = &fx;
        c.row = &row;
        c.name = name;
        c.got = fx.buffer;
        // The other half of a get and release pair, with the same fixture but its own name and
        // row.
        Call other = c;
        if (!pair.empty()) {
            other.name = pair;
            other.row = &kFunctionRows[slotNamed(pair)];
        }
        // The get runs before the region or the exception below is in place, as it may not be
        // allowed under them.
        if (release) c.got = reinterpret_cast<void*>(run(env, other));
        if (name == "MonitorExit") env->MonitorEnter(fx.object);
        // The row's own call pops this inner frame and leaves the one pushed for the row to the
        // end of the loop.
        if (name == "PopLocalFrame") env->PushLocalFrame(4);
        if (name == "DeleteLocalRef") c.own = env->NewLocalRef(fx.object);
        if (name == "DeleteGlobalRef") c.own = env->NewGlobalRef(fx.object);
        if (name == "DeleteWeakGlobalRef") c.own = env->NewWeakGlobalRef(fx.object);
        void* region = critical ? env->GetPrimitiveArrayCritical(fx.longs, nullptr) : nullptr;
        if (pending) misbehave::throwIllegalState(env, "pending");
        const uintptr_t result = run(env, c);
        // A critical get is released at once, inside any outer region, so that the regions close
        // in the reverse order of their opening.
        if (!release && !pair.empty() && criticalPair) {
            other.got = reinterpret_cast<void*>(result);
            run(env, other);
        }
        if (region != nullptr) env->ReleasePrimitiveArrayCritical(fx.longs, region, JNI_ABORT);
        // An ordinary release waits until the outer region is closed, since it may not be allowed
        // inside one.
        if (!release && !pair.empty() && !criticalPair) {
            other.got = reinterpret_cast<void*>(result);
            run(env, other);
        }
        env->ExceptionClear();  // Throw's, ThrowNew's, the pending one
        // These undo what the row's call did. They follow ExceptionClear because not all of them
        // may be called with an exception pending, and a pushed frame is popped before the row's
        // own.
        if (name == "MonitorEnter") env->MonitorExit(fx.object);
        if (name == "PushLocalFrame") env->PopLocalFrame(nullptr);
        if (name == "NewGlobalRef") env->DeleteGlobalRef(reinterpret_cast<jobject>(result));
        if (name == "NewWeakGlobalRef") env->DeleteWeakGlobalRef(reinterpret_cast<jobject>(result));
        env->PopLocalFrame(nullptr);
    }
}

}  // namespace

namespace misbehave {

bool registerTableCases(JNIEnv* env, jclass cases) {
    // Each descriptor must agree with the parameters its function takes after the env and the
    // class, and the count passed below with the number of entries.
    const JNINativeMethod methods[] = {
            native("call", "(Ljava/lang/String;Ljava/lang/String;)V",
                   reinterpret_cast<void*>(call)),
            native("kept", "(Ljava/lang/String;)V", reinterpret_cast<void*>(kept)),
    };
    return env->RegisterNatives(cases, methods, 2) == JNI_OK;
}

}  // namespace misbehave
