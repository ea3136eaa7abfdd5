// The fixes the HTML report draws, and every fix's share of the time
// panel's columns. The thinning is the SVG's (drawDots): one fix per cell
// of the map, here the finest cells that keep at most kMaxFixes, so that a
// zoomed map still shows the track's fixes where they lie apart, and per
// slice of the time panel, so that a window selected finds its fixes.
#include <math.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "exports/html/html_parts.h"
#include "views/value_format.h"

namespace html {

namespace {

// Cells 1, 1.4, 2, 2.8, ... pixels wide; the first level that keeps at
// most kMaxFixes is taken.
constexpr int kLevels = 12;
double cellSize(int level) {
    return pow(2, level / 2.0);
}

// The time panel is cut into this many slices, and each slice's fixes are
// thinned apart: a window selected in it finds its fixes on the map.
constexpr int kTimeSlices = 16;

// A cell of the map in a slice of the time panel.
uint64_t cellOf(double x, double y, double size, int slice) {
    const uint64_t cx = static_cast<uint32_t>(x / size + 1e6) & 0xfffffff;
    const uint64_t cy = static_cast<uint32_t>(y / size + 1e6) & 0xfffffff;
    return cx << 36 | cy << 8 | static_cast<uint64_t>(slice);
}

uint64_t keyOf(uint32_t input, size_t record, uint32_t index) {
    return (static_cast<uint64_t>(input) << 44) ^ (static_cast<uint64_t>(record) << 5) ^ index;
}

std::unordered_set<uint64_t> keptKeys(const ReportFindings* findings,
                                      const std::vector<ListedGap>& gaps) {
    std::unordered_set<uint64_t> keys;
    for (const ListedGap& g : gaps) keys.insert(keyOf(g.input, g.record, g.index));
    if (findings == nullptr) return keys;
    for (const ReportFindings::FixKey& k : findings->keep) {
        keys.insert(keyOf(k.input, k.record, k.index));
    }
    return keys;
}

int columnOf(const svg::PanelFrame& panel, int64_t t) {
    const double c = floor(panel.axis.x(t) - panel.left);
    const int last = static_cast<int>(panel.width) - 1;
    return c < 0 ? 0 : c > last ? last : static_cast<int>(c);
}

int sliceOf(const svg::PanelFrame& panel, int column) {
    return static_cast<int>(column * kTimeSlices / std::max(1.0, panel.width));
}

int thinningLevel(const TrackPoints& points, const svg::MapView& m, const svg::PanelFrame& panel) {
    std::vector<std::unordered_set<uint64_t>> cells(kLevels);
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        double x, y;
        m.project(p->entry.latitude, p->entry.longitude, &x, &y);
        const int slice = sliceOf(panel, columnOf(panel, timeOf(*p)));
        for (int k = 0; k < kLevels; ++k) {
            if (cells[k].size() <= kMaxFixes) cells[k].insert(cellOf(x, y, cellSize(k), slice));
        }
    }
    for (int k = 0; k < kLevels; ++k) {
        if (cells[k].size() <= kMaxFixes) return k;
    }
    return kLevels - 1;
}

// A value as the CSV view's cell has it: shortest decimals, NaN or inf;
// "" where absent.
void appendCsvReal(TextBuffer* out, bool present, double value, bool isFloat) {
    out->push_back('"');
    if (present && !isfinite(value)) {
        appendNonFinite(out, value, "NaN", "inf");
    } else if (present && isFloat) {
        appendShortestReal(out, static_cast<float>(value));
    } else if (present) {
        appendShortestReal(out, value);
    }
    out->push_back('"');
}

// The fields of a drawn fix, in the order appendFix writes them: the
// page's script looks each up by name in this header.
const char* const kFixFields[] = {"input",    "record", "index", "time", "latitude", "longitude",
                                  "accuracy", "speed",  "x",     "y",    "column",   "seconds"};

// {"fields": [...], "rows": [ -- the rows follow, then "]}".
void openFixes(TextBuffer* out) {
    out->append("{\"fields\": [");
    for (const char* f : kFixFields) {
        if (f != kFixFields[0]) out->push_back(',');
        out->push_back('"');
        out->append(f);
        out->push_back('"');
    }
    out->append("],\n\"rows\": [");
}

void appendFix(TextBuffer* out, const TrackPoint& p, double x, double y, int column,
               double seconds) {
    const FlpBatchLogEntry& e = p.entry;
    out->append(strprintf("[%u,%u,%u,\"", p.input, p.record, p.index));
    appendIsoTime(out, timeOf(p));
    out->append("\",");
    appendCsvReal(out, true, e.latitude, false);
    out->push_back(',');
    appendCsvReal(out, true, e.longitude, false);
    out->push_back(',');
    appendCsvReal(out, has(e, HAS_ACCURACY), e.accuracy, true);
    out->push_back(',');
    appendCsvReal(out, has(e, HAS_SPEED), e.speed, true);
    out->append(strprintf(",%.2f,%.2f,%d,%.3f]", x, y, column, seconds));
}

}  // namespace

void appendDrawnFixes(TextBuffer* out, const TrackPoints& points, const svg::MapView& m,
                      const svg::PanelFrame& panel, const ReportFindings* findings,
                      const std::vector<ListedGap>& gaps, DrawnFixes* drawnFixes) {
    openFixes(out);
    if (points.empty()) {
        out->append("]}");
        return;
    }
    const double size = cellSize(thinningLevel(points, m, panel));
    const std::unordered_set<uint64_t> keep = keptKeys(findings, gaps);
    const int64_t t0 = timeOf(points.front());
    std::unordered_set<uint64_t> drawn;
    size_t written = 0;
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        double x, y;
        m.project(p->entry.latitude, p->entry.longitude, &x, &y);
        const int column = columnOf(panel, timeOf(*p));
        const bool named = keep.count(keyOf(p->input, p->record, p->index)) > 0;
        const bool fresh = drawn.size() < kMaxFixes &&
                           drawn.insert(cellOf(x, y, size, sliceOf(panel, column))).second;
        if (!named && !fresh) continue;
        if (written++ > 0) out->append(",\n");
        appendFix(out, *p, x, y, column, millisBetween(t0, timeOf(*p)) / 1000);
        if (drawnFixes != nullptr) drawnFixes->add(p->input, p->record, p->index);
    }
    out->append("]}");
}

void appendNoDrawnFixes(TextBuffer* out) {
    openFixes(out);
    out->append("]}");
}

namespace {

// Each column's first and last fix: their times as the CSV view writes
// them, and their seconds since the track's first fix; null in a column
// with none.
void appendColumnEnds(TextBuffer* out, const TrackPoints& points, const svg::PanelFrame& panel,
                      size_t n) {
    std::vector<int64_t> first(n, INT64_MAX), last(n, INT64_MIN);
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        const size_t c = static_cast<size_t>(columnOf(panel, timeOf(*p)));
        first[c] = std::min(first[c], timeOf(*p));
        last[c] = std::max(last[c], timeOf(*p));
    }
    const int64_t t0 = points.empty() ? 0 : timeOf(points.front());
    const auto list = [&](const char* name, const std::vector<int64_t>& times, bool iso) {
        out->append(strprintf(",\"%s\":[", name));
        for (size_t c = 0; c < n; ++c) {
            if (c > 0) out->push_back(',');
            if (first[c] == INT64_MAX) {
                out->append("null");
            } else if (iso) {
                out->push_back('"');
                appendIsoTime(out, times[c]);
                out->push_back('"');
            } else {
                out->append(
                        strprintf("%.3f", static_cast<double>(millisBetween(t0, times[c])) / 1000));
            }
        }
        out->push_back(']');
    };
    list("from", first, true);
    list("to", last, true);
    list("fromSeconds", first, false);
    list("toSeconds", last, false);
}

}  // namespace

void appendPanelColumns(TextBuffer* out, const TrackPoints& points, const svg::PanelFrame& panel) {
    const size_t n = points.empty() ? 0 : static_cast<size_t>(panel.width);
    std::vector<size_t> fixes(n), accuracies(n);
    std::vector<double> accuracySum(n), accuracyMax(n), speedMax(n, NAN);  // NaN: none
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        const size_t c = static_cast<size_t>(columnOf(panel, timeOf(*p)));
        const FlpBatchLogEntry& e = p->entry;
        ++fixes[c];
        if (has(e, HAS_ACCURACY) && isfinite(e.accuracy)) {
            ++accuracies[c];
            accuracySum[c] += e.accuracy;
            accuracyMax[c] = std::max(accuracyMax[c], static_cast<double>(e.accuracy));
        }
        if (has(e, HAS_SPEED) && isfinite(e.speed)) {
            if (!(speedMax[c] >= e.speed)) speedMax[c] = e.speed;
        }
    }
    const auto list = [&](const char* name, const auto& values, const char* format) {
        out->append(strprintf("\"%s\":[", name));
        for (size_t c = 0; c < n; ++c) {
            if (c > 0) out->push_back(',');
            const double v = static_cast<double>(values[c]);
            out->append(isfinite(v) ? strprintf(format, v) : std::string("null"));
        }
        out->push_back(']');
    };
    out->push_back('{');
    list("fixes", fixes, "%.0f");
    out->push_back(',');
    list("accuracies", accuracies, "%.0f");
    out->push_back(',');
    list("accuracySum", accuracySum, "%.9g");
    out->push_back(',');
    list("accuracyMax", accuracyMax, "%.9g");
    out->push_back(',');
    list("speedMax", speedMax, "%.9g");
    appendColumnEnds(out, points, panel, n);
    out->push_back('}');
}

}  // namespace html
