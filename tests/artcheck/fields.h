// Field IDs and the Get/Set<Type>Field family, as ART's CheckFieldAccess
// checks them.
//
// HotSpot's jfieldID of an instance field is its offset, so the same value
// names a field of every class that has one at that offset; the agent
// keeps, for each value the code under test got, every field it named,
// and takes the one of the object's class.
#pragma once

#include <jni.h>

namespace artcheck {

// GetFieldID or GetStaticFieldID of the code under test returned |fid| for
// |clazz| (the VM's).
void noteFieldID(JNIEnv* env, jclass clazz, jfieldID fid, bool isStatic);

// A Get/Set<Type>Field call: |object| (the VM's; a class for the static
// forms; |given| as the code under test passed it) has the field |fid|
// names, static or not as the call is, of |type| ('I'; 'L' for a
// reference). An ID the agent never saw handed out is taken as it is.
void checkFieldAccess(JNIEnv* env, const char* name, jobject given, jobject object, jfieldID fid,
                      bool isStatic, char type);

}  // namespace artcheck
