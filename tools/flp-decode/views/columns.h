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
#include "views/value_format.h"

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
    double real;                 // Double, and Float widened (exactly)
    int64_t sint;                // Signed, Time (ms since the epoch)
    uint64_t uint;               // Unsigned, BitMask, and the mask of Flags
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

// Every view of a fix is driven by this table: a field is one row. It is
// constexpr, so that a view can be written from it unrolled at compile time
// (the CSV rows).
inline constexpr Column kColumns[] = {
        {"file",
         "VARCHAR",
         false,
         {nullptr, 0, 0, 1},
         {nullptr, 0, 0, 1},
         true,
         [](const Fix& f) {
             return Value{Value::Text, 0, 0, 0, f.file};
         },
         "{\"type\": \"string\"}",
         true},
        {"record",
         "UBIGINT",
         false,
         {nullptr, 0, 0, 1},
         {nullptr, 0, 0, 1},
         false,
         [](const Fix& f) { return unsignedValue(f.record); },
         "{\"type\": \"integer\", \"minimum\": 0}",
         false},
        {"index",
         "UTINYINT",
         false,
         {"#", 3, 0, 2},
         {"#", 3, 0, 2},
         false,
         [](const Fix& f) { return unsignedValue(f.index); },
         "{\"type\": \"integer\", \"minimum\": 0, \"maximum\": 19}",
         false},
        {"time",
         "TIMESTAMPTZ",
         false,
         {"time (UTC)", 24, 0, 1},
         {"time (UTC)", 24, 0, 1},
         true,
         [](const Fix& f) { return timeValue(static_cast<int64_t>(f.e.timestamp)); },
         nullptr,
         false},
        {"timestamp_ms",
         "BIGINT",
         false,
         {nullptr, 0, 0, 1},
         {nullptr, 0, 0, 1},
         false,
         [](const Fix& f) { return sint(static_cast<int64_t>(f.e.timestamp)); },
         nullptr,
         false},
        {"latitude",
         "DOUBLE",
         true,
         {"latitude", 12, 7, 1},
         {"latitude", 11, 7, 1},
         false,
         [](const Fix& f) { return when(has(f.e, HAS_LAT_LONG), real(f.e.latitude)); },
         nullptr,
         false},
        {"longitude",
         "DOUBLE",
         true,
         {"longitude", 13, 7, 1},
         {"longitude", 12, 7, 1},
         false,
         [](const Fix& f) { return when(has(f.e, HAS_LAT_LONG), real(f.e.longitude)); },
         nullptr,
         false},
        {"altitude",
         "DOUBLE",
         true,
         {"alt m", 9, 2, 1},
         {"alt m", 7, 1, 1},
         false,
         [](const Fix& f) { return when(has(f.e, HAS_ALTITUDE), real(f.e.altitude)); },
         nullptr,
         false},
        {"speed",
         "FLOAT",
         true,
         {"m/s", 7, 2, 1},
         {"m/s", 5, 1, 1},
         false,
         [](const Fix& f) { return when(has(f.e, HAS_SPEED), realf(f.e.speed)); },
         nullptr,
         false},
        {"bearing",
         "FLOAT",
         true,
         {"bearing", 8, 2, 1},
         {"brg", 5, 1, 1},
         false,
         [](const Fix& f) { return when(has(f.e, HAS_BEARING), realf(f.e.bearing)); },
         nullptr,
         false},
        {"accuracy",
         "FLOAT",
         true,
         {"acc m", 7, 2, 1},
         {"acc", 5, 1, 1},
         false,
         [](const Fix& f) { return when(has(f.e, HAS_ACCURACY), realf(f.e.accuracy)); },
         nullptr,
         false},
        {"vertical_accuracy",
         "FLOAT",
         true,
         {"vacc m", 7, 2, 1},
         {"vacc", 5, 1, 1},
         false,
         [](const Fix& f) {
             return when(has(f.e, HAS_VERTICAL_ACCURACY), realf(f.e.verticalAccuracy));
         },
         nullptr,
         false},
        {"speed_accuracy",
         "FLOAT",
         true,
         {"sacc", 6, 2, 1},
         {"sacc", 4, 1, 1},
         false,
         [](const Fix& f) { return when(has(f.e, HAS_SPEED_ACCURACY), realf(f.e.speedAccuracy)); },
         nullptr,
         false},
        {"bearing_accuracy",
         "FLOAT",
         true,
         {"bacc", 6, 2, 1},
         {"bacc", 5, 1, 1},
         false,
         [](const Fix& f) {
             return when(has(f.e, HAS_BEARING_ACCURACY), realf(f.e.bearingAccuracy));
         },
         nullptr,
         false},
        {"quality_type",
         "INTEGER",
         true,
         {"qual", 5, 0, 1},
         {"q", 2, 0, 1},
         false,
         [](const Fix& f) { return when(has(f.e, HAS_QUALITY_TYPE), sint(f.e.qualityType)); },
         nullptr,
         false},
        {"conformity_index",
         "FLOAT",
         true,
         {"conf", 6, 3, 1},
         {"conf", 5, 2, 1},
         false,
         [](const Fix& f) {
             return when(has(f.e, HAS_CONFORMITY_INDEX), realf(f.e.conformityIndex));
         },
         nullptr,
         false},
        {"tech_mask",
         "USMALLINT",
         true,
         {"tech", 7, 0, 1},
         {"tech", 6, 0, 1},
         false,
         [](const Fix& f) { return when(has(f.e, HAS_TECH_MASK), bitMask(f.e.techMask)); },
         nullptr,
         false},
        {"elapsed_realtime_ns",
         "BIGINT",
         true,
         {"elapsed ns", 20, 0, 1},
         {nullptr, 0, 0, 1},
         false,
         [](const Fix& f) {
             return when(has(f.e, HAS_ELAPSED_REALTIME),
                         sint(static_cast<int64_t>(f.e.elapsedRealtimeNanos)));
         },
         nullptr,
         false},
        {"elapsed_realtime_uncertainty_ns",
         "UBIGINT",
         false,
         {"uncert ns", 21, 0, 1},
         {nullptr, 0, 0, 1},
         false,
         [](const Fix& f) { return unsignedValue(f.e.elapsedRealtimeUncertaintyNanos); },
         nullptr,
         false},
        {"flags",
         "VARCHAR[]",
         false,
         {"flags", 0, 0, 1},
         {"flags", 0, 0, 1},
         true,
         [](const Fix& f) { return flagsValue(f.e.flags); },
         nullptr,
         false},
};
inline constexpr size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

// True when |c| is a column of a view with (|fileColumn|) or without a file
// column.
inline bool shown(const Column& c, bool fileColumn) {
    return fileColumn || !c.perFile;
}

#endif  // FLP_COLUMNS_H
