#include "jni_names.h"

#include <stdio.h>
#include <string.h>

namespace artcheck {

const char* utfError(const char* s, bool fourByteSequences) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0) {
        const unsigned char c = *p++;
        int more;
        if (c < 0x80) {
            more = 0;
        } else if (c < 0xC0) {
            return "illegal continuation byte";
        } else if (c < 0xE0) {
            more = 1;
        } else if (c < 0xF0) {
            more = 2;
        } else if (c < 0xF8 && fourByteSequences) {
            more = 3;
        } else if (c < 0xF8) {
            return "illegal start byte (four-byte sequences are not modified UTF-8)";
        } else {
            return "illegal start byte";
        }
        // A NUL inside a sequence also fails this test, so the scan cannot run past the
        // terminator: for bytes E2 82 00, |more| is 2, 82 passes and 00 is refused.
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return "truncated or malformed multi-byte sequence";
        }
    }
    return nullptr;
}

std::string artUtfError(const char* s) {
    // By the lead byte's high four bits: 0-7 one byte; 8-b no lead byte;
    // c-d one continuation byte, e two, f (its next bit clear) three.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned char* bad = nullptr;
    const char* kind = nullptr;
    while (*p != 0 && bad == nullptr) {
        const unsigned char lead = *p++;
        int more = 0;
        switch (lead >> 4) {
            case 0x8:
            case 0x9:
            case 0xa:
            case 0xb: more = -1; break;
            case 0xc:
            case 0xd: more = 1; break;
            case 0xe: more = 2; break;
            case 0xf: more = (lead & 0x08) == 0 ? 3 : -1; break;
            default: break;
        }
        if (more < 0) {
            bad = p - 1;
            kind = "start";
        }
        for (int i = 0; i < more && bad == nullptr; ++i, ++p) {
            if ((*p & 0xc0) != 0x80) {
                bad = p;
                kind = "continuation";
            }
        }
    }
    if (bad == nullptr) return "";
    char head[64];
    snprintf(head, sizeof(head), "illegal %s byte %#x", kind, static_cast<unsigned>(*bad));
    std::string input;
    for (const unsigned char* q = reinterpret_cast<const unsigned char*>(s); *q != 0; ++q) {
        char byte[8];
        snprintf(byte, sizeof(byte), q == bad ? "<0x%02x>" : "0x%02x", static_cast<unsigned>(*q));
        if (!input.empty()) input += ' ';
        input += byte;
    }
    return std::string(head) + "\n    string: '" + s + "'\n    input: '" + input + "'";
}

namespace {

// A binary class name in slash form, from |p| to |end|: segments of one
// character or more, none of them holding '.', ';' or '['.
bool isBinaryName(const char* p, const char* end) {
    if (p == end) return false;
    bool segmentStart = true;
    for (; p < end; ++p) {
        if (*p == '/') {
            // Refuses "/a" and "a//b"; the final return refuses "a/", which ends with a segment
            // still to start.
            if (segmentStart) return false;
            segmentStart = true;
            continue;
        }
        if (*p == '.' || *p == ';' || *p == '[' || *p == '(' || *p == ')') return false;
        segmentStart = false;
    }
    return !segmentStart;
}

// One character of a class name as ART's descriptor check takes it
// (descriptors_names.cc, IsValidPartOfMemberNameUtf8), from |*p|, which it
// advances: in ASCII a letter, a digit, '$', '-', '_' or a space; past
// ASCII any character but the C1 controls and an encoded NUL (below
// U+00A0), the format characters U+200B..U+200F and U+2028..U+202E, the
// specials U+FFF0..U+FFFF and a surrogate not in a pair. The text is
// UTF-8 already (its 'u' check comes first).
bool artNameCharacter(const unsigned char** p) {
    const unsigned char c = *(*p)++;
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '$' || c == '-' || c == '_' || c == ' ';
    }
    if (c >= 0xF0) {  // a four-byte sequence: a supplementary character
        for (int i = 0; i < 3 && **p != 0; ++i) ++*p;
        return true;
    }
    auto unit = [](const unsigned char** q, unsigned char lead) {
        unsigned u = lead < 0xE0 ? lead & 0x1Fu : lead & 0x0Fu;
        for (int i = lead < 0xE0 ? 1 : 2; i > 0 && **q != 0; --i) u = (u << 6) | (*(*q)++ & 0x3Fu);
        return u;
    };
    const unsigned u = unit(p, c);
    if (u < 0xA0) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {  // a leading surrogate: its trailing one next
        const unsigned char next = **p;
        if (next < 0xE0 || next >= 0xF0) return false;
        ++*p;
        const unsigned v = unit(p, next);
        return v >= 0xDC00 && v <= 0xDFFF;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if ((u >= 0x200B && u <= 0x200F) || (u >= 0x2028 && u <= 0x202E)) return false;
    return u < 0xFFF0;
}

// Whether every character of |name| but its structure ('/', ';', '[') is
// one ART's descriptor check takes.
bool artNameCharacters(const char* name) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    while (*p != 0) {
        if (*p == '/' || *p == ';' || *p == '[') {
            ++p;
        } else if (!artNameCharacter(&p)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Text after the type is left for the caller to judge: "[[I)V" returns the position of ')'. 'V' is
// no field type, so "V" and "[V" give null.
const char* parseFieldType(const char* p) {
    while (*p == '[') ++p;
    switch (*p) {
        case 'Z':
        case 'B':
        case 'C':
        case 'S':
        case 'I':
        case 'J':
        case 'F':
        case 'D': return p + 1;
        case 'L': {
            const char* end = strchr(p, ';');
            if (end == nullptr || !isBinaryName(p + 1, end)) return nullptr;
            return end + 1;
        }
        default: return nullptr;
    }
}

// "(I[JLjava/lang/String;)V" gives "ILL" and 'V'. On false the outputs may be partly written, so
// use them only on true.
bool parseMethodDescriptor(const char* sig, std::string* params, char* returnType) {
    if (sig == nullptr || *sig != '(') return false;
    params->clear();
    const char* p = sig + 1;
    // A missing ')' ends the loop too, as parseFieldType returns null at the NUL.
    while (*p != ')') {
        const char* end = parseFieldType(p);
        if (end == nullptr) return false;
        params->push_back(*p == '[' ? 'L' : *p);
        p = end;
    }
    ++p;
    // Void is taken here because parseFieldType refuses it, which also keeps it out of the
    // parameters.
    if (*p == 'V') {
        *returnType = 'V';
        return p[1] == '\0';
    }
    const char* end = parseFieldType(p);
    *returnType = *p == '[' ? 'L' : *p;
    return end != nullptr && *end == '\0';
}

bool isValidClassName(const char* name) {
    // An array has no more than 255 dimensions (IsValidClassName).
    if (strspn(name, "[") > 255 || !artNameCharacters(name)) return false;
    if (*name == '[') {
        const char* end = parseFieldType(name);
        return end != nullptr && *end == '\0';
    }
    return isBinaryName(name, name + strlen(name));
}

std::string prettyDescriptor(const std::string& descriptor) {
    size_t dims = 0;
    while (dims < descriptor.size() && descriptor[dims] == '[') ++dims;
    const std::string element = descriptor.substr(dims);
    std::string pretty;
    switch (element.empty() ? '?' : element[0]) {
        case 'Z': pretty = "boolean"; break;
        case 'B': pretty = "byte"; break;
        case 'C': pretty = "char"; break;
        case 'S': pretty = "short"; break;
        case 'I': pretty = "int"; break;
        case 'J': pretty = "long"; break;
        case 'F': pretty = "float"; break;
        case 'D': pretty = "double"; break;
        case 'V': pretty = "void"; break;
        case 'L':
            // Strips 'L' and ';' only when a name lies between them; a bare "L" or "L;" is printed
            // as it is.
            pretty = element.size() > 2 && element.back() == ';'
                             ? element.substr(1, element.size() - 2)
                             : element;
            for (char& c : pretty) c = c == '/' ? '.' : c;
            break;
        default: pretty = element; break;
    }
    for (size_t i = 0; i < dims; ++i) pretty += "[]";
    return pretty;
}

// |sig| must hold at least its '('. "(I[J)V" for m of k.C gives "void k.C.m(int, long[])";
// parameters stop at the first that does not parse.
std::string prettyMethod(const std::string& declaring, const char* name, const char* sig) {
    std::string params;
    const char* p = sig + 1;
    while (*p != ')' && *p != '\0') {
        const char* end = parseFieldType(p);
        if (end == nullptr) break;
        if (!params.empty()) params += ", ";
        params += prettyDescriptor(std::string(p, end));
        p = end;
    }
    const char* ret = strchr(sig, ')');
    return prettyDescriptor(ret != nullptr ? ret + 1 : "?") + " " + declaring + "." + name + "(" +
           params + ")";
}

}  // namespace artcheck
