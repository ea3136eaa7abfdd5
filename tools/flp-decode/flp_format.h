/*
 * Text views of decoded records: a table, JSON, JSON Lines and CSV. Each
 * appends to a string; nothing here does I/O. A value whose mask bit is
 * clear is absent: "-" in the table, null in JSON, an empty cell in CSV.
 */
#ifndef FLP_FORMAT_H
#define FLP_FORMAT_H

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "flp_decode.h"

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

private:
    void reserveMore(size_t n) {
        if (size_ + n <= capacity_) return;
        size_t capacity = capacity_ == 0 ? 256 : capacity_;
        while (capacity < size_ + n) capacity *= 2;
        char* grown = static_cast<char*>(realloc(data_, capacity));
        if (grown == nullptr) abort();
        data_ = grown;
        capacity_ = capacity;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

enum class TextFormat { Table, Json, JsonLines, Csv };

// How one run writes its view, and what it has written so far.
struct TextView {
    TextFormat format = TextFormat::Table;
    bool wide = false;           // the table with every column and the flags' names
    const char* file = nullptr;  // the input's name on every fix, or null (one input)
    bool fileColumn = false;     // several inputs: a "file" key / column on every fix
    size_t records = 0;          // written so far
    size_t objects = 0;          // JSON objects written so far
};

// What comes before the first record (the CSV header row) and after the
// last (the end of the JSON array).
void beginView(TextView* view, TextBuffer* out);
void appendRecord(TextView* view, const DecodedRecord& record, TextBuffer* out);
void endView(TextView* view, TextBuffer* out);

// One record on its own, as a single-input run writes it.
std::string formatTable(const DecodedRecord& record, bool wide = false);
std::vector<std::string> formatJson(const DecodedRecord& record);
std::string formatCsv(const DecodedRecord& record);

// Shortest round-trip decimals, as %g would write them with just enough
// digits to read back the same value (at least 15 significant digits' room
// before a double switches to an exponent, 6 for a float).
void appendShortest(TextBuffer* out, double value);
void appendShortest(TextBuffer* out, float value);

// The shortest round-trip decimals without an exponent, for formats that
// take no exponent (XML's decimals).
void appendDecimal(TextBuffer* out, double value);
void appendDecimal(TextBuffer* out, float value);

// One fix as the JSON views write it; |file| null leaves out the "file" key.
void appendFixJson(TextBuffer* out, const FlpBatchLogEntry& entry, size_t record, uint32_t index,
                   const char* file);

// printf's "%.*f" of a finite |value| into [text, end); returns the end.
char* writeFixed(char* text, char* end, double value, int precision);

#endif  // FLP_FORMAT_H
