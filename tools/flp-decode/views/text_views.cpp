#include "views/text_views.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <utility>

#include "doors/shown_name.h"
#include "views/columns.h"

namespace {

// A float or double of JSON or CSV: its shortest round-trip digits, with
// ".0" when they hold no fraction or exponent, so that an engine typing a
// column from its values (DuckDB, GDAL, pandas) sees a real number: 3.0,
// not 3.
void appendShortestValue(TextBuffer* out, const Value& v) {
    if (v.kind == Value::Float) {
        appendShortestReal(out, static_cast<float>(v.real));
    } else {
        appendShortestReal(out, v.real);
    }
}

enum FlagStyle { kFlagsTable, kFlagsJson, kFlagsCsv, kFlagStyles };

std::string flagText(uint16_t flags, FlagStyle style) {
    static const char* const kSeparators[kFlagStyles] = {" ", ", ", "|"};
    std::string out;
    for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
        if (!(flags & (1u << bit))) continue;
        if (!out.empty()) out += kSeparators[style];
        if (style == kFlagsJson) out += '"';
        out += flagName(bit);
        if (style == kFlagsJson) out += '"';
    }
    return out;
}

// The names of every mask's flags in every style, made once, before any
// thread reads them (a function-local static is made exactly once): there
// are only 4096 masks.
struct FlagNames {
    std::string text[kFlagStyles][FLP_BATCH_FLAGS_DEFINED + 1];
    FlagNames() {
        for (int style = 0; style < kFlagStyles; ++style) {
            for (unsigned mask = 0; mask <= FLP_BATCH_FLAGS_DEFINED; ++mask) {
                if ((mask & ~FLP_BATCH_FLAGS_DEFINED) == 0) {
                    text[style][mask] =
                            flagText(static_cast<uint16_t>(mask), static_cast<FlagStyle>(style));
                }
            }
        }
    }
};

void appendFlagNames(TextBuffer* out, uint16_t flags, FlagStyle style) {
    static const FlagNames names;
    out->append(names.text[style][flags & FLP_BATCH_FLAGS_DEFINED]);  // the decoder refuses others
}

// --- cells ---

void appendTableCell(TextBuffer* out, const Value& v, const TableLayout& layout, bool wide) {
    switch (v.kind) {
        case Value::Absent: out->push_back('-'); return;
        case Value::Double:
        case Value::Float:
            if (isfinite(v.real)) {
                appendFixed(out, v.real, layout.precision);
            } else {
                appendNonFinite(out, v.real, "nan", "inf");
            }
            return;
        case Value::Signed: appendInt(out, v.sint); return;
        case Value::Unsigned: appendInt(out, v.uint); return;
        case Value::BitMask:
            out->append("0x");
            appendHex(out, v.uint);
            return;
        case Value::Time: appendIsoTime(out, v.sint); return;
        case Value::Text: out->append(shownName(v.text)); return;  // to a terminal
        case Value::Flags:
            if (wide) {
                appendFlagNames(out, static_cast<uint16_t>(v.uint), kFlagsTable);
            } else {
                appendHex(out, v.uint);  // as the log line writes it
            }
            return;
    }
}

void appendJsonCell(TextBuffer* out, const Value& v) {
    switch (v.kind) {
        case Value::Absent: out->append("null"); return;
        case Value::Double:
        case Value::Float:
            appendShortestValue(out, v);  // finite: appendFixJson writes the others
            return;
        case Value::Signed: appendInt(out, v.sint); return;
        case Value::Unsigned:
        case Value::BitMask: appendInt(out, v.uint); return;
        case Value::Time:
            out->push_back('"');
            appendIsoTime(out, v.sint);
            out->push_back('"');
            return;
        case Value::Flags:
            out->push_back('[');
            appendFlagNames(out, static_cast<uint16_t>(v.uint), kFlagsJson);
            out->push_back(']');
            return;
        case Value::Text: appendJsonString(out, v.text); return;
    }
}

// Inlined into each column of the unrolled rows, where |v|'s kind is known.
__attribute__((always_inline)) inline void appendCsvCell(TextBuffer* out, const Value& v) {
    switch (v.kind) {
        case Value::Absent: return;
        case Value::Double:
        case Value::Float:
            if (isfinite(v.real)) {
                appendShortestValue(out, v);
            } else {
                appendNonFinite(out, v.real, "NaN", "inf");
            }
            return;
        case Value::Signed: appendInt(out, v.sint); return;
        case Value::Unsigned:
        case Value::BitMask: appendInt(out, v.uint); return;  // a number for spreadsheets
        case Value::Time: appendIsoTime(out, v.sint); return;
        case Value::Flags: appendFlagNames(out, static_cast<uint16_t>(v.uint), kFlagsCsv); return;
        case Value::Text: appendCsvText(out, v.text); return;
    }
}

// --- the views ---

void appendPadded(TextBuffer* out, const char* cell, size_t size, const TableLayout& layout,
                  bool leftAligned) {
    const size_t width = static_cast<size_t>(layout.width);
    const size_t pad = size < width ? width - size : 0;
    if (!leftAligned) out->append(pad, ' ');
    out->append(cell, size);
    if (leftAligned) out->append(pad, ' ');
}

// The narrow table's bound: a terminal of 120 columns.
constexpr size_t kTableColumns = 120;

// The columns |n| bytes of UTF-8 take: one a character.
size_t columnsOf(const char* s, size_t n) {
    size_t columns = 0;
    for (size_t i = 0; i < n; ++i) columns += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    return columns;
}

// |name| shortened in its middle to |columns| columns, with an ellipsis.
std::string elided(const std::string& name, size_t columns) {
    if (columnsOf(name.data(), name.size()) <= columns) return name;
    const size_t keep = columns > 1 ? columns - 1 : 0, head = keep / 2, tail = keep - head;
    size_t headEnd = 0, tailStart = name.size();
    for (size_t c = 0; c < head && headEnd < name.size(); ++c) {
        do ++headEnd;
        while (headEnd < name.size() && (static_cast<unsigned char>(name[headEnd]) & 0xC0) == 0x80);
    }
    for (size_t c = 0; c < tail && tailStart > headEnd; ++c) {
        do --tailStart;
        while (tailStart > headEnd && (static_cast<unsigned char>(name[tailStart]) & 0xC0) == 0x80);
    }
    return name.substr(0, headEnd) + "\u2026" + name.substr(tailStart);
}

// The line above a record's table. The narrow table names the service
// header only where it is not the one the decoder checks (with --raw), and
// shortens a file's name so that the line stays within 120 columns.
void appendTableHeading(const TextView& view, const DecodedRecord& r, TextBuffer* out) {
    TextBuffer rest;
    rest.append("record ");
    appendInt(&rest, r.number);
    rest.append(" at byte ");
    appendInt(&rest, r.offset);
    rest.append(": ");
    if (r.empty) {
        rest.append("empty batch (version and count not written)");
    } else {
        rest.append("version ");
        appendInt(&rest, r.version);
        rest.append(", ");
        appendInt(&rest, r.count);
        rest.append(" fixes");
    }
    if (view.wide || r.header.length != FLP_BATCH_RECORD_SIZE ||
        r.header.logCode != FLP_BATCH_DIAG_ID) {
        rest.append(view.wide ? ", service header: length " : ", header: length ");
        appendInt(&rest, r.header.length);
        rest.append(view.wide ? ", log code 0x" : ", code 0x");
        appendHex(&rest, r.header.logCode);
    }
    rest.append(", logged ");
    appendIsoTime(&rest, static_cast<int64_t>(r.header.reservedMillis));
    if (view.file != nullptr && view.fileColumn) {
        const size_t used = columnsOf(rest.data(), rest.size()) + 2;
        const std::string name = shownName(view.file);  // the table is for a terminal
        out->append(view.wide ? name
                              : elided(name, used < kTableColumns - 8 ? kTableColumns - used : 8));
        out->append(": ");
    }
    out->append(rest.data(), rest.size());
    out->push_back('\n');
}

// A cell wider than its column: a real number in exponent form, with as
// many digits as fit; anything else, or a number that still does not fit,
// is marked with #s, as spreadsheets mark it.
void fitCell(TextBuffer* cell, const Value& v, size_t width) {
    if (width == 0 || cell->size() <= width) return;
    if ((v.kind == Value::Double || v.kind == Value::Float) && isfinite(v.real)) {
        for (int digits = 6; digits >= 0; --digits) {
            char text[32];
            const int n = snprintf(text, sizeof(text), "%.*e", digits, v.real);
            if (n > 0 && static_cast<size_t>(n) <= width) {
                cell->clear();
                cell->append(text, static_cast<size_t>(n));
                return;
            }
        }
    }
    cell->clear();
    cell->append(width, '#');
}

void appendTableRecord(const TextView& view, const DecodedRecord& r, TextBuffer* out) {
    if (view.records > 0) out->push_back('\n');
    appendTableHeading(view, r, out);
    if (r.count == 0) return;

    const auto layoutOf = [&view](const Column& c) -> const TableLayout& {
        return view.wide ? c.wide : c.narrow;
    };
    int space = 0;  // before the next column
    for (size_t c = 0; c < kColumnCount; ++c) {
        const TableLayout& layout = layoutOf(kColumns[c]);
        if (layout.title == nullptr) continue;
        out->append(static_cast<size_t>(space), ' ');
        space = layout.spaceAfter;
        appendPadded(out, layout.title, strlen(layout.title), layout, kColumns[c].leftAligned);
    }
    out->push_back('\n');

    TextBuffer cell;
    for (uint32_t i = 0; i < r.count; ++i) {
        const Fix fix{r.entries[i], r.number, r.indexOf(i), view.file};
        space = 0;
        for (size_t c = 0; c < kColumnCount; ++c) {
            const TableLayout& layout = layoutOf(kColumns[c]);
            if (layout.title == nullptr) continue;
            out->append(static_cast<size_t>(space), ' ');
            space = layout.spaceAfter;
            cell.clear();
            const Value v = kColumns[c].get(fix);
            appendTableCell(&cell, v, layout, view.wide);
            fitCell(&cell, v, static_cast<size_t>(layout.width));
            appendPadded(out, cell.data(), cell.size(), layout, kColumns[c].leftAligned);
        }
        out->push_back('\n');
    }
}

// ', "name": ' for each column, made once (a function-local static).
struct JsonKeys {
    std::vector<std::string> key;
    JsonKeys() {
        for (size_t c = 0; c < kColumnCount; ++c) {
            key.push_back(std::string(", \"") + kColumns[c].name + "\": ");
        }
    }
};

const std::string* jsonKeys() {
    static const JsonKeys keys;
    return keys.key.data();
}

void appendJsonObject(const TextView& view, const DecodedRecord& r, uint32_t i, TextBuffer* out) {
    appendFixJson(out, r.entries[i], r.number, r.indexOf(i), view.fileColumn ? view.file : nullptr);
}

// Column |C| of a CSV row, after a comma unless it is the row's first.
template <size_t C>
void appendCsvColumn(TextBuffer* out, const Fix& fix, bool fileColumn, bool* first) {
    if (!shown(kColumns[C], fileColumn)) return;
    if (!*first) out->push_back(',');
    *first = false;
    appendCsvCell(out, kColumns[C].get(fix));
}

// A CSV row, the column table unrolled at compile time: each column's
// getter and the kind of its value are known where its cell is written, so
// that a row costs no call and no switch per cell.
template <size_t... C>
void appendCsvFix(TextBuffer* out, const Fix& fix, bool fileColumn, std::index_sequence<C...>) {
    bool first = true;
    (appendCsvColumn<C>(out, fix, fileColumn, &first), ...);
    out->push_back('\n');
}

void appendCsvRecord(const TextView& view, const DecodedRecord& r, TextBuffer* out) {
    for (uint32_t i = 0; i < r.count; ++i) {
        const Fix fix{r.entries[i], r.number, r.indexOf(i), view.file};
        appendCsvFix(out, fix, view.fileColumn, std::make_index_sequence<kColumnCount>());
    }
}

// The key every JSON fix ends with: "non_finite": "", or the columns
// written as null for a NaN or an infinity with their kinds,
// "speed:NaN,bearing:-Infinity".
void appendNonFiniteKey(TextBuffer* out, const std::vector<const char*>& names,
                        const std::vector<int>& kinds) {
    static const char* const kKinds[] = {"NaN", "Infinity", "-Infinity"};
    out->append(", \"non_finite\": \"");
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out->push_back(',');
        out->append(names[i]);
        out->push_back(':');
        out->append(kKinds[kinds[i]]);
    }
    out->push_back('"');
}

}  // namespace

void appendCsvCellOf(TextBuffer* out, size_t column, const FlpBatchLogEntry& entry, size_t record,
                     uint32_t index, const char* file) {
    appendCsvCell(out, kColumns[column].get(Fix{entry, record, index, file}));
}

void appendFixJson(TextBuffer* out, const FlpBatchLogEntry& entry, size_t record, uint32_t index,
                   const char* file, GeoJsonLeftOut* geojson) {
    out->push_back('{');
    const Fix fix{entry, record, index, file};
    const std::string* keys = jsonKeys();
    std::vector<const char*> notFinite;
    std::vector<int> nonFinite;  // each one's kind: 0 NaN, 1 Infinity, 2 -Infinity
    bool first = true;
    for (size_t c = 0; c < kColumnCount; ++c) {
        if (!shown(kColumns[c], file != nullptr)) continue;
        out->append(keys[c].c_str() + (first ? 2 : 0));  // the first without its comma
        first = false;
        const Value v = kColumns[c].get(fix);
        const bool real = v.kind == Value::Double || v.kind == Value::Float;
        if (real && !isfinite(v.real)) {
            // A number column in every engine's guess (JSON has no NaN or
            // infinity): null, and named with its kind below.
            out->append("null");
            notFinite.push_back(kColumns[c].name);
            if (geojson == nullptr) nonFinite.push_back(isnan(v.real) ? 0 : v.real > 0 ? 1 : 2);
        } else if (geojson != nullptr && v.kind == Value::Flags) {
            // One string, as every GIS format can store it (a Shapefile has no lists).
            out->push_back('"');
            appendFlagNames(out, static_cast<uint16_t>(v.uint), kFlagsCsv);
            out->push_back('"');
        } else if (geojson != nullptr && v.kind == Value::Time && !fourDigitYear(v.sint)) {
            out->append("null");  // no reader takes a year outside 1 to 9999
            ++geojson->times;
        } else {
            appendJsonCell(out, v);
        }
    }
    if (geojson == nullptr) {
        appendNonFiniteKey(out, notFinite, nonFinite);
    } else if (!notFinite.empty()) {
        out->append(", \"not_finite\": [");
        for (size_t i = 0; i < notFinite.size(); ++i) {
            if (i > 0) out->append(", ");
            appendJsonString(out, notFinite[i]);
        }
        out->push_back(']');
        geojson->notFinite += notFinite.size();
    }
    out->push_back('}');
}

void appendDuckDbColumns(TextBuffer* out, TextFormat format, bool fileColumn) {
    out->push_back('{');
    bool first = true;
    for (size_t c = 0; c < kColumnCount; ++c) {
        const Column& column = kColumns[c];
        if (!shown(column, fileColumn)) continue;
        const bool csvFlags = format == TextFormat::Csv && strcmp(column.name, "flags") == 0;
        out->append(first ? "'" : ", '");
        first = false;
        out->append(column.name);
        out->append("': '");
        out->append(csvFlags ? "VARCHAR" : column.sql);
        out->push_back('\'');
    }
    if (format != TextFormat::Csv) out->append(", 'non_finite': 'VARCHAR'");
    out->append("}\n");
}

namespace {

// The JSON Schema of one column's values.
std::string jsonSchemaOf(const Column& c) {
    if (c.jsonSchema != nullptr) return c.jsonSchema;
    const std::string sql = c.sql;
    std::string type;
    if (sql == "TIMESTAMPTZ") {
        type = "{\"type\": \"string\", \"format\": \"date-time\"}";
    } else if (sql == "DOUBLE" || sql == "FLOAT") {
        type = "{\"type\": \"number\"}";  // a NaN or an infinity is null, named in non_finite
    } else if (sql == "VARCHAR[]") {
        std::string names;
        for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
            names += std::string(bit == 0 ? "" : ", ") + "\"" + flagName(bit) + "\"";
        }
        type = "{\"type\": \"array\", \"items\": {\"enum\": [" + names +
               "]}, \"uniqueItems\": true}";
    } else {
        static const struct {
            const char* sql;
            const char* range;
        } kIntegers[] = {
                {"BIGINT", "\"minimum\": -9223372036854775808, \"maximum\": 9223372036854775807"},
                {"UBIGINT", "\"minimum\": 0, \"maximum\": 18446744073709551615"},
                {"INTEGER", "\"minimum\": -2147483648, \"maximum\": 2147483647"},
                {"USMALLINT", "\"minimum\": 0, \"maximum\": 65535"},
        };
        for (const auto& i : kIntegers) {
            if (sql == i.sql) type = std::string("{\"type\": \"integer\", ") + i.range + "}";
        }
    }
    if (c.nullable) type += ", {\"type\": \"null\"}";
    return "{\"oneOf\": [" + type + "]}";
}

}  // namespace

void appendJsonSchema(TextBuffer* out, bool fileColumn) {
    out->append(
            "{\"$schema\": \"https://json-schema.org/draft/2020-12/schema\",\n"
            " \"title\": \"One fix of flp-decode --jsonl\",\n"
            " \"type\": \"object\",\n \"properties\": {");
    std::string required;
    for (size_t c = 0; c < kColumnCount; ++c) {
        const Column& column = kColumns[c];
        if (!shown(column, fileColumn)) continue;
        out->append(required.empty() ? "\n  \"" : ",\n  \"");
        out->append(column.name);
        out->append("\": ");
        out->append(jsonSchemaOf(column));
        required += std::string(required.empty() ? "\"" : ", \"") + column.name + "\"";
    }
    out->append(
            ",\n  \"non_finite\": {\"type\": \"string\", \"pattern\": "
            "\"^([a-z_]+:(NaN|Infinity|-Infinity)(,[a-z_]+:(NaN|Infinity|-Infinity))*)?$\"}");
    out->append("\n },\n \"required\": [");
    out->append(required);
    out->append(", \"non_finite\"");
    out->append("],\n \"additionalProperties\": false}\n");
}

void beginView(TextView* view, TextBuffer* out) {
    if (view->format == TextFormat::Csv) {
        bool first = true;
        for (size_t c = 0; c < kColumnCount; ++c) {
            if (!shown(kColumns[c], view->fileColumn)) continue;
            if (!first) out->push_back(',');
            first = false;
            out->append(kColumns[c].name);
        }
        out->push_back('\n');
    } else if (view->format == TextFormat::Json) {
        out->push_back('[');
    }
}

void appendRecord(TextView* view, const DecodedRecord& record, TextBuffer* out) {
    switch (view->format) {
        case TextFormat::Table: appendTableRecord(*view, record, out); break;
        case TextFormat::Csv: appendCsvRecord(*view, record, out); break;
        case TextFormat::Json:
            for (uint32_t i = 0; i < record.count; ++i) {
                out->append(view->objects++ == 0 ? "\n " : ",\n ");
                appendJsonObject(*view, record, i, out);
            }
            break;
        case TextFormat::JsonLines:
            for (uint32_t i = 0; i < record.count; ++i) {
                appendJsonObject(*view, record, i, out);
                out->push_back('\n');
                ++view->objects;
            }
            break;
    }
    ++view->records;
}

void endView(TextView* view, TextBuffer* out) {
    if (view->format == TextFormat::Json) out->append(view->objects > 0 ? "\n]\n" : "]\n");
}

TextView partOf(const TextView& view) {
    TextView part = view;
    part.records = 1;  // as if something came before: takePart mends it when nothing did
    part.objects = 1;
    return part;
}

TextSpan takePart(TextView* view, const TextView& part, const TextBuffer& text) {
    const char* at = text.data();
    size_t size = text.size();
    if (size == 0) return TextSpan{at, 0};
    // The separators of a first record or object, which the part could not know it held.
    if (view->format == TextFormat::Table && view->records == 0 && at[0] == '\n') ++at, --size;
    if (view->format == TextFormat::Json && view->objects == 0 && size >= 3 &&
        memcmp(at, ",\n ", 3) == 0) {
        ++at, --size;
    }
    view->records += part.records - 1;
    view->objects += part.objects - 1;
    return TextSpan{at, size};
}
