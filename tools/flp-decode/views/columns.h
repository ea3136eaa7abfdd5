/*
 * The column table: every column of every view (table, JSON, JSON Lines,
 * CSV, the schemas, GeoJSON's properties), the fix's place (file, record,
 * index) included. A new field is one row here.
 */
#ifndef FLP_COLUMNS_H
#define FLP_COLUMNS_H

#include <stddef.h>
#include <stdint.h>

#include "decode/record_decoder.h"

// One fix and where it stands.
struct Fix {
    const FlpBatchLogEntry& e;
    size_t record;     // its record in its input
    uint32_t index;    // its entry in that record
    const char* file;  // its input's name (with several inputs)
};

// One value of a fix, as each format needs it.
struct Value {
    // BitMask: hex in the table, a plain number in JSON and CSV.
    enum Kind { Absent, Double, Float, Signed, Unsigned, BitMask, Time, Flags, Text } kind;
    double real;    // Double, and Float widened (exactly)
    int64_t sint;   // Signed, Time (ms since the epoch)
    uint64_t uint;  // Unsigned, BitMask, and the mask of Flags
    const char* text = nullptr;  // Text
};

inline Value absent() {
    return Value{Value::Absent, 0, 0, 0};
}
inline Value real(double v) {
    return Value{Value::Double, v, 0, 0};
}
inline Value realf(float v) {
    return Value{Value::Float, v, 0, 0};
}
inline Value sint(int64_t v) {
    return Value{Value::Signed, 0, v, 0};
}
inline Value unsignedValue(uint64_t v) {
    return Value{Value::Unsigned, 0, 0, v};
}
inline Value bitMask(uint64_t v) {
    return Value{Value::BitMask, 0, 0, v};
}
inline Value timeValue(int64_t millis) {
    return Value{Value::Time, 0, millis, 0};
}
inline Value flagsValue(uint16_t v) {
    return Value{Value::Flags, 0, 0, v};
}

inline Value when(bool present, Value v) {
    return present ? v : absent();
}

// How a column shows in one of the two tables.
struct TableLayout {
    const char* title;  // null: the column is left out of this table
    int width;          // 0 for the last, unpadded column
    int precision;      // decimals of a real value
    int spaceAfter;     // before the next column
};

struct Column {
    const char* name;  // JSON key and CSV header
    const char* sql;   // its DuckDB type (flags: VARCHAR[] in JSON, VARCHAR in CSV)
    bool nullable;     // absent (null, an empty cell) when its mask bit is clear
    TableLayout wide;
    TableLayout narrow;  // fits a terminal of 120 columns
    bool leftAligned;    // in the table; numbers are right-aligned
    Value (*get)(const Fix&);
    // Its JSON Schema, where the one its DuckDB type gives is not exact.
    const char* jsonSchema;
    bool perFile;  // only with several inputs: the file column
};


extern const Column kColumns[];
extern const size_t kColumnCount;

// True when |c| is a column of a view with (|fileColumn|) or without a file
// column.
inline bool shown(const Column& c, bool fileColumn) {
    return fileColumn || !c.perFile;
}

#endif  // FLP_COLUMNS_H
