#include "doors/shown_name.h"

#include <stdio.h>

namespace {

// The length of the UTF-8 sequence at |s|[i], or 0 where none starts there.
size_t utf8Length(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0xc2 && c <= 0xdf   ? 2
                     : c >= 0xe0 && c <= 0xef ? 3
                     : c >= 0xf0 && c <= 0xf4 ? 4
                                              : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
    }
    return n;
}

void appendEscaped(std::string* out, const char* format, unsigned value) {
    char text[8];
    snprintf(text, sizeof(text), format, value);
    out->append(text);
}

}  // namespace

std::string shownName(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7f) {
            appendEscaped(&out, "\\x%02x", c);
            ++i;
        } else if (c < 0x80) {
            out.push_back(bytes[i++]);
        } else if (const size_t n = utf8Length(bytes, i)) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + 1]);
            if (c == 0xc2 && next < 0xa0) {
                appendEscaped(&out, "\\u%04x", next);  // U+0080 to U+009F
            } else {
                out.append(bytes, i, n);
            }
            i += n;
        } else if (c < 0xa0) {
            appendEscaped(&out, "\\x%02x", c);  // a lone C1 byte
            ++i;
        } else {
            out.push_back(bytes[i++]);
        }
    }
    return out;
}
