/*
 * How flp-decode writes one value: numbers (shortest round-trip, fixed
 * decimals, integers, hex), times, flag names, and text escaped for JSON,
 * CSV and XML, appended to a TextBuffer. Every view and export writes a
 * fix's values through these (the SVG's pixel positions and colours are
 * its drawing, not values, and go through its own printf); nothing here
 * does I/O.
 */
#ifndef FLP_VALUE_FORMAT_H
#define FLP_VALUE_FORMAT_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <new>
#include <string>

#include "flp_batch_record.h"
#include "model/entry.h"
#include "model/times.h"

// Text being built for output: a growing buffer whose appends are inline
// (a fix of CSV or JSON is some thirty of them).
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { free(data_); }

    void append(const char* s, size_t n) {
        reserveMore(n);
        char* to = data_ + size_;
        if (n <= 16) {
            for (size_t i = 0; i < n; ++i) to[i] = s[i];  // cheaper than a call for a cell
        } else {
            memcpy(to, s, n);
        }
        size_ += n;
    }
    void append(const char* s) { append(s, strlen(s)); }
    void append(const std::string& s) { append(s.data(), s.size()); }
    void append(size_t n, char c) {
        reserveMore(n);
        memset(data_ + size_, c, n);
        size_ += n;
    }
    void push_back(char c) {
        reserveMore(1);
        data_[size_++] = c;
    }
    const char* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    std::string str() const { return std::string(data_ == nullptr ? "" : data_, size_); }
    // Room for |n| more bytes at the end, to write into in place; grew(k)
    // then keeps the first k of them.
    char* tail(size_t n) {
        reserveMore(n);
        return data_ + size_;
    }
    void grew(size_t k) { size_ += k; }

private:
    void reserveMore(size_t n) {
        if (size_ + n <= capacity_) return;
        size_t capacity = capacity_ == 0 ? 256 : capacity_;
        while (capacity < size_ + n) capacity *= 2;
        char* grown = static_cast<char*>(realloc(data_, capacity));
        // As operator new: the tool's new handler ends it in one line
        // (doors/signals.h), or frees memory and the growth is tried again.
        while (grown == nullptr) {
            const std::new_handler handler = std::get_new_handler();
            if (handler == nullptr) abort();
            handler();
            grown = static_cast<char*>(realloc(data_, capacity));
        }
        data_ = grown;
        capacity_ = capacity;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The name of bit |bit| (0..11) of the validity mask: "HAS_LAT_LONG", ...
const char* flagName(unsigned bit);

// --- numbers ---

template <typename T>
void appendInt(TextBuffer* out, T value) {
    constexpr size_t kRoom = 24;  // a sign and 20 digits
    char* const text = out->tail(kRoom);
    out->grew(static_cast<size_t>(std::to_chars(text, text + kRoom, value).ptr - text));
}

// Lower-case hex digits, no prefix.
void appendHex(TextBuffer* out, uint64_t value);

// Shortest round-trip decimals, as %g would write them with just enough
// digits to read back the same value (at least 15 significant digits' room
// before a double switches to an exponent, 6 for a float).
void appendShortest(TextBuffer* out, double value);
void appendShortest(TextBuffer* out, float value);
// The same with ".0" where the digits hold no fraction and no exponent, so
// that a reader typing a column from its values sees a real number (3.0,
// not 3): markAsReal's rule, in the one branch that can need it.
void appendShortestReal(TextBuffer* out, double value);
void appendShortestReal(TextBuffer* out, float value);
// The same written at |text|, which has room for kShortestRoom; returns the
// end.
constexpr size_t kShortestRoom = 48;  // a sign, "0.000", 17 digits, an exponent, ".0"
char* writeShortestReal(char* text, double value);
char* writeShortestReal(char* text, float value);

// The shortest round-trip decimals without an exponent, for formats that
// take no exponent (XML's decimals).
void appendDecimal(TextBuffer* out, double value);
void appendDecimal(TextBuffer* out, float value);

// Appends ".0" when the number written from |start| on has no fraction and
// no exponent: a reader that types a column from its values then sees a
// real number (3.0, not 3).
void markAsReal(TextBuffer* out, size_t start);

// printf's "%.*f" of a finite |value| into [text, end); returns the end.
char* writeFixed(char* text, char* end, double value, int precision);
void appendFixed(TextBuffer* out, double value, int precision);

// NaN or an infinity as |nan| or |inf|, the latter signed.
void appendNonFinite(TextBuffer* out, double value, const char* nan, const char* inf);

// printf into a std::string, for the few values written with a format.
std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- times ---

// ISO-8601 UTC with milliseconds, e.g. "2025-12-22T10:40:00.000Z"; any
// 64-bit value gives a date (years beyond 9999 are written in full).
constexpr size_t kIsoTimeMax = 40;
char* writeIsoTime(char* text, int64_t millis);  // |text| has room for kIsoTimeMax
void appendIsoTime(TextBuffer* out, int64_t millis);
std::string isoTime(int64_t millis);
// Milliseconds as seconds with every digit they hold and at least
// |minDecimals| (0 or 1) decimals: 2007 is "2.007", 3000 "3.0" or "3".
std::string secondsOfMillis(int64_t millis, int minDecimals);

// 0001-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z: the times whose
// year has four digits, the only ones XML Schema's and GDAL's dates take.
constexpr int64_t kFirstFourDigitYearMillis = -62135596800000;
constexpr int64_t kLastFourDigitYearMillis = 253402300799999;
inline bool fourDigitYear(int64_t millis) {
    return millis >= kFirstFourDigitYearMillis && millis <= kLastFourDigitYearMillis;
}

// --- text ---

// A JSON string literal of |s|, quotes included. It is valid UTF-8 whatever
// |s| holds: a byte that is not part of a well-formed UTF-8 sequence is
// written as U+FFFD.
void appendJsonString(TextBuffer* out, const char* s);
// A CSV cell of |s|, quoted where it holds a comma, quote or line break.
// Text that a spreadsheet would run as a formula (it begins with =, +, -,
// @, a tab or a carriage return) is written after a ' as spreadsheets
// take it, and so is text that begins with ' itself: the cell's text
// without its first ' is the exact name (the JSON views have it as is).
void appendCsvText(TextBuffer* out, const char* s);
// |text| as XML character data or an attribute value.
void appendXmlText(TextBuffer* out, const std::string& text);
// |text| as HTML character data or an attribute value, read back as
// appendJsonString's string of it is: appendXmlText's escapes, each byte
// that is not part of a well-formed UTF-8 sequence as U+FFFD, and a
// carriage return as a reference (which the HTML parser keeps).
void appendHtmlText(TextBuffer* out, const std::string& text);

#endif  // FLP_VALUE_FORMAT_H
