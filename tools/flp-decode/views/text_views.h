/*
 * Text views of decoded records: a table, JSON, JSON Lines and CSV. Each
 * appends to a string; nothing here does I/O. A value whose mask bit is
 * clear is absent: "-" in the table, null in JSON, an empty cell in CSV.
 */
#ifndef FLP_TEXT_VIEWS_H
#define FLP_TEXT_VIEWS_H

#include <string>
#include <vector>

#include "decode/record_decoder.h"
#include "views/value_format.h"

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

// A part of the view formatted apart (-j): |part| starts as partOf(view),
// its text is formatted from it, and takePart gives back the bytes of that
// text that go after what |view| has written, byte for byte as if
// formatted there, and counts them as written, for the caller to write as
// they are.
TextView partOf(const TextView& view);
struct TextSpan {
    const char* data;
    size_t size;
};
TextSpan takePart(TextView* view, const TextView& part, const TextBuffer& text);

// The types of a view's columns, from the column table the views write:
// DuckDB's `columns={...}` of the JSON Lines (or, with Csv, the CSV) view,
// and the JSON Schema of one JSON Lines object. |fileColumn|: several
// inputs, a "file" column first.
void appendDuckDbColumns(TextBuffer* out, TextFormat format, bool fileColumn);
void appendJsonSchema(TextBuffer* out, bool fileColumn);

// The cell of column kColumns[|column|] (views/columns.h) of one fix, as
// the CSV view writes it in its rows (nothing where the value is absent);
// for the HTML report, which holds the CSV's cells. The flags' cell names
// the set bits joined by "|".
void appendCsvCellOf(TextBuffer* out, size_t column, const FlpBatchLogEntry& entry, size_t record,
                     uint32_t index, const char* file);

// What the GeoJSON form of a fix wrote as null.
struct GeoJsonLeftOut {
    size_t notFinite = 0;  // NaN and infinite values
    size_t times = 0;      // times outside the years 1 to 9999
};

// One fix as the JSON views write it; |file| null leaves out the "file" key.
// With |geojson| set, the form GeoJSON's properties take: a value JSON has
// no number for (NaN, an infinity) is null and named in a "not_finite"
// list, a time no reader can parse is null, and both are counted there.
void appendFixJson(TextBuffer* out, const FlpBatchLogEntry& entry, size_t record, uint32_t index,
                   const char* file, GeoJsonLeftOut* geojson = nullptr);

#endif  // FLP_TEXT_VIEWS_H
