// The time panel's series, marks and legend: a line through the values
// of each stretch between gaps, a marker on each fix while they are few
// and a lone fix always a marker; once the fixes outnumber the pixel
// columns, each column's lowest and highest value.
#include <math.h>

#include <algorithm>
#include <unordered_set>

#include "exports/svg/svg_parts.h"
#include "views/value_format.h"

namespace svg {

namespace {

// Fixes up to which each gets a marker of its own.
constexpr size_t kMarkedFixes = 200;

// Each pixel column's range of values, light, and a line through each
// column's mean, broken where a column has none.
void drawColumns(Output* out, const TrackPoints& points, const TimeAxis& axis, double left,
                 double width, bool (*valueOf)(const FlpBatchLogEntry&, double*),
                 const std::function<double(double)>& y, const char* colour, const char* dash) {
    // One bucket more than there are whole pixels: a fix at the panel's right edge lands at index
    // columns, so a width of 780 needs buckets 0 to 780.
    const size_t columns = static_cast<size_t>(width);
    // The extremes are reversed so that a column's first value replaces both. Emptiness is told by
    // count, not by these.
    std::vector<double> lo(columns + 1, 1e308), hi(columns + 1, -1e308), sum(columns + 1, 0);
    std::vector<size_t> count(columns + 1, 0);
    double v;
    PointReader reader(points);
    for (const TrackPoint* tp = reader.next(); tp != nullptr; tp = reader.next()) {
        if (!valueOf(tp->entry, &v)) continue;
        // Raised to 0 before the cast, as converting a negative double to size_t is undefined; the
        // outer min keeps the index inside the vectors.
        const size_t c =
                std::min(columns, static_cast<size_t>(std::max(0.0, axis.x(timeOf(*tp)) - left)));
        lo[c] = std::min(lo[c], v), hi[c] = std::max(hi[c], v);
        sum[c] += v, ++count[c];
    }
    put(out, "<path fill=\"none\" stroke=\"%s\" stroke-opacity=\"0.3\" d=\"", colour);
    for (size_t c = 0; c <= columns; ++c) {
        if (count[c] == 0) continue;
        const double x = left + static_cast<double>(c) + 0.5;
        // Page y grows downwards, so the highest value is the upper end. The half pixel at each
        // end keeps a column with a single value visible: lo and hi both at y 100 draw from 99.5
        // to 100.5.
        put(out, "M%.1f %.1fV%.1f", x, y(hi[c]) - 0.5, y(lo[c]) + 0.5);
    }
    out->buffer.append("\"/>\n");
    put(out, "<path fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"%s d=\"", colour, dash);
    for (size_t c = 0; c <= columns; ++c) {
        if (count[c] == 0) continue;
        const double x = left + static_cast<double>(c) + 0.5;
        // With values in columns 3, 4 and 6 this gives M, L, M, so the line does not bridge column
        // 5. A column alone between empty ones adds only a move and shows through its range
        // stroke.
        const bool first = c == 0 || count[c - 1] == 0;
        put(out, "%s%.1f %.1f", first ? "M" : "L", x, y(sum[c] / static_cast<double>(count[c])));
    }
    out->buffer.append("\"/>\n");
}

}  // namespace

// Draws one series by either of two methods. valueOf returns false for a fix without a usable
// value, y turns a value into a page coordinate, and dash is pasted into the tag as a whole
// attribute, so it needs its leading space or must be empty.
void drawSeries(Output* out, const TrackPoints& points, const TimeAxis& axis, double left,
                double width, int64_t gapMillis, bool (*valueOf)(const FlpBatchLogEntry&, double*),
                const std::function<double(double)>& y, const char* colour, const char* dash) {
    // Counts all the fixes, not just those with a value, so that series sharing the points and
    // width switch method together.
    if (points.size() > static_cast<size_t>(width)) {
        drawColumns(out, points, axis, left, width, valueOf, y, colour, dash);
        return;
    }
    const bool markers = points.size() <= kMarkedFixes;
    std::string line;
    size_t inLine = 0;
    double lastX = 0, lastY = 0, v;
    // Ends the current stretch's line. A polyline needs two points; a single one becomes a circle,
    // unless markers are on and the loop has already drawn it.
    const auto flushLine = [&]() {
        if (inLine >= 2) {
            put(out,
                "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"%s points=\"%s\"/>\n",
                colour, dash, line.c_str());
        } else if (inLine == 1 && !markers) {  // a lone fix between gaps
            put(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.2\" fill=\"%s\"/>\n", lastX, lastY,
                colour);
        }
        line.clear();
        inLine = 0;
    };
    StretchReader reader(points, gapMillis);
    for (const TrackPoint* tp = reader.next(); tp != nullptr; tp = reader.next()) {
        // Must come before the value check: a stretch whose first fix has no value would otherwise
        // be joined to the one before. Inside a stretch such a fix is skipped and the line runs
        // on.
        if (reader.starts()) flushLine();
        if (!valueOf(tp->entry, &v)) continue;
        const double x = axis.x(timeOf(*tp)), yy = y(v);
        line += strprintf("%.1f,%.1f ", x, yy);
        ++inLine;
        lastX = x, lastY = yy;
        if (markers) {
            put(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.2\" fill=\"%s\"/>\n", x, yy, colour);
        }
    }
    // No later start follows the last stretch, so it is flushed here.
    flushLine();
}

void drawMarks(Output* out, const Track& track, const TimeAxis& axis, double y) {
    std::unordered_set<int> drawn;
    for (const TrackMark& mark : track.marks) {
        // Times outside the axis are clamped to its ends; a mark of unknown time goes to the left
        // end.
        const int64_t t =
                mark.timeKnown ? std::min(axis.t1(), std::max(axis.t0(), mark.time)) : axis.t0();
        const double x = axis.x(t);
        // One mark of each kind per pixel: at x 100.7 an absent entry has key 200 and an empty
        // record 201, so neither hides the other.
        const int column = static_cast<int>(x) * 2 + (mark.kind == TrackMark::EmptyRecord);
        if (!drawn.insert(column).second) continue;
        if (mark.kind == TrackMark::EmptyRecord) {
            put(out, "<path d=\"M%.1f %.1fl-4 -7h8z\" fill=\"%s\"/>\n", x, y, kEmptyColour);
        } else {
            // The cross is 6 wide, so starting 3 to the left centres it on x.
            put(out, "<path d=\"M%.1f %.1fl6 -6m0 6l-6 -6\" stroke=\"%s\" stroke-width=\"1.5\"/>\n",
                x - 3, y, kAbsentColour);
        }
    }
}

void drawTimeLegend(Output* out, const Track& track, double ky, size_t batchesDrawn,
                    size_t boundaries, bool breaks, bool groupSeries) {
    // Running cursor: each key and label moves it on, so the order of the calls below is the order
    // on the page.
    double x = kMargin;
    if (groupSeries) out->buffer.append("<g class=\"static-series\">\n");
    const auto label = [&](const std::string& s) {
        text(out, x, ky, s, " font-size=\"11\"");
        x += textWidth(s, 11) + 14;
    };
    // A series' key: its line (|dash|: its dasharray's attribute, or none), then its name.
    const auto series = [&](const char* colour, const char* dash, const std::string& name) {
        put(out,
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
            "stroke-width=\"1.5\"%s/>\n",
            x, ky - 4, x + 18, ky - 4, colour, dash);
        x += 22;
        label(name);
    };
    series(kAccuracyColour, "", "horizontal accuracy");
    series(kSpeedColour, " stroke-dasharray=\"5,3\"", "speed");
    // Splits the legend in two groups, the series' keys and the rest; the second is closed at the
    // end under the same flag.
    if (groupSeries) out->buffer.append("</g>\n<g class=\"legend-rest\">\n");
    put(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n", x, ky - 11,
        x, ky + 1, kBatchColour);
    x += 5;
    // Equality is tested first so that a track with no boundaries reads "new batch" and not "too
    // close to draw".
    label(batchesDrawn == boundaries ? "new batch"
          : batchesDrawn == 0        ? "batches: too close to draw"
                                     : "new batch (where apart)");
    put(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"11\" fill=\"%s\"/>\n", x, ky - 10,
        kGapColour);
    x += 16;
    label("gap");
    if (breaks) {
        put(out,
            "<path d=\"M%.1f %.1fq3 2 0 4q-3 2 0 4q3 2 0 4M%.1f %.1fq3 2 0 4q-3 2 0 4q3 2 0 4\" "
            "fill=\"none\" stroke=\"#888\"/>\n",
            x + 1, ky - 11, x + 8, ky - 11);
        x += 14;
        label("long gap, axis cut");
    }
    put(out, "<path d=\"M%.1f %.1fl-4 -7h8z\" fill=\"%s\"/>\n", x + 4, ky, kEmptyColour);
    x += 12;
    // The counts are the track's totals, not the marks drawn, which are thinned to one per pixel.
    label(strprintf("empty record%s (%zu)", plural(track.emptyRecords), track.emptyRecords));
    put(out, "<path d=\"M%.1f %.1fl6 -6m0 6l-6 -6\" stroke=\"%s\" stroke-width=\"1.5\"/>\n", x, ky,
        kAbsentColour);
    x += 10;
    label(strprintf("absent entr%s (%zu)", track.absentEntries == 1 ? "y" : "ies",
                    track.absentEntries));
    if (groupSeries) out->buffer.append("</g>\n");
}

}  // namespace svg
