// What kind of object a reference argument must name, by its C++ type, as
// ART's check_jni.cc reads its format letters: 'c' (jclass), 's'
// (jstring), 't' (jthrowable), 'a' (any array type), none of them null;
// 'L' (jobject) anything, null included.
#pragma once

#include <jni.h>

#include <string>
#include <type_traits>

namespace artcheck {

enum class Kind { Object, Class, String, Throwable, Array };

template <typename A>
constexpr Kind kindOf() {
    if constexpr (std::is_same_v<A, jclass>) {
        return Kind::Class;
    } else if constexpr (std::is_same_v<A, jstring>) {
        return Kind::String;
    } else if constexpr (std::is_same_v<A, jthrowable>) {
        return Kind::Throwable;
    } else if constexpr (std::is_convertible_v<A, jarray>) {
        return Kind::Array;
    }
    return Kind::Object;
}
static_assert(kindOf<jintArray>() == Kind::Array && kindOf<jobjectArray>() == Kind::Array &&
                      kindOf<jweak>() == Kind::Object,
              "every array type is a jarray; a jweak is a jobject");

// "jclass", "jstring", "jthrowable", "jarray", "jobject".
const char* kindName(Kind kind);

// The classes the kinds are asked against, from the VM at its start.
void initKinds(JNIEnv* env);

// A null argument where ART takes none.
[[noreturn]] void failNull(const char* name, Kind kind);

// |real| (live, not null) names an object of |kind|; |given| is the
// reference as the code under test passed it, by which what is found is
// remembered. Inside a critical region an object not known yet is not
// asked about.
void checkKind(JNIEnv* env, const char* name, Kind kind, jobject given, jobject real);

// The component type of the array |real| names (checkKind(Array) passed):
// 'Z' ... 'D', or 'L' for references and arrays; 0 when not known (inside
// a critical region).
char arrayComponent(JNIEnv* env, jobject given, jobject real);

// The class of |real| as ART prints it: "java.lang.String", "int[]".
std::string prettyTypeOf(JNIEnv* env, jobject real);

// FromReflectedMethod gets a live java.lang.reflect.Method or Constructor,
// FromReflectedField (|field|) a java.lang.reflect.Field.
void checkReflectedMember(JNIEnv* env, const char* name, jobject real, bool field);

// ThrowNew gets a class of throwables (|real| a live class).
void checkThrowableClass(JNIEnv* env, const char* name, jclass real);

// The global reference to java.lang.Class, for the agent's own questions.
jclass classClass();
// Whether |clazz| (the VM's) is java.lang.String.
bool isStringClass(JNIEnv* env, jclass clazz);

}  // namespace artcheck
