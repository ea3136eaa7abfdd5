// The fixes the HTML report holds, and every fix's share of the time
// panel's columns. A track of at most kAllFixes fixes is held whole, the
// fixes without a position too; a longer one is thinned as the SVG's dots
// are (drawDots): one fix per cell of the map, here the finest cells that
// keep at most kMaxFixes, so that a zoomed map still shows the track's
// fixes where they lie apart, and per slice of the time panel, so that a
// window selected finds its fixes.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "exports/html/html_parts.h"
#include "views/columns.h"
#include "views/text_views.h"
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

// The fields of a held fix's row, in the order appendRow writes them:
// its input, then the CSV view's columns (views/columns.h; "file" aside,
// which the input names), then its map pixel, its panel column and its
// seconds. The page's script looks each up by name in the header.
enum class Cell { Record, Index, Flags, Csv };
struct RowField {
    const char* name;
    Cell cell;
    size_t column;  // in kColumns
};

std::vector<RowField> rowFields() {
    std::vector<RowField> fields;
    for (size_t c = 0; c < kColumnCount; ++c) {
        const Column& col = kColumns[c];
        if (col.perFile) continue;
        const Cell cell = strcmp(col.name, "record") == 0  ? Cell::Record
                          : strcmp(col.name, "index") == 0 ? Cell::Index
                          : strcmp(col.name, "flags") == 0 ? Cell::Flags
                                                           : Cell::Csv;
        fields.push_back({col.name, cell, c});
    }
    return fields;
}

const char* const kPlaceFields[] = {"x", "y", "column", "seconds"};

// {"fields": [...], "flag_names": [...], "all": ALL, "rows": [ -- the rows
// follow, then "]}".
void openFixes(TextBuffer* out, const std::vector<RowField>& fields, bool all) {
    out->append("{\"fields\": [\"input\"");
    for (const RowField& f : fields) out->append(strprintf(",\"%s\"", f.name));
    for (const char* f : kPlaceFields) out->append(strprintf(",\"%s\"", f));
    out->append("],\n\"flag_names\": [");
    for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
        out->append(strprintf(bit == 0 ? "\"%s\"" : ",\"%s\"", flagName(bit)));
    }
    out->append(all ? "],\n\"all\": true" : "],\n\"all\": false");
    out->append(",\n\"rows\": [");
}

// Writes the rows of held fixes, each after the one before.
class RowWriter {
public:
    RowWriter(TextBuffer* out, int64_t t0, DrawnFixes* drawn)
        : out_(out), t0_(t0), fields_(rowFields()), drawnFixes_(drawn) {}

    // One fix: |xy| its map pixel, or null for a fix without a position.
    void add(const TrackPoint& p, const double* xy, int column) {
        if (rows_++ > 0) out_->append(",\n");
        out_->append(strprintf("[%u", p.input));
        for (const RowField& f : fields_) {
            out_->push_back(',');
            switch (f.cell) {
                case Cell::Record: out_->append(std::to_string(p.record)); break;
                case Cell::Index: out_->append(std::to_string(p.index)); break;
                case Cell::Flags: out_->append(std::to_string(p.entry.flags)); break;
                case Cell::Csv:
                    cell_.clear();
                    appendCsvCellOf(&cell_, f.column, p.entry, p.record, p.index, nullptr);
                    cell_.push_back('\0');
                    appendJsonString(out_, cell_.data());
                    break;
            }
        }
        if (xy != nullptr) {
            out_->append(strprintf(",%.2f,%.2f", xy[0], xy[1]));
            ++drawn_;
            if (drawnFixes_ != nullptr) drawnFixes_->add(p.input, p.record, p.index);
        } else {
            out_->append(",null,null");
        }
        out_->append(strprintf(",%d,%.3f]", column, millisBetween(t0_, timeOf(p)) / 1000));
    }
    const std::vector<RowField>& fields() const { return fields_; }
    size_t rows() const { return rows_; }
    size_t drawn() const { return drawn_; }

private:
    TextBuffer* out_;
    int64_t t0_;
    std::vector<RowField> fields_;
    DrawnFixes* drawnFixes_;
    TextBuffer cell_;
    size_t rows_ = 0, drawn_ = 0;
};

// Every fix of the track in time order, each point with its pixel and
// each fix without a position (|unplaced|, of the same inputs) with none.
void appendEveryFix(RowWriter* rows, const TrackPoints& points, std::vector<TrackPoint> unplaced,
                    const svg::MapView& m, const svg::PanelFrame& panel) {
    std::stable_sort(
            unplaced.begin(), unplaced.end(),
            [](const TrackPoint& a, const TrackPoint& b) { return timeOf(a) < timeOf(b); });
    auto next = unplaced.cbegin();
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        for (; next != unplaced.cend() && timeOf(*next) < timeOf(*p); ++next) {
            rows->add(*next, nullptr, columnOf(panel, timeOf(*next)));
        }
        double xy[2];
        m.project(p->entry.latitude, p->entry.longitude, &xy[0], &xy[1]);
        rows->add(*p, xy, columnOf(panel, timeOf(*p)));
    }
    for (; next != unplaced.cend(); ++next)
        rows->add(*next, nullptr, columnOf(panel, timeOf(*next)));
}

}  // namespace

int columnOf(const svg::PanelFrame& panel, int64_t t) {
    const double c = floor(panel.axis.x(t) - panel.left);
    const int last = static_cast<int>(panel.width) - 1;
    return c < 0 ? 0 : c > last ? last : static_cast<int>(c);
}

size_t fixesOf(const Track& track) {
    return track.points.size() + track.withoutLatLong + track.unusable;
}

bool holdsEveryFix(const Track& track) {
    const size_t unplaced = track.withoutLatLong + track.unusable - track.absentEntries;
    return !track.points.empty() && unplaced == track.unplaced.size() &&
           track.points.size() + unplaced <= kAllFixes;
}

HeldFixes appendHeldFixes(TextBuffer* out, const Track& track, const TrackPoints& points,
                          const svg::MapView& m, const svg::PanelFrame& panel,
                          const ReportFindings* findings, const std::vector<ListedGap>& gaps,
                          DrawnFixes* drawn) {
    const bool all = holdsEveryFix(track);
    const int64_t t0 = timeOf(points.front());
    RowWriter rows(out, t0, drawn);
    openFixes(out, rows.fields(), all);
    if (all) {
        appendEveryFix(&rows, points, track.unplaced, m, panel);
    } else {
        const double size = cellSize(thinningLevel(points, m, panel));
        const std::unordered_set<uint64_t> keep = keptKeys(findings, gaps);
        std::unordered_set<uint64_t> taken;  // the cells with a fix drawn
        PointReader reader(points);
        for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
            double xy[2];
            m.project(p->entry.latitude, p->entry.longitude, &xy[0], &xy[1]);
            const int column = columnOf(panel, timeOf(*p));
            const bool named = keep.count(keyOf(p->input, p->record, p->index)) > 0;
            const bool fresh =
                    taken.size() < kMaxFixes &&
                    taken.insert(cellOf(xy[0], xy[1], size, sliceOf(panel, column))).second;
            if (named || fresh) rows.add(*p, xy, column);
        }
    }
    out->append("]}");
    return HeldFixes{rows.rows(), rows.drawn(), all};
}

void appendNoHeldFixes(TextBuffer* out) {
    openFixes(out, rowFields(), false);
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
