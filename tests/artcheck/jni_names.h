// The texts JNI functions take: modified UTF-8, class names, descriptors.
#pragma once

#include <string>

namespace artcheck {

// Why |s| is not (modified) UTF-8 as a JNI string must be, or null. ART
// takes four-byte sequences too; with |fourByteSequences| false they are
// refused, as HotSpot's modified UTF-8 cannot read them.
const char* utfError(const char* s, bool fourByteSequences);

// Why |s| is not modified UTF-8 as ART's CheckJNI reads it (four-byte
// sequences taken), in ART's words: "illegal start byte 0x80" and the
// lines that show the input, byte by byte, the bad one marked. Empty when
// it is.
std::string artUtfError(const char* s);

// One field type of a descriptor at |p|: the end of it, or null.
const char* parseFieldType(const char* p);

// The parameters of method descriptor |sig|, one letter each ('L' for any
// reference, arrays included), and its return type letter ('L' for a
// reference); false when it does not parse.
bool parseMethodDescriptor(const char* sig, std::string* params, char* returnType);

// A name FindClass takes: "java/lang/String", "[Ljava/lang/String;", "[[B".
bool isValidClassName(const char* name);

// A type descriptor as ART prints it: "I" int, "Ljava/lang/String;"
// java.lang.String, "[[B" byte[][].
std::string prettyDescriptor(const std::string& descriptor);

// A method as ART prints it: "java.lang.String k.C.m(int, java.lang.Object)",
// from the declaring class's name, the method's name and its descriptor.
std::string prettyMethod(const std::string& declaring, const char* name, const char* sig);

}  // namespace artcheck
