#include "views/value_format.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>

const char* flagName(unsigned bit) {
    return bit < FLP_BATCH_FLAG_COUNT ? FLP_BATCH_FLAG_NAMES[bit].name : "?";
}

// --- numbers ---

void appendHex(TextBuffer* out, uint64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof(text), value, 16);
    out->append(text, static_cast<size_t>(end.ptr - text));
}

// %.*f without printf. For the table's magnitudes the exact binary value is
// scaled by 10^precision in 128-bit integers and rounded half to even, as
// printf rounds; anything larger goes to std::to_chars.
char* writeFixed(char* text, char* end, double value, int precision) {
    static const uint64_t kPow5[] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625};
    static const uint64_t kPow10[] = {1,      10,      100,      1000,     10000,
                                      100000, 1000000, 10000000, 100000000};
    const double a = fabs(value);
    if (!(a < 1e10) || precision < 0 || precision > 8) {
        return std::to_chars(text, end, value, std::chars_format::fixed, precision).ptr;
    }
    int e = 0;
    const double fraction = frexp(a, &e);  // a = fraction * 2^e, fraction in [0.5, 1)
    const uint64_t m = static_cast<uint64_t>(ldexp(fraction, 53));
    const int shift = e - 53 + precision;  // a * 10^p = m * 5^p * 2^shift
    const unsigned __int128 x = static_cast<unsigned __int128>(m) * kPow5[precision];
    uint64_t n;
    if (a == 0) {
        n = 0;
    } else if (shift >= 0) {
        n = static_cast<uint64_t>(x << shift);
    } else if (-shift >= 128) {
        n = 0;  // far below half a unit of the last place
    } else {
        const int s = -shift;
        unsigned __int128 q = x >> s;
        const unsigned __int128 rest = x - (q << s);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
        n = static_cast<uint64_t>(q);
    }
    char* p = text;
    if (signbit(value)) *p++ = '-';
    p = std::to_chars(p, end, n / kPow10[precision]).ptr;
    if (precision > 0) {
        *p++ = '.';
        uint64_t f = n % kPow10[precision];
        for (int i = precision - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        p += precision;
    }
    return p;
}

void appendFixed(TextBuffer* out, double value, int precision) {
    char text[400];  // a double's 309 integer digits and more
    out->append(text, static_cast<size_t>(writeFixed(text, text + sizeof(text), value, precision) -
                                          text));
}

namespace {

// |value| (finite) in %g's style with its shortest round-trip digits, and
// an exponent once it has |minPrecision| or more integer digits, or fewer
// than -4; with |real|, ".0" where that holds no fraction or exponent.
// Written in place from to_chars' scientific form, [-]d[.ddd]e±dd[d], whose
// exponent has at least two digits, as %g's has: that form stands as it
// is, and the others move its digits within it, a byte at a time (a
// handful of them: cheaper than a copy through a buffer).
template <typename T>
char* writeGeneral(char* const start, T value, int minPrecision, bool real) {
    char* const end =
            std::to_chars(start, start + kShortestRoom, value, std::chars_format::scientific).ptr;
    char* const d = start + (*start == '-');  // the first digit
    char* const e = end - 4;                  // the 'e' of e±dd
    if (*e != 'e') return end;  // e±ddd: far outside the range written without an exponent
    int exp = (end[-2] - '0') * 10 + (end[-1] - '0');
    if (e[1] == '-') exp = -exp;
    const int n = d[1] == '.' ? static_cast<int>(e - d) - 1 : 1;  // digits
    if (exp < -4 || exp >= std::max(n, minPrecision)) return end;
    // The digits are d[0] and d[2..n]; d[1] is the point, when n > 1.
    if (exp < 0) {  // 0.000ddd: the digits move right by 1 - exp
        const int shift = 1 - exp;
        for (int i = n; i >= 2; --i) d[i - 1 + shift] = d[i];
        d[shift] = d[0];
        d[0] = '0', d[1] = '.';
        for (int i = 2; i < shift; ++i) d[i] = '0';
        return d + shift + n;
    }
    for (int i = 1; i < n && i <= exp; ++i) d[i] = d[i + 1];  // the integer digits close up
    if (n <= exp + 1) {                                       // an integer: zeros to its units
        char* p = d + n;
        for (int i = n; i <= exp; ++i) *p++ = '0';
        if (real) *p++ = '.', *p++ = '0';
        return p;
    }
    d[exp + 1] = '.';  // the fraction's digits stand where they were
    return d + n + 1;
}

template <typename T>
void appendGeneral(TextBuffer* out, T value, int minPrecision, bool real) {
    char* const start = out->tail(kShortestRoom);
    out->grew(static_cast<size_t>(writeGeneral(start, value, minPrecision, real) - start));
}

}  // namespace

void markAsReal(TextBuffer* out, size_t start) {
    const char* digits = out->data() + start;
    const size_t n = out->size() - start;
    if (memchr(digits, '.', n) == nullptr && memchr(digits, 'e', n) == nullptr) out->append(".0");
}

void appendNonFinite(TextBuffer* out, double v, const char* nan, const char* inf) {
    if (isnan(v)) {
        out->append(nan);
        return;
    }
    if (v < 0) out->push_back('-');
    out->append(inf);
}

void appendDecimal(TextBuffer* out, double value) {
    char text[400];
    const auto end = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
    out->append(text, static_cast<size_t>(end.ptr - text));
}

void appendDecimal(TextBuffer* out, float value) {
    char text[100];
    const auto end = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
    out->append(text, static_cast<size_t>(end.ptr - text));
}

void appendShortest(TextBuffer* out, double value) {
    appendGeneral(out, value, 15, false);
}

void appendShortest(TextBuffer* out, float value) {
    appendGeneral(out, value, 6, false);
}

void appendShortestReal(TextBuffer* out, double value) {
    appendGeneral(out, value, 15, true);
}

void appendShortestReal(TextBuffer* out, float value) {
    appendGeneral(out, value, 6, true);
}

char* writeShortestReal(char* text, double value) {
    return writeGeneral(text, value, 15, true);
}

char* writeShortestReal(char* text, float value) {
    return writeGeneral(text, value, 6, true);
}

std::string strprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}

// --- times ---

namespace {

constexpr unsigned kSecondsPerHour = 3600;
constexpr unsigned kSecondsPerMinute = 60;

// Days since 1970-01-01 to a civil date (proleptic Gregorian), exact for the
// whole int64 range of days this tool can see (Howard Hinnant's algorithm).
void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    constexpr int64_t kDaysFrom0000To1970 = 719468;  // from 0000-03-01, the era's start
    constexpr int64_t kDaysPerEra = 146097;          // 400 years
    z += kDaysFrom0000To1970;
    const int64_t era = (z >= 0 ? z : z - (kDaysPerEra - 1)) / kDaysPerEra;
    const unsigned doe = static_cast<unsigned>(z - era * kDaysPerEra);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

char* writeDigits(char* text, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        text[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return text + width;
}

}  // namespace

char* writeIsoTime(char* text, int64_t millis) {
    // Floor division, so times before 1970 come out right.
    int64_t days = millis / kMillisPerDay;
    int64_t rest = millis % kMillisPerDay;
    if (rest < 0) {
        rest += kMillisPerDay;
        days -= 1;
    }
    int64_t year;
    unsigned month, day;
    civilFromDays(days, &year, &month, &day);
    const unsigned ms = static_cast<unsigned>(rest % kMillisPerSecond);
    const unsigned secs = static_cast<unsigned>(rest / kMillisPerSecond);

    // The year as printf's "%04" PRId64 writes it: at least four characters,
    // the sign included.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), year < 0 ? -year : year);
    const size_t n = static_cast<size_t>(end.ptr - digits);
    char* p = text;
    if (year < 0) *p++ = '-';
    for (size_t width = year < 0 ? 3 : 4; n < width; --width) *p++ = '0';
    memcpy(p, digits, n);
    p += n;
    *p++ = '-';
    p = writeDigits(p, month, 2);
    *p++ = '-';
    p = writeDigits(p, day, 2);
    *p++ = 'T';
    p = writeDigits(p, secs / kSecondsPerHour, 2);
    *p++ = ':';
    p = writeDigits(p, secs / kSecondsPerMinute % 60, 2);
    *p++ = ':';
    p = writeDigits(p, secs % kSecondsPerMinute, 2);
    *p++ = '.';
    p = writeDigits(p, ms, 3);
    *p++ = 'Z';
    return p;
}

void appendIsoTime(TextBuffer* out, int64_t millis) {
    char* const text = out->tail(kIsoTimeMax);
    out->grew(static_cast<size_t>(writeIsoTime(text, millis) - text));
}

std::string isoTime(int64_t millis) {
    char text[kIsoTimeMax];
    return std::string(text, writeIsoTime(text, millis));
}

std::string secondsOfMillis(int64_t millis, int minDecimals) {
    const bool negative = millis < 0;
    const uint64_t m = negative ? 0 - static_cast<uint64_t>(millis) : static_cast<uint64_t>(millis);
    std::string s =
            strprintf("%s%llu.%03u", negative ? "-" : "", static_cast<unsigned long long>(m / 1000),
                      static_cast<unsigned>(m % 1000));
    const size_t keep = s.size() - 3 + static_cast<size_t>(minDecimals);
    while (s.size() > keep && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// --- text ---

namespace {

// The length of the well-formed UTF-8 sequence at |p| (before |end|), or 0
// when it is not one: no overlong forms, no surrogates, nothing past
// U+10FFFF (RFC 3629).
size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the bounds of the second byte
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < n || p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < n; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return n;
}

}  // namespace

void appendJsonString(TextBuffer* out, const char* s) {
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned char* end = p + strlen(s);
    out->push_back('"');
    while (p < end) {
        const size_t n = utf8SequenceLength(p, end);
        if (n == 0) {
            out->append("\xEF\xBF\xBD");  // U+FFFD for a byte that is not UTF-8
            ++p;
        } else if (*p == '"' || *p == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(*p++));
        } else if (*p < 0x20) {
            out->append("\\u00");
            out->push_back(kHex[*p >> 4]);
            out->push_back(kHex[*p & 0xF]);
            ++p;
        } else {
            out->append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
    out->push_back('"');
}

void appendCsvText(TextBuffer* out, const char* s) {
    const bool guarded = *s != 0 && strchr("=+-@\t\r'", *s) != nullptr;
    if (strpbrk(s, ",\"\r\n") == nullptr) {
        if (guarded) out->push_back('\'');
        out->append(s);
        return;
    }
    out->push_back('"');
    if (guarded) out->push_back('\'');
    for (const char* p = s; *p != 0; ++p) {
        if (*p == '"') out->push_back('"');
        out->push_back(*p);
    }
    out->push_back('"');
}

void appendHtmlText(TextBuffer* out, const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        const size_t n = utf8SequenceLength(p, end);
        if (n == 0) {
            out->append("\xEF\xBF\xBD");
            ++p;
            continue;
        }
        switch (*p) {
            case '&': out->append("&amp;"); break;
            case '<': out->append("&lt;"); break;
            case '>': out->append("&gt;"); break;
            case '"': out->append("&quot;"); break;
            case '\r': out->append("&#13;"); break;
            default: out->append(reinterpret_cast<const char*>(p), n);
        }
        p += n;
    }
}

void appendXmlText(TextBuffer* out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '&': out->append("&amp;"); break;
            case '<': out->append("&lt;"); break;
            case '>': out->append("&gt;"); break;
            case '"': out->append("&quot;"); break;
            default: out->push_back(c);
        }
    }
}
