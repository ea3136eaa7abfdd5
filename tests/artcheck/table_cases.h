// Test only: the cases the table of every function (jni_functions.def)
// gives by itself. For each row, every letter ART checks, every flag and
// every base function's abort is broken once, in a program of its own
// (table_cases.cpp makes the call, table_list.cpp prints the case with ART's
// verdict), and every row is called once correctly, with an exception
// pending where its flags allow it and inside a critical region where they
// allow that. A new row gets its cases by joining the table.
#pragma once

#include <stddef.h>

#include "jni_functions.h"

namespace tablecases {

using artcheck::FunctionRow;

// What a case breaks: one argument (by its letter), the pending exception
// or the critical region the row's flags refuse, the env, or one abort of
// the base function.
enum class Break {
    None,              // the correct call
    Letter,            // the argument |arg| by its letter: see below
    NullUtf,           // a 'u' argument null where the flags refuse it
    Pending,           // an exception pending, the flags not kExcepOkay
    Critical,          // inside a critical region, the flags not kCritOkay
    ReleaseUnopened,   // a critical release with no critical region open
    UnattachedEnv,     // the env called from a thread that is not attached
    OtherThreadEnv,    // the env called from another attached thread
    NullObject,        // kNullObject: the object null
    NullBuffer,        // kNullBuffer: a region's buffer null for a length
    NullChars,         // kNullChars: NewString's chars null for a count
    NullVm,            // kNullVm
    PrimitiveElement,  // kObjectElementClass: an array of int objects
    WrongElement,      // kInitialElement: an initial element of another class
    NegativeCapacity,  // kDirectBuffer: a capacity below 0
    NullAddress,       // kDirectBuffer: a null address for a capacity
};

struct Case {
    Break what;
    size_t arg;  // for Letter and NullUtf: the argument (0 the first after the env)
};

// How a broken letter is made, as the letter asks: 'c' a jstring, 's' an
// Integer, 't' and 'a' a String, 'L' a deleted local, 'f' and 'm' null,
// 'u' a byte no modified UTF-8 starts with (a release's chars: null), 'z'
// -1, 'I' -1 (which ART takes: the base function answers), 'b' and 'Z' 2,
// 'r' 3, '.' a method of another return type (a call) or one that is not a
// constructor (NewObject).
constexpr bool letterBreaks(char c) {
    switch (c) {
        case 'c':
        case 's':
        case 't':
        case 'a':
        case 'L':
        case 'f':
        case 'm':
        case 'u':
        case 'z':
        case 'I':
        case 'b':
        case 'Z':
        case 'r':
        case '.': return true;
        default: return false;  // 'p', 'J' and the narrow types: taken as they come
    }
}

// Whether the critical region the row's flags refuse is broken by calling
// inside one: every function but the critical ones and those ART allows.
constexpr bool refusedInCritical(unsigned flags) {
    return (flags & (artcheck::kCritOkay | artcheck::kCritGet | artcheck::kCritRelease)) == 0;
}

constexpr bool isFunction(const FunctionRow& row) {
    return (row.flags & artcheck::kNotAFunction) == 0;
}

}  // namespace tablecases
