// Test only: prints the cases of one class that the table of every
// function gives (table_cases.h), one a line, "FUNCTION CASE|RULE|VERDICT",
// the verdict in ART's words as expect_verdict.sh reads it.
//   artcheck_table_list CLASS JDK [bare]
// CLASS is a letter (z I u c s t a L f m r b Z .), "pending", "critical",
// "env" or "base"; JDK the running JDK's major version (the two functions
// newer JDKs added are left out below theirs); "bare" when the cases run
// without -Xcheck:jni beneath the agent.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "table_cases.h"

namespace {

using namespace artcheck;
using tablecases::Break;

// Searching backwards from position 0 can match at position 0 only, so this is a prefix test that
// never scans the rest of the name.
bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The fixture's methods (TableCases.Fixture): i()I, v()V and their static
// twins si()I, sv()V; the one of another return type than the call's.
std::string otherMethod(const std::string& name) {
    // CallStaticIntMethod gives "sv\(\)V" and CallObjectMethod gives "i\(\)I": an int call gets
    // the void method, and any other call gets the int one, so the return type differs either way.
    // The parentheses are escaped because the result is pasted into a verdict, which is a regular
    // expression.
    const bool isStatic = startsWith(name, "CallStatic");
    const bool isInt = name.find("IntMethod") != std::string::npos;
    return std::string(isStatic ? "s" : "") + (isInt ? "v\\(\\)V" : "i\\(\\)I");
}

// Whether the cases run without -Xcheck:jni beneath the agent.
bool gBare = false;

// The dots after Thread and after the quoted name stand for brackets, which would be special
// characters in the pattern.
const char* const kMain = "thread Thread.tid=[0-9]+,\"main\".";

// The verdict can hold a '|' of its own, as "(Array|String)" does, so a reader has to split the
// line from the left.
void print(const std::string& function, const std::string& id, Rule rule,
           const std::string& verdict) {
    printf("%s %s|%s|%s\n", function.c_str(), id.c_str(), ruleRow(rule).name, verdict.c_str());
}

// Prints one case for each argument of the row that has this letter, so a row may give several
// lines or none. The id carries the argument's position, which keeps them apart.
void letterCases(const FunctionRow& row, char letter) {
    const std::string f = row.name;
    const std::string in = ", in " + f;
    // The scan starts past the first letter, so the row's string must not be empty. The letter at
    // index i is argument i - 1, counted as Case::arg counts: a match at index 2 prints "letter1".
    for (size_t i = 1; row.letters[i] != '\0'; ++i) {
        const char c = row.letters[i];
        if (c != letter) continue;
        const std::string id = "letter" + std::to_string(i - 1);
        // This test has to come before the next one, which has the same condition apart from gBare
        // and would print HotSpot's fatal error. The verdict "-" stands for a call that nothing
        // refuses.
        if ((row.flags & kCritRelease) != 0 && (c == 's' || c == 'a') && gBare) {
            // Without -Xcheck:jni beneath, nothing refuses it (README).
            print(f, id, c == 's' ? Rule::ArgumentKind : Rule::ArrayArgument, "-");
            continue;
        }
        if ((row.flags & kCritRelease) != 0 && (c == 's' || c == 'a')) {
            // Inside the critical region a release ends, the agent asks the
            // VM nothing (README): an object it has not seen as an argument
            // before the region is HotSpot's to refuse, in HotSpot's words.
            print(f, id, c == 's' ? Rule::ArgumentKind : Rule::ArrayArgument,
                  "fatal:^FATAL ERROR in native method: (JNI string operation received a "
                  "non-string|Non-array passed to JNI array operations)$");
            continue;
        }
        // The letters handled here are the ones letterBreaks accepts. A letter added there but not
        // here falls to the default and silently prints no case.
        switch (c) {
            case 'c':
                print(f, id, Rule::ArgumentKind, "jclass has wrong type: java.lang.String" + in);
                break;
            case 's':
                print(f, id, Rule::ArgumentKind, "jstring has wrong type: java.lang.Integer" + in);
                break;
            case 't':
                print(f, id, Rule::ArgumentKind,
                      "jthrowable has wrong type: java.lang.String" + in);
                break;
            case 'a':
                print(f, id, Rule::ArrayArgument,
                      "jarray argument has non-array type: java.lang.String" + in);
                break;
            case 'L':
                // Matches the text resolveLocal builds for a deleted local. The address and the
                // index change from run to run, so both are left as patterns.
                print(f, id, Rule::LiveReference,
                      "JNI ERROR \\(app bug\\): jobject is an invalid local reference: 0x[0-9a-f]+ "
                      "\\(deleted reference at index [0-9]+\\)" +
                              in);
                break;
            case 'f': print(f, id, Rule::FieldID, "jfieldID was NULL" + in); break;
            case 'm': print(f, id, Rule::MethodID, "jmethodID was NULL" + in); break;
            case 'u':
                // For a release the broken argument is already a null, so the row gives this one
                // case and leaves before the nullUtf case below.
                if ((row.flags & kRelease) != 0) {
                    print(f, id, Rule::ModifiedUtf8, "non-nullable argument was NULL" + in);
                    break;
                }
                print(f, id, Rule::ModifiedUtf8, "input is not valid Modified UTF-8: .*" + in);
                // A row that refuses null gives two lines for the same argument: at index 2,
                // "letter1" for the bad byte and "nullUtf1" for the null. The dot after char
                // stands for the asterisk, which would otherwise be a quantifier.
                if ((row.flags & kNullableUtf) == 0) {
                    print(f, "nullUtf" + std::to_string(i - 1), Rule::ModifiedUtf8,
                          "non-nullable const char. was NULL" + in);
                }
                break;
            case 'z': print(f, id, Rule::Jsize, "negative jsize: -1" + in); break;
            case 'I':
                // A plain int: ART's base function answers.
                if ((row.base & kIndexThrows) != 0) {
                    // The outcome is an exception, not an abort, so the verdict starts with
                    // "throws:" and has no ", in FUNCTION" ending. One pattern serves both the
                    // array and the string functions.
                    print(f, id, Rule::IndexArgument,
                          "throws:java.lang.(Array|String)IndexOutOfBoundsException: .*");
                } else if ((row.base & kLocalCapacity) != 0) {
                    print(f, id, Rule::LocalCapacity,
                          "throws:java.lang.IllegalStateException: JNI_ERR");
                } else if ((row.base & kMethodCount) != 0) {
                    print(f, id, Rule::BaseAbort, "negative method count: -1" + in);
                } else {
                    // With none of the three base flags set, the -1 is expected to pass without a
                    // report.
                    print(f, id, Rule::IndexArgument, "-");
                }
                break;
            case 'b':
            case 'Z': print(f, id, Rule::JbooleanValue, "unexpected jboolean value: 2" + in); break;
            case 'r':
                print(f, id, Rule::ReleaseMode, "unknown value for release mode: 3" + in);
                break;
            case '.':
                // A constructor call is given the fixture's ordinary method i, so the complaint is
                // about the kind of method. Other calls are given a real method whose return type
                // does not fit.
                if ((row.extras & kConstructor) != 0) {
                    print(f, id, Rule::Constructor,
                          "expected a constructor but got "
                          "keltra.artcheck.TableCases.Fixture.i\\(\\)I" +
                                  in);
                } else {
                    print(f, id, Rule::MethodAndSig,
                          "the return type of keltra.artcheck.TableCases.Fixture." +
                                  otherMethod(f) + " does not match " + f + in);
                }
                break;
            default: break;
        }
    }
}

// The tests are independent, and a row whose flags permit the situation prints nothing. Any class
// name other than "pending", "critical" and "env" also prints nothing.
void flagCases(const FunctionRow& row, const std::string& what) {
    const std::string f = row.name;
    const std::string in = ", in " + f;
    if (what == "pending" && (row.flags & kExcepOkay) == 0) {
        print(f, "pending", Rule::PendingException,
              "JNI " + f + " called with pending exception java.lang.IllegalStateException" + in);
    }
    if (what == "critical" && tablecases::refusedInCritical(row.flags)) {
        print(f, "critical", Rule::CriticalRegion,
              std::string(kMain) + " using JNI after critical get" + in);
    }
    // Never printed together with the case above, because refusedInCritical is false for a row
    // with kCritRelease. A row with kCritOkay or kCritGet and no kCritRelease gives neither.
    if (what == "critical" && (row.flags & kCritRelease) != 0) {
        print(f, "releaseUnopened", Rule::CriticalRelease,
              std::string(kMain) + " called too many critical releases" + in);
    }
    // No flag excuses a row from these two, so every row that reaches here gives both.
    if (what == "env") {
        print(f, "unattachedEnv", Rule::ThreadEnv,
              "a thread \\(tid [0-9]+ is making JNI calls without being attached" + in);
        // The first thread is the caller, whose name is left open; the second is the one the env
        // belongs to, here main.
        print(f, "otherThreadEnv", Rule::ThreadEnv,
              "thread Thread.tid=[0-9]+,\"[^\"]*\". using JNIEnv. from thread "
              "Thread.tid=[0-9]+,\"main\"." +
                      in);
    }
}

// The flags are tested one by one and not as alternatives, so a row with several of them gives a
// case for each.
void baseCases(const FunctionRow& row) {
    const std::string f = row.name;
    const std::string in = ", in " + f;
    if ((row.base & kNullObject) != 0)
        print(f, "nullObject", Rule::BaseNullArgument, "java_object == null" + in);
    if ((row.base & kNullVm) != 0) print(f, "nullVm", Rule::BaseNullArgument, "vm == null" + in);
    if ((row.base & kNullChars) != 0) {
        print(f, "nullChars", Rule::BaseAbort, "chars == null && char_count > 0" + in);
    }
    // GetStringRegion keeps its own name, while GetIntArrayRegion is reported as
    // GetPrimitiveArrayRegion and SetIntArrayRegion as SetPrimitiveArrayRegion. The shared ending
    // with the row's name would therefore not match for arrays.
    if ((row.base & kNullBuffer) != 0) {
        // The base function's name, as ART's abort gives it.
        const std::string base = f.find("String") != std::string::npos ? f
                                 : startsWith(f, "Get")                ? "GetPrimitiveArrayRegion"
                                                                       : "SetPrimitiveArrayRegion";
        print(f, "nullBuffer", Rule::BaseNullArgument, "buf == null, in " + base);
    }
    if ((row.base & kObjectElementClass) != 0) {
        print(f, "primitiveElement", Rule::BaseAbort, "not an object type: int" + in);
    }
    if ((row.base & kInitialElement) != 0) {
        print(f, "wrongElement", Rule::ArrayElementType,
              "cannot assign object of type 'java.lang.String' to array with element type of "
              "'keltra.artcheck.TableCases.Fixture'" +
                      in);
    }
    // One flag gives two cases: a capacity of -1, and a null address with a capacity of 8.
    if ((row.base & kDirectBuffer) != 0) {
        print(f, "negativeCapacity", Rule::BaseAbort, "negative buffer capacity: -1" + in);
        print(f, "nullAddress", Rule::BaseAbort, "non-zero capacity for nullptr pointer: 8" + in);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && strcmp(argv[3], "bare") == 0)) {
        fprintf(stderr, "usage: artcheck_table_list CLASS JDK [bare]\n");
        return 2;
    }
    // The check above lets a fourth argument through only if it is "bare", so the count alone
    // decides. It must be set before the loop, since letterCases reads it.
    gBare = argc == 4;
    const std::string what = argv[1];
    // Text that is not a number gives 0, which leaves out both of the newer functions.
    const int jdk = atoi(argv[2]);
    for (size_t slot = 0; slot < kFunctionRowCount; ++slot) {
        const FunctionRow& row = rowOf(slot);
        if (!tablecases::isFunction(row)) continue;
        // On JDK 21, for example, kIsVirtualThread is kept and kGetStringUTFLengthAsLong is
        // skipped.
        if ((slot == kIsVirtualThread && jdk < 19) ||
            (slot == kGetStringUTFLengthAsLong && jdk < 24)) {
            continue;
        }
        // A single character is taken as a letter, so the name of a new group of cases must be
        // longer than one.
        if (what.size() == 1) {
            letterCases(row, what[0]);
        } else if (what == "base") {
            baseCases(row);
        } else {
            flagCases(row, what);
        }
    }
    // Output is buffered, so a failed write may show only at the flush. Returning 2 then keeps a
    // cut-off list from passing for a complete one.
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 2;
}
