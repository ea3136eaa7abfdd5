// Test only: the natives of keltra.artcheck.ArtJniTests, what ART's own
// JNI run-test (004-JniTest) calls through standard JNI, written here from
// what it calls and expects. Each native throws AssertionError where ART's
// test would fail a CHECK; run under the agent, the whole is silent.
#include <jni.h>
#include <string.h>

#include <string>
#include <thread>

#include "misbehave.h"

namespace {

using misbehave::native;

// Where ART's test fails a CHECK: an AssertionError, unless one is pending.
bool expect(JNIEnv* env, bool holds, const char* what) {
    // ThrowNew must not be called with an exception pending, so the first failure is the one Java
    // sees. The result comes back unchanged, so a caller can return early when a later step needs
    // what was just tested.
    if (!holds && !env->ExceptionCheck()) {
        env->ThrowNew(env->FindClass("java/lang/AssertionError"), what);
    }
    return holds;
}

// The field ID comes from a reflected Field, while the class it is read through is a separate
// argument, so the ID may belong to a superclass of that class. The 0 returned on failure is never
// seen in Java, as an exception is pending by then.
jint fieldOfSubclass(JNIEnv* env, jclass, jobject field, jclass sub) {
    jfieldID fid = env->FromReflectedField(field);
    if (!expect(env, fid != nullptr, "FromReflectedField")) return 0;
    return env->GetStaticIntField(sub, fid);
}

// FindClass and NewObjectArray on a native thread attached for them.
void findClassOnAttachedThread(JNIEnv* env, jclass) {
    // A JNIEnv belongs to one thread, so the lambda takes the JavaVM and obtains an env of its
    // own.
    JavaVM* vm = nullptr;
    if (!expect(env, env->GetJavaVM(&vm) == JNI_OK, "GetJavaVM")) return;
    std::string failed;
    std::thread([vm, &failed] {
        JNIEnv* e = nullptr;
        JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("attached"), nullptr};
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&e), &args) != JNI_OK) {
            failed = "AttachCurrentThread";
            return;
        }
        // With no Java frame on this thread, FindClass looks through the system class loader, so
        // the test class must be visible to that loader.
        jclass clazz = e->FindClass("keltra/artcheck/ArtJniTests");
        if (clazz == nullptr || e->ExceptionCheck()) {
            failed = "FindClass on an attached thread";
        } else {
            jobjectArray array = e->NewObjectArray(0, clazz, nullptr);
            if (array == nullptr || e->ExceptionCheck()) failed = "NewObjectArray(0)";
        }
        // An exception raised here belongs to this thread and cannot reach the calling native. The
        // string carries the failure instead, and the exception is dropped before the detach.
        if (e->ExceptionCheck()) e->ExceptionClear();
        if (vm->DetachCurrentThread() != JNI_OK) failed = "DetachCurrentThread";
    }).join();
    // The join above has finished by now, so the captured string is no longer being written. The
    // error is thrown here because this is the thread Java called from.
    expect(env, failed.empty(), failed.c_str());
}

// The method ID is looked up in the superclass but used with the subclass as the class argument.
// Whatever the Java method throws stays pending and surfaces in the caller.
void staticMethodOnSubclass(JNIEnv* env, jclass) {
    jclass super = env->FindClass("keltra/artcheck/ArtJniTests$StaticSuper");
    if (!expect(env, super != nullptr, "the superclass")) return;
    jmethodID execute = env->GetStaticMethodID(super, "execute", "()V");
    if (!expect(env, execute != nullptr, "execute")) return;
    jclass sub = env->FindClass("keltra/artcheck/ArtJniTests$StaticSub");
    if (!expect(env, sub != nullptr, "the subclass")) return;
    env->CallStaticVoidMethod(sub, execute);
}

// An abstract class's method that only its interface declares.
jobject mirandaMethod(JNIEnv* env, jclass) {
    jclass abstractClass = env->FindClass("keltra/artcheck/ArtJniTests$Miranda");
    if (!expect(env, abstractClass != nullptr, "the abstract class")) return nullptr;
    jmethodID miranda = env->GetMethodID(abstractClass, "inInterface", "()Z");
    if (!expect(env, miranda != nullptr, "the miranda method")) return nullptr;
    // JNI_FALSE says the method is not static. The class passed is the abstract one, the same the
    // ID was looked up in, not the interface.
    return env->ToReflectedMethod(abstractClass, miranda, JNI_FALSE);
}

void zeroLengthByteBuffer(JNIEnv* env, jclass) {
    // Static storage keeps the address valid after the native returns, while the Java buffer may
    // still exist. One byte is the smallest array C++ allows, and it gives a real, non-null
    // address to go with capacity 0.
    static unsigned char buffer[1];
    jobject b = env->NewDirectByteBuffer(buffer, 0);
    if (!expect(env, b != nullptr && !env->ExceptionCheck(), "NewDirectByteBuffer(p, 0)")) return;
    expect(env, env->GetDirectBufferAddress(b) == buffer, "GetDirectBufferAddress");
    expect(env, env->GetDirectBufferCapacity(b) == 0, "GetDirectBufferCapacity");
}

// Ten arguments of a narrow type: the first picks the result, the others
// are fixed values.
const jbyte kBytes[] = {0, 1, 2, 127, -1, -2, -128};
// Ten arguments after env and the class exceed the integer argument registers of the common 64-bit
// ABIs, so some travel on the stack. The alternating signs show a value that was widened or placed
// wrongly. As an example, b1 = 3 returns 127 and b1 = 6 returns -128.
jbyte byteMethod(JNIEnv* env, jclass, jbyte b1, jbyte b2, jbyte b3, jbyte b4, jbyte b5, jbyte b6,
                 jbyte b7, jbyte b8, jbyte b9, jbyte b10) {
    const bool fixed = b2 == 2 && b3 == -3 && b4 == 4 && b5 == -5 && b6 == 6 && b7 == -7 &&
                       b8 == 8 && b9 == -9 && b10 == 10;
    // The bound 7 is the length of kBytes and has to change with it. A bad index throws rather
    // than reading past the table.
    if (!expect(env, fixed && b1 >= 0 && b1 < 7, "jbyte arguments")) return 0;
    return kBytes[b1];
}

const jshort kShorts[] = {0, 1, 2, 127, 32767, -1, -2, -128, -32768};
// Built like byteMethod, with 16-bit extremes in the table: s1 = 4 returns 32767 and s1 = 8
// returns -32768. The bound 9 below is the length of kShorts.
jshort shortMethod(JNIEnv* env, jclass, jshort s1, jshort s2, jshort s3, jshort s4, jshort s5,
                   jshort s6, jshort s7, jshort s8, jshort s9, jshort s10) {
    const bool fixed = s2 == 2 && s3 == -3 && s4 == 4 && s5 == -5 && s6 == 6 && s7 == -7 &&
                       s8 == 8 && s9 == -9 && s10 == 10;
    if (!expect(env, fixed && s1 >= 0 && s1 < 9, "jshort arguments")) return 0;
    return kShorts[s1];
}

jboolean booleanMethod(JNIEnv* env, jclass, jboolean b1, jboolean b2, jboolean b3, jboolean b4,
                       jboolean b5, jboolean b6, jboolean b7, jboolean b8, jboolean b9,
                       jboolean b10) {
    // From b2 on the values alternate, starting with false, so an argument shifted by one place
    // fails the test.
    const bool fixed = !b2 && b3 && !b4 && b5 && !b6 && b7 && !b8 && b9 && !b10;
    expect(env, fixed, "jboolean arguments");
    // b1 is passed straight back, so Java can compare what it sent with what it got.
    return b1;
}

const jchar kChars[] = {'a', 'b', 'c', '0', '1', '2', 1234, 2345, 3456};
jchar charMethod(JNIEnv* env, jclass, jchar c1, jchar c2, jchar c3, jchar c4, jchar c5, jchar c6,
                 jchar c7, jchar c8, jchar c9, jchar c10) {
    // The fixed arguments are the table itself in order: c2 equals kChars[0], and so on to c10,
    // which equals kChars[8].
    const bool fixed = c2 == 'a' && c3 == 'b' && c4 == 'c' && c5 == '0' && c6 == '1' && c7 == '2' &&
                       c8 == 1234 && c9 == 2345 && c10 == 3456;
    // jchar is unsigned, so only the upper bound needs testing. A c1 of 6 returns 1234.
    if (!expect(env, fixed && c1 < 9, "jchar arguments")) return 0;
    return kChars[c1];
}

jboolean isAssignableFrom(JNIEnv* env, jclass, jclass from, jclass to) {
    return env->IsAssignableFrom(from, to);
}

// Deleting the native's own argument.
void removeLocalObject(JNIEnv* env, jclass, jclass o) {
    // Under the agent, the DeleteLocalRef wrapper returns without calling the VM when the handle
    // may not be deleted in the current frame, which is the case for a native's argument.
    env->DeleteLocalRef(o);
}

// String's constructors by NewObject, and on objects AllocObject made, by
// Call(Nonvirtual)VoidMethod, through local, global and weak global
// references.
void newStringObject(JNIEnv* env, jclass) {
    jclass c = env->FindClass("java/lang/String");
    jmethodID empty = env->GetMethodID(c, "<init>", "()V");
    jmethodID ofBytes = env->GetMethodID(c, "<init>", "([B)V");
    jmethodID ofChars = env->GetMethodID(c, "<init>", "([C)V");
    jmethodID ofString = env->GetMethodID(c, "<init>", "(Ljava/lang/String;)V");
    if (!expect(env, empty && ofBytes && ofChars && ofString, "String's constructors")) return;
    const char* text = "Test";
    const jsize length = static_cast<jsize>(strlen(text));
    jbyteArray bytes = env->NewByteArray(length);
    // Only the four letters are copied, without the terminating NUL, so the string built from them
    // has length 4.
    env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text));

    jstring s = static_cast<jstring>(env->NewObject(c, ofBytes, bytes));
    if (!expect(env, s != nullptr, "NewObject(String, <init>([B))")) return;
    // The text is plain ASCII, so its count of UTF-16 units and its count of UTF-8 bytes are both
    // 4.
    expect(env, env->GetStringLength(s) == length && env->GetStringUTFLength(s) == length,
           "its length");
    const char* chars = env->GetStringUTFChars(s, nullptr);
    expect(env, chars != nullptr && strcmp(chars, text) == 0, "its text");
    env->ReleaseStringUTFChars(s, chars);

    // Four unconstructed objects, one for each way of calling a constructor below: virtual and
    // nonvirtual, each with variadic arguments and with a jvalue array. Their contents are not
    // read back; the calls themselves are the test.
    jstring s1 = static_cast<jstring>(env->AllocObject(c));
    jstring s2 = static_cast<jstring>(env->AllocObject(c));
    jstring s3 = static_cast<jstring>(env->AllocObject(c));
    jstring s4 = static_cast<jstring>(env->AllocObject(c));
    if (!expect(env, s1 && s2 && s3 && s4, "AllocObject(String)")) return;
    jcharArray charArray = env->NewCharArray(5);
    jstring argument = env->NewStringUTF("helloworld");
    env->CallVoidMethod(s1, empty);
    env->CallNonvirtualVoidMethod(s2, c, ofBytes, bytes);
    jvalue args3[1];
    args3[0].l = charArray;
    jvalue args4[1];
    args4[0].l = argument;
    env->CallVoidMethodA(s3, ofChars, args3);
    env->CallNonvirtualVoidMethodA(s4, c, ofString, args4);

    jstring s5 = static_cast<jstring>(env->NewGlobalRef(env->AllocObject(c)));
    // The local reference from AllocObject is not deleted, so it keeps the object reachable until
    // the native returns. The weak global alone would let it be collected before the reads below.
    jstring s6 = static_cast<jstring>(env->NewWeakGlobalRef(env->AllocObject(c)));
    env->CallVoidMethod(s5, empty);
    env->CallNonvirtualVoidMethod(s6, c, ofBytes, bytes);
    // The constructors ran through the global references, so their effect must be visible through
    // those same references: length 0 for the empty one, 4 for the one made from bytes.
    expect(env, env->GetStringLength(s5) == 0, "the global's length");
    expect(env, env->GetStringLength(s6) == length, "the weak global's length");
    const char* chars6 = env->GetStringUTFChars(s6, nullptr);
    expect(env, chars6 != nullptr && strcmp(chars6, text) == 0, "the weak global's text");
    env->ReleaseStringUTFChars(s6, chars6);
    env->DeleteGlobalRef(s5);
    env->DeleteWeakGlobalRef(s6);
}

void utfRegion(JNIEnv* env, jclass, jstring nulls) {
    jstring foo = env->NewStringUTF("FOOBAR");
    jstring ski = env->NewStringUTF("SKI \xe2\x9b\xb7 SKI");
    char buf[1024];
    // The filler makes a missing terminator show up as trailing Y characters, and the NUL in the
    // last byte keeps strcmp inside the buffer even then.
    memset(buf, 'Y', sizeof(buf));
    buf[1023] = '\0';
    env->GetStringUTFRegion(foo, 3, 1, buf);
    expect(env, strcmp(buf, "B") == 0, "a region of one");
    // The buffer still holds "B" from the call before, so it reads as empty only if a region of
    // length 0 writes the terminator.
    env->GetStringUTFRegion(foo, 3, 0, buf);
    expect(env, strcmp(buf, "") == 0, "a region of none ends the buffer");
    env->GetStringUTFRegion(foo, 3, 0, nullptr);  // no buffer for none
    env->GetStringUTFRegion(nulls, 1, 1, buf);
    const unsigned char nul[] = {0xc0, 0x80, 0x00};
    // Comparing three bytes covers the two-byte encoding of U+0000 and the terminator after it.
    // The string passed in must hold that character at index 1.
    expect(env, memcmp(buf, nul, sizeof(nul)) == 0, "a NUL in modified UTF-8");
    // Start and length count UTF-16 units, not bytes. Six units from index 1 are K, I, a space,
    // the symbol, a space and S, which come to 8 bytes because the symbol takes three.
    env->GetStringUTFRegion(ski, 1, 6, buf);
    expect(env, strcmp(buf, "KI \xe2\x9b\xb7 S") == 0, "a region holding a three-byte character");
}

// Two critical regions at once, many times over (ART's test: with a
// collector running; here the calls alone).
void criticalSections(JNIEnv* env, jclass, jint size, jbyteArray a0, jbyteArray a1) {
    // Even rounds write a0 plus one into a1, odd rounds write a1 plus one into a0. An a0 element
    // starting at 0 has been raised 5000 times at the end, which as a byte is -120, and its
    // partner in a1 is one less, -121. Both arrays must hold at least size elements.
    for (int i = 0; i < 5000; ++i) {
        char* d0 = static_cast<char*>(env->GetPrimitiveArrayCritical(a0, nullptr));
        char* d1 = static_cast<char*>(env->GetPrimitiveArrayCritical(a1, nullptr));
        for (int j = 0; j < size; ++j) {
            if (i % 2 == 0) {
                d1[j] = static_cast<char>(d0[j] + 1);
            } else {
                d0[j] = static_cast<char>(d1[j] + 1);
            }
        }
        // Mode 0 copies back and frees if the VM handed out a copy, so the next round reads this
        // round's values. The regions close in the reverse of the order they were opened, with no
        // other JNI call in between.
        env->ReleasePrimitiveArrayCritical(a1, d1, 0);
        env->ReleasePrimitiveArrayCritical(a0, d0, 0);
    }
}

// Default methods by CallVoidMethod, their IDs from the interface and from
// the class.
void callDefaultMethods(JNIEnv* env, jclass) {
    jclass concrete = env->FindClass("keltra/artcheck/ArtJniTests$Concrete");
    jclass iface = env->FindClass("keltra/artcheck/ArtJniTests$WithDefault");
    if (!expect(env, concrete != nullptr && iface != nullptr, "the classes")) return;
    jobject obj = env->NewObject(concrete, env->GetMethodID(concrete, "<init>", "()V"));
    if (!expect(env, obj != nullptr, "NewObject(Concrete)")) return;
    const char* const names[] = {"defaultMethod", "overriddenDefault"};
    for (const char* name : names) {
        jmethodID m = env->GetMethodID(iface, name, "()V");
        if (!expect(env, m != nullptr, name)) return;
        // The ID comes from the interface, but the call dispatches on the object's own class, so
        // an override there is what runs.
        env->CallVoidMethod(obj, m);
        // An exception from the Java method must reach the caller as it is, and the next
        // GetMethodID may not be made while it is pending.
        if (env->ExceptionCheck()) return;
    }
    jmethodID inherited = env->GetMethodID(concrete, "defaultMethod", "()V");
    if (!expect(env, inherited != nullptr, "the inherited default")) return;
    env->CallVoidMethod(obj, inherited);
}

void invokeGreeting(JNIEnv* env, jclass, jobject greeting, jstring method) {
    jclass iface = env->FindClass("keltra/artcheck/ArtJniTests$Greeting");
    const char* name = env->GetStringUTFChars(method, nullptr);
    if (!expect(env, iface != nullptr && name != nullptr, "the interface")) return;
    jmethodID m = env->GetMethodID(iface, name, "()V");
    // The characters are released before the ID is tested, so both outcomes free them. This call
    // is permitted even with the exception of a failed lookup pending.
    env->ReleaseStringUTFChars(method, name);
    if (!expect(env, m != nullptr, "the method")) return;
    env->CallVoidMethod(greeting, m);
}

// Left out of gMethods on purpose of the test's flow: Java can call it only after registerSum has
// bound it.
jint sum(JNIEnv*, jclass, jint a, jint b, jint c) {
    return a + b + c;
}

// Binds sum to the class this native was called on, with a table of one entry. The outcome is
// returned to Java as a boolean instead of going through expect.
jboolean registerSum(JNIEnv* env, jclass clazz) {
    const JNINativeMethod m = native("sum", "(III)I", reinterpret_cast<void*>(sum));
    return env->RegisterNatives(clazz, &m, 1) == JNI_OK ? JNI_TRUE : JNI_FALSE;
}

// The C++ function's name doubles as the Java method's name, so renaming one means renaming the
// other. The cast discards the function's type, so the compiler cannot notice a signature string
// that disagrees with the parameters.
#define NATIVE(name, sig) native(#name, sig, reinterpret_cast<void*>(name))
const JNINativeMethod gMethods[] = {
        NATIVE(fieldOfSubclass, "(Ljava/lang/reflect/Field;Ljava/lang/Class;)I"),
        NATIVE(findClassOnAttachedThread, "()V"),
        NATIVE(staticMethodOnSubclass, "()V"),
        NATIVE(mirandaMethod, "()Ljava/lang/reflect/Method;"),
        NATIVE(zeroLengthByteBuffer, "()V"),
        NATIVE(byteMethod, "(BBBBBBBBBB)B"),
        NATIVE(shortMethod, "(SSSSSSSSSS)S"),
        NATIVE(booleanMethod, "(ZZZZZZZZZZ)Z"),
        NATIVE(charMethod, "(CCCCCCCCCC)C"),
        NATIVE(isAssignableFrom, "(Ljava/lang/Class;Ljava/lang/Class;)Z"),
        NATIVE(removeLocalObject, "(Ljava/lang/Class;)V"),
        NATIVE(newStringObject, "()V"),
        NATIVE(utfRegion, "(Ljava/lang/String;)V"),
        NATIVE(criticalSections, "(I[B[B)V"),
        NATIVE(callDefaultMethods, "()V"),
        NATIVE(invokeGreeting, "(Lkeltra/artcheck/ArtJniTests$Greeting;Ljava/lang/String;)V"),
        NATIVE(registerSum, "()Z"),
};
#undef NATIVE

}  // namespace

namespace misbehave {

// The count is taken from the array, so a new native needs only a new row. On false, the exception
// RegisterNatives raised, such as NoSuchMethodError for a method the class lacks, is left to the
// caller.
bool registerArtJniTests(JNIEnv* env, jclass tests) {
    return env->RegisterNatives(tests, gMethods, sizeof(gMethods) / sizeof(gMethods[0])) == JNI_OK;
}

}  // namespace misbehave
