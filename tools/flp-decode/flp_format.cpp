/*
 * Renders decoded fixes as a text table, JSON objects, CSV lines or an SVG map. The first three
 * share kColumns: a column's get turns a fix into a Value, which is absent when the flag bit it
 * tests is clear, and one cell function per format turns that Value into text, so the formats stay
 * in step. The map bypasses the columns: it gathers the usable points, fits a scale to their
 * extent and draws them in the order given. Nothing here writes to a file or keeps state between
 * calls; results are returned as strings.
 */
#include "flp_format.h"

#include <inttypes.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace {

// One value of a fix, as each format needs it.
struct Value {
    enum Kind { Absent, Real, Signed, Unsigned, Hex, Text, Flags } kind;
    double real;
    int64_t sint;
    uint64_t uint;  // Unsigned, Hex, and the mask of Flags
    std::string text;
    int tablePrecision;
    bool isFloat;  // a binary32 field: written with the digits a float needs
};

Value absent() {
    return Value{Value::Absent, 0, 0, 0, {}, 0, false};
}
Value real(double v, int precision) {
    return Value{Value::Real, v, 0, 0, {}, precision, false};
}
// Widening to double is exact, but 0.1f would then need 0.10000000149011612 to read back; isFloat
// has shortest() compare as float and stop at 0.1.
Value realf(float v, int precision) {
    return Value{Value::Real, v, 0, 0, {}, precision, true};
}
Value sint(int64_t v) {
    return Value{Value::Signed, 0, v, 0, {}, 0, false};
}
Value uint(uint64_t v) {
    return Value{Value::Unsigned, 0, 0, v, {}, 0, false};
}
Value hexValue(uint64_t v) {
    return Value{Value::Hex, 0, 0, v, {}, 0, false};
}
Value text(std::string v) {
    return Value{Value::Text, 0, 0, 0, std::move(v), 0, false};
}
Value flags(uint16_t v) {
    return Value{Value::Flags, 0, 0, v, {}, 0, false};
}

// The flag bit decides, not the value: a speed of 0 prints as a number when its bit is set, and as
// "-", null or an empty cell when it is not.
Value when(bool present, Value v) {
    return present ? v : absent();
}

std::string joinFlags(uint16_t flags, const char* separator) {
    std::string out;
    for (const std::string& name : flagNames(flags)) {
        if (!out.empty()) out += separator;
        out += name;
    }
    return out;
}

struct Column {
    const char* name;   // JSON key and CSV header
    const char* title;  // table header; null for a column the table leaves out
    int width;          // table width; 0 for the last, unpadded column
    bool leftAligned;   // in the table; numbers are right-aligned
    Value (*get)(const DecodedFix&);
};

bool has(const DecodedFix& f, uint16_t bit) {
    return (f.flags & bit) != 0;
}

// The order here is that of the JSON keys, the CSV fields and the table's columns. Widths pad but
// do not cut: 24 is the length of 2025-12-22T10:40:00.000Z, and a longer cell pushes the rest of
// its line to the right. The times, the uncertainty and the flags test no bit and are given for
// every fix.
const Column kColumns[] = {
        {"time", "time (UTC)", 24, true,
         [](const DecodedFix& f) { return text(isoTime(f.timestamp)); }},
        {"timestamp_ms", nullptr, 0, false, [](const DecodedFix& f) { return sint(f.timestamp); }},
        {"latitude", "latitude", 12, false,
         [](const DecodedFix& f) { return when(has(f, HAS_LAT_LONG), real(f.latitude, 7)); }},
        {"longitude", "longitude", 13, false,
         [](const DecodedFix& f) { return when(has(f, HAS_LAT_LONG), real(f.longitude, 7)); }},
        {"altitude", "alt m", 9, false,
         [](const DecodedFix& f) { return when(has(f, HAS_ALTITUDE), real(f.altitude, 2)); }},
        {"speed", "m/s", 7, false,
         [](const DecodedFix& f) { return when(has(f, HAS_SPEED), realf(f.speed, 2)); }},
        {"bearing", "bearing", 8, false,
         [](const DecodedFix& f) { return when(has(f, HAS_BEARING), realf(f.bearing, 2)); }},
        {"accuracy", "acc m", 7, false,
         [](const DecodedFix& f) { return when(has(f, HAS_ACCURACY), realf(f.accuracy, 2)); }},
        {"vertical_accuracy", "vacc m", 7, false,
         [](const DecodedFix& f) {
             return when(has(f, HAS_VERTICAL_ACCURACY), realf(f.verticalAccuracy, 2));
         }},
        {"speed_accuracy", "sacc", 6, false,
         [](const DecodedFix& f) {
             return when(has(f, HAS_SPEED_ACCURACY), realf(f.speedAccuracy, 2));
         }},
        {"bearing_accuracy", "bacc", 6, false,
         [](const DecodedFix& f) {
             return when(has(f, HAS_BEARING_ACCURACY), realf(f.bearingAccuracy, 2));
         }},
        {"quality_type", "qual", 5, false,
         [](const DecodedFix& f) { return when(has(f, HAS_QUALITY_TYPE), sint(f.qualityType)); }},
        {"conformity_index", "conf", 6, false,
         [](const DecodedFix& f) {
             return when(has(f, HAS_CONFORMITY_INDEX), realf(f.conformityIndex, 3));
         }},
        {"tech_mask", "tech", 7, false,
         [](const DecodedFix& f) { return when(has(f, HAS_TECH_MASK), hexValue(f.techMask)); }},
        {"elapsed_realtime_ns", "elapsed ns", 20, false,
         [](const DecodedFix& f) {
             return when(has(f, HAS_ELAPSED_REALTIME), sint(f.elapsedRealtimeNanos));
         }},
        {"elapsed_realtime_uncertainty_ns", "uncert ns", 21, false,
         [](const DecodedFix& f) { return uint(f.elapsedRealtimeUncertaintyNanos); }},
        {"flags", "flags", 0, true, [](const DecodedFix& f) { return flags(f.flags); }},
};

std::string printf1(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf1(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The first vsnprintf, which only measures, uses up args, so the second needs a copy made
    // beforehand.
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra byte is for the terminator, which falls on the NUL the string keeps past its end;
    // without it the last character would be lost.
    vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}

// The shortest decimal that reads back as the same value.
std::string shortest(const Value& v) {
    // Starts at the digits the type preserves for a decimal, 6 for a float and 15 for a double,
    // and adds one until the text reads back equal. The double 0.1 + 0.2 gives 0.3 at 15 and 16
    // digits, which is another value, so it comes out as 0.30000000000000004. %g drops trailing
    // zeros, so 52.5 stays 52.5.
    for (int digits = v.isFloat ? 6 : 15; digits <= 17; ++digits) {
        std::string out = printf1("%.*g", digits, v.real);
        const double back = strtod(out.c_str(), nullptr);
        if (v.isFloat ? static_cast<float>(back) == static_cast<float>(v.real) : back == v.real) {
            return out;
        }
    }
    return printf1("%.17g", v.real);
}

// For values that fail isfinite: anything but a NaN is written as an infinity, with a minus sign
// when negative.
std::string nonFinite(double v, const char* nan, const char* inf) {
    if (isnan(v)) return nan;
    return std::string(v < 0 ? "-" : "") + inf;
}

std::string tableCell(const Value& v) {
    switch (v.kind) {
        case Value::Absent: return "-";
        case Value::Real:
            return isfinite(v.real) ? printf1("%.*f", v.tablePrecision, v.real)
                                    : nonFinite(v.real, "nan", "inf");
        case Value::Signed: return printf1("%" PRId64, v.sint);
        case Value::Unsigned: return printf1("%" PRIu64, v.uint);
        case Value::Hex: return printf1("0x%" PRIx64, v.uint);
        case Value::Text: return v.text;
        case Value::Flags: return joinFlags(static_cast<uint16_t>(v.uint), " ");
    }
    return {};
}

// Escapes nothing, so the text must hold no quote, backslash or control character.
std::string jsonString(const std::string& s) {
    return "\"" + s + "\"";
}  // names and times only

std::string jsonCell(const Value& v) {
    switch (v.kind) {
        case Value::Absent: return "null";
        case Value::Real:
            // JSON has no literal for NaN or infinity, so these come out as strings where a reader
            // otherwise finds a number.
            return isfinite(v.real) ? shortest(v)
                                    : jsonString(nonFinite(v.real, "NaN", "Infinity"));
        case Value::Signed: return printf1("%" PRId64, v.sint);
        case Value::Unsigned: return printf1("%" PRIu64, v.uint);
        case Value::Hex: return printf1("%" PRIu64, v.uint);
        case Value::Text: return jsonString(v.text);
        case Value::Flags: {
            std::string list;
            for (const std::string& name : flagNames(static_cast<uint16_t>(v.uint))) {
                list += (list.empty() ? "" : ", ") + jsonString(name);
            }
            return "[" + list + "]";
        }
    }
    return {};
}

// Cells are not quoted, so none may contain a comma; flags are joined with "|" in keeping with
// that.
std::string csvCell(const Value& v) {
    switch (v.kind) {
        case Value::Absent: return "";
        case Value::Real: return isfinite(v.real) ? shortest(v) : nonFinite(v.real, "NaN", "inf");
        case Value::Hex: return printf1("%" PRIu64, v.uint);  // a number for spreadsheets
        case Value::Flags: return joinFlags(static_cast<uint16_t>(v.uint), "|");
        default: return tableCell(v);
    }
}

}  // namespace

std::string formatTable(const DecodedRecord& record) {
    std::string out = printf1("record %zu at byte %zu: ", record.number, record.offset);
    if (record.empty) {
        out += "empty batch (version and count not written)";
    } else {
        out += printf1("version %u, %u fixes", record.version, record.count);
    }
    out += ", service header: length " + std::to_string(record.headerLength) + ", log code " +
           printf1("0x%x", record.headerLogCode) + ", logged " +
           isoTime(static_cast<int64_t>(record.headerMillis)) + "\n";
    if (record.fixes.empty()) return out;

    // Takes one cell per titled column, in kColumns order. c moves on for those alone, so callers
    // must leave out the same columns or the cells shift.
    auto row = [](std::vector<std::string> cells) {
        std::string line;
        size_t c = 0;
        for (const Column& column : kColumns) {
            if (column.title == nullptr) continue;
            std::string cell = cells[c++];
            if (column.width > 0 && cell.size() < static_cast<size_t>(column.width)) {
                // Inserting at the end pads on the right, at 0 on the left: 12.50 in a width of 7
                // gets two spaces before it.
                cell.insert(column.leftAligned ? cell.size() : 0,
                            static_cast<size_t>(column.width) - cell.size(), ' ');
            }
            line += (line.empty() ? "" : " ") + cell;
        }
        return line + "\n";
    };
    std::vector<std::string> titles;
    for (const Column& column : kColumns) {
        if (column.title != nullptr) titles.push_back(column.title);
    }
    out += "  #  " + row(titles);
    for (size_t i = 0; i < record.fixes.size(); ++i) {
        std::vector<std::string> cells;
        for (const Column& column : kColumns) {
            if (column.title != nullptr) cells.push_back(tableCell(column.get(record.fixes[i])));
        }
        out += printf1("%3zu  ", i) + row(cells);
    }
    return out;
}

// One object per fix, without the brackets and commas of an array around them; a record without
// fixes gives an empty vector.
std::vector<std::string> formatJson(const DecodedRecord& record) {
    std::vector<std::string> objects;
    for (size_t i = 0; i < record.fixes.size(); ++i) {
        std::string o = printf1("{\"record\": %zu, \"index\": %zu", record.number, i);
        for (const Column& column : kColumns) {
            o += ", \"" + std::string(column.name) + "\": " + jsonCell(column.get(record.fixes[i]));
        }
        objects.push_back(o + "}");
    }
    return objects;
}

std::string csvHeader() {
    std::string out = "record,index";
    for (const Column& column : kColumns) out += std::string(",") + column.name;
    return out + "\n";
}

// Leaves out the header line, so the text of several records can follow a single csvHeader().
std::string formatCsv(const DecodedRecord& record) {
    std::string out;
    for (size_t i = 0; i < record.fixes.size(); ++i) {
        out += printf1("%zu,%zu", record.number, i);
        for (const Column& column : kColumns) out += "," + csvCell(column.get(record.fixes[i]));
        out += "\n";
    }
    return out;
}

namespace {

constexpr double kMetresPerDegree = 111320.0;  // on a sphere of the WGS84 equatorial radius
constexpr double kWidth = 800, kHeight = 600, kMargin = 40, kCaption = 30;

struct PlotPoint {
    double lat, lon, accuracy;  // accuracy 0 when absent
};

// 1, 2 or 5 times a power of ten, at most |metres|.
double roundScale(double metres) {
    // The largest power of ten not above metres, which must be greater than 0. For 330 it is 100;
    // 5 times that is too much, so the result is 2 times, 200.
    const double p = pow(10.0, floor(log10(metres)));
    for (double m : {5.0, 2.0, 1.0}) {
        if (m * p <= metres) return m * p;
    }
    return p;
}

}  // namespace

std::string renderSvg(const std::vector<DecodedRecord>& records, SvgSummary* summary) {
    *summary = SvgSummary{0, 0, 0};
    std::vector<PlotPoint> points;
    for (const DecodedRecord& r : records) {
        for (const DecodedFix& f : r.fixes) {
            // Each fix lands in exactly one of the three counts; nonFinite also takes finite
            // coordinates beyond 90 or 180 degrees.
            if (!(f.flags & HAS_LAT_LONG)) {
                ++summary->withoutLatLong;
            } else if (!isfinite(f.latitude) || !isfinite(f.longitude) || fabs(f.latitude) > 90 ||
                       fabs(f.longitude) > 180) {
                ++summary->nonFinite;
            } else {
                // An accuracy that is absent, not finite, zero or negative becomes 0, and the
                // point then gets its dot but no circle.
                const bool acc = (f.flags & HAS_ACCURACY) && isfinite(f.accuracy) && f.accuracy > 0;
                points.push_back({f.latitude, f.longitude, acc ? f.accuracy : 0.0});
            }
        }
    }
    summary->plotted = points.size();

    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (const PlotPoint& p : points) {
        minLat = std::min(minLat, p.lat);
        maxLat = std::max(maxLat, p.lat);
        minLon = std::min(minLon, p.lon);
        maxLon = std::max(maxLon, p.lon);
    }
    // Without points the bounds would stay inverted; zeroing them gives an empty map with a scale
    // bar.
    if (points.empty()) minLat = maxLat = minLon = maxLon = 0;
    // A degree of longitude shrinks with latitude: at 60 degrees it spans half of
    // kMetresPerDegree. One factor, taken at the middle latitude, serves the whole map, and the
    // floor keeps the width from vanishing near a pole.
    const double cosLat = std::max(0.01, cos((minLat + maxLat) / 2 * M_PI / 180));
    // At least 50 m, as a single fix has an extent of 0 and the scale divides by the span. Its
    // scale is then min(720 / 50, 490 / 50) = 9.8 pixels per metre.
    const double spanX = std::max(50.0, (maxLon - minLon) * kMetresPerDegree * cosLat);
    const double spanY = std::max(50.0, (maxLat - minLat) * kMetresPerDegree);
    const double plotW = kWidth - 2 * kMargin, plotH = kHeight - 2 * kMargin - kCaption;
    // The smaller ratio fits both directions, and using it for both keeps the accuracy circles in
    // proportion.
    const double scale = std::min(plotW / spanX, plotH / spanY);  // pixels per metre
    // Centre the box in the plot area.
    const double offX =
            kMargin + (plotW - (maxLon - minLon) * kMetresPerDegree * cosLat * scale) / 2;
    // Uses the real extent, not spanY, so a lone fix lands in the middle, at y = 40 + 490 / 2 =
    // 285.
    const double offY = kMargin + (plotH - (maxLat - minLat) * kMetresPerDegree * scale) / 2;
    auto x = [&](double lon) { return offX + (lon - minLon) * kMetresPerDegree * cosLat * scale; };
    // SVG's y grows downwards, so it is measured from maxLat to put north on top.
    auto y = [&](double lat) { return offY + (maxLat - lat) * kMetresPerDegree * scale; };

    std::string svg =
            printf1("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                    "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"13\">\n",
                    kWidth, kHeight, kWidth, kHeight);
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // SVG paints in document order: accuracy circles first, then the line, then the dots, so the
    // dots stay visible.
    for (const PlotPoint& p : points) {
        if (p.accuracy > 0) {
            svg +=
                    printf1("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"#4a90d9\" "
                            "fill-opacity=\"0.12\" stroke=\"#4a90d9\" stroke-opacity=\"0.5\"/>\n",
                            x(p.lon), y(p.lat), p.accuracy * scale);
        }
    }
    if (points.size() > 1) {
        svg += "<polyline fill=\"none\" stroke=\"#d0021b\" stroke-width=\"1.5\" points=\"";
        for (const PlotPoint& p : points) svg += printf1("%.2f,%.2f ", x(p.lon), y(p.lat));
        svg += "\"/>\n";
    }
    for (const PlotPoint& p : points) {
        svg += printf1("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"2.5\" fill=\"#d0021b\"/>\n", x(p.lon),
                       y(p.lat));
    }

    // At most a quarter of the plot width, 180 pixels. At 9.8 pixels per metre that is 18.4 m, so
    // the bar stands for 10 m and is 98 pixels long.
    const double barMetres = roundScale(plotW / 4 / scale);
    const double barY = kHeight - kMargin - kCaption + 10;
    svg +=
            printf1("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"black\" "
                    "stroke-width=\"3\"/>\n",
                    kMargin, barY, kMargin + barMetres * scale, barY);
    // The c_str() pointers stay valid because their temporary strings live until the full
    // expression ends, after the outer printf1 has returned.
    svg += printf1("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", kMargin, barY - 6,
                   barMetres >= 1000 ? printf1("%g km", barMetres / 1000).c_str()
                                     : printf1("%g m", barMetres).c_str());
    std::string caption = printf1("%zu fixes plotted", summary->plotted);
    if (summary->withoutLatLong > 0) {
        caption += printf1("; %zu without HAS_LAT_LONG left out", summary->withoutLatLong);
    }
    if (summary->nonFinite > 0) {
        caption += printf1("; %zu with unusable coordinates left out", summary->nonFinite);
    }
    svg += printf1("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", kMargin, kHeight - kMargin / 2,
                   caption.c_str());
    return svg + "</svg>\n";
}
