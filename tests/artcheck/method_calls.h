// The Call<Type>Method family and NewObject: what the VM says of a method
// ID, and the checks of a call against it.
#pragma once

#include <jni.h>
#include <stdarg.h>

#include <vector>

#include "agent.h"

namespace artcheck {

enum class CallKind { Instance, Nonvirtual, Static, Constructor };

// What the VM says of |mid|, asked once per thread.
const MethodInfo& methodInfo(JNIEnv* env, const char* name, jmethodID mid);

// The method fits the call: a constructor for NewObject; else static or not
// as the call says, returning |returnType|, called on a class that has it
// (static and nonvirtual calls) and on a live receiver that is an instance
// of its declaring class. |given| is the receiver as the code under test
// passed it, |obj| the VM's.
void checkMethodCall(JNIEnv* env, const char* name, CallKind kind, char returnType, jmethodID mid,
                     const MethodInfo& m, jobject given, jobject obj, jclass clazz);

// AllocObject and NewObject: |clazz| (the VM's) is a class objects can be
// made of: not abstract, not an interface, not primitive, not an array.
void checkInstantiable(const char* name, jclass clazz);

// The arguments of a call as jvalues, each reference checked and turned
// into the VM's: from |values| for an A form, from |ap| for the others.
struct CallArguments {
    static constexpr size_t kInline = 16;
    jvalue inlineValues[kInline];
    std::vector<jvalue> heapValues;
};
const jvalue* checkedArguments(JNIEnv* env, const char* name, const MethodInfo& m,
                               const jvalue* values, va_list* ap, CallArguments* out);

}  // namespace artcheck
