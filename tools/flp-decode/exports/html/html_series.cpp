// The time panel's series (#flp-series): each of the track's values by the
// panel's pixel column, over every point of the track (not only those the
// page holds), in one pass and with memory for the columns only. A
// column's [min, max] of each value, the whole track's, and the most
// frequent quality type and tech mask of each column.
#include <math.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <map>
#include <vector>

#include "exports/html/html_parts.h"
#include "views/value_format.h"

namespace html {

namespace {

enum Series { kAccuracy, kSpeed, kImpliedSpeed, kAltitude, kVerticalAccuracy, kBearing, kSeries };
const char* const kSeriesNames[kSeries] = {
        "accuracy", "speed", "implied_speed", "altitude", "vertical_accuracy", "bearing"};
// Those the record holds as floats, written as their float's digits.
constexpr bool kFloat[kSeries] = {true, true, false, false, true, true};

enum Band { kQualityType, kTechMask, kBands };
const char* const kBandNames[kBands] = {"quality_type", "tech_mask"};

// The least and the largest value seen; empty while none was.
struct Extent {
    double min = INFINITY, max = -INFINITY;
    void add(double v) {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    bool empty() const { return !(min <= max); }
};

// A fix's value of |s| with its mask bit, NaN without it or where it is
// not finite (implied speed aside: the reader works it out).
double valueOf(const FlpBatchLogEntry& e, Series s) {
    double v = NAN;
    switch (s) {
        case kAccuracy: v = has(e, HAS_ACCURACY) ? e.accuracy : NAN; break;
        case kSpeed: v = has(e, HAS_SPEED) ? e.speed : NAN; break;
        case kAltitude: v = has(e, HAS_ALTITUDE) ? e.altitude : NAN; break;
        case kVerticalAccuracy: v = has(e, HAS_VERTICAL_ACCURACY) ? e.verticalAccuracy : NAN; break;
        case kBearing: v = has(e, HAS_BEARING) ? e.bearing : NAN; break;
        case kImpliedSpeed:
        case kSeries: break;
    }
    return isfinite(v) ? v : NAN;
}

// The most frequent value of each column (the least of those tied). The
// points come in time order, so a column's fixes come one after the other:
// only the column at hand is counted.
class ColumnModes {
public:
    explicit ColumnModes(size_t columns) : modes_(columns, kNone) {}
    void add(size_t column, int64_t value) {
        if (column != current_) finish(), current_ = column;
        ++counts_[value];
    }
    // Each column's value; kNone in a column without one.
    const std::vector<int64_t>& modes() {
        finish();
        return modes_;
    }
    static constexpr int64_t kNone = INT64_MIN;

private:
    void finish() {
        size_t best = 0;
        for (const auto& c : counts_) {
            if (c.second > best) best = c.second, modes_[current_] = c.first;
        }
        counts_.clear();
    }

    std::vector<int64_t> modes_;
    std::map<int64_t, size_t> counts_;
    size_t current_ = 0;
};

// Steps shorter than this take the straight chord between the geocentric
// points for the geodesic (to within d^3 / (24 R^2), a nanometre at
// 100 m); must match reports/summary.h's kChordMetres, so that the
// panel's implied speeds are the summary's.
constexpr double kChordMetres = 100;

// A point's implied speed: the geodesic distance on WGS84 from the point
// of its input before it (GeographicLib's Geodesic::Inverse, or the chord
// between their Geocentric positions for a short step, as the summary
// takes it), over the time between them (m/s); NaN for an input's first
// point and where the time between is 0.
class ImpliedSpeeds {
public:
    double next(const TrackPoint& p) {
        if (p.input >= last_.size()) last_.resize(p.input + 1);
        Last& last = last_[p.input];
        const double lat = p.entry.latitude, lon = p.entry.longitude;
        double xyz[3];
        GeographicLib::Geocentric::WGS84().Forward(lat, lon, 0, xyz[0], xyz[1], xyz[2]);
        double speed = NAN;
        if (last.have) {
            const double dx = xyz[0] - last.xyz[0], dy = xyz[1] - last.xyz[1],
                         dz = xyz[2] - last.xyz[2];
            double metres = sqrt(dx * dx + dy * dy + dz * dz);
            if (!(metres < kChordMetres)) {
                GeographicLib::Geodesic::WGS84().Inverse(last.lat, last.lon, lat, lon, metres);
            }
            speed = metres / (millisBetween(last.time, timeOf(p)) / 1000);
        }
        last = Last{true, lat, lon, {xyz[0], xyz[1], xyz[2]}, timeOf(p)};
        return isfinite(speed) ? speed : NAN;
    }

private:
    struct Last {
        bool have = false;
        double lat = 0, lon = 0, xyz[3] = {0, 0, 0};
        int64_t time = 0;
    };
    std::vector<Last> last_;
};

void appendValue(TextBuffer* out, double v, bool isFloat) {
    if (isFloat) {
        appendShortest(out, static_cast<float>(v));
    } else {
        appendShortest(out, v);
    }
}

void appendExtent(TextBuffer* out, const Extent& e, bool isFloat) {
    if (e.empty()) {
        out->append("null");
        return;
    }
    out->push_back('[');
    appendValue(out, e.min, isFloat);
    out->push_back(',');
    appendValue(out, e.max, isFloat);
    out->push_back(']');
}

}  // namespace

void appendSeries(TextBuffer* out, const TrackPoints& points, const svg::PanelFrame* panel) {
    const size_t n = points.empty() || panel == nullptr ? 0 : static_cast<size_t>(panel->width);
    std::vector<Extent> columns[kSeries];
    for (std::vector<Extent>& c : columns) c.resize(n);
    Extent whole[kSeries];
    ColumnModes qualities(n), masks(n);
    ImpliedSpeeds implied;
    PointReader reader(points);
    for (const TrackPoint* p = n == 0 ? nullptr : reader.next(); p != nullptr; p = reader.next()) {
        const size_t c = static_cast<size_t>(columnOf(*panel, timeOf(*p)));
        for (int s = 0; s < kSeries; ++s) {
            const double v = s == kImpliedSpeed ? implied.next(*p)
                                                : valueOf(p->entry, static_cast<Series>(s));
            if (isnan(v)) continue;
            columns[s][c].add(v);
            whole[s].add(v);
        }
        const FlpBatchLogEntry& e = p->entry;
        if (has(e, HAS_QUALITY_TYPE)) qualities.add(c, e.qualityType);
        if (has(e, HAS_TECH_MASK)) masks.add(c, e.techMask);
    }
    out->append(strprintf("{\"columns\": %zu,\n\"series\": {", n));
    for (int s = 0; s < kSeries; ++s) {
        out->append(strprintf("%s\"%s\": [", s == 0 ? "" : ",\n", kSeriesNames[s]));
        for (size_t c = 0; c < n; ++c) {
            if (c > 0) out->push_back(',');
            appendExtent(out, columns[s][c], kFloat[s]);
        }
        out->push_back(']');
    }
    out->append("},\n\"range\": {");
    for (int s = 0; s < kSeries; ++s) {
        out->append(strprintf("%s\"%s\": ", s == 0 ? "" : ", ", kSeriesNames[s]));
        appendExtent(out, whole[s], kFloat[s]);
    }
    out->append("},\n\"bands\": {");
    ColumnModes* bands[kBands] = {&qualities, &masks};
    for (int b = 0; b < kBands; ++b) {
        out->append(strprintf("%s\"%s\": [", b == 0 ? "" : ",\n", kBandNames[b]));
        const std::vector<int64_t>& modes = bands[b]->modes();
        for (size_t c = 0; c < n; ++c) {
            if (c > 0) out->push_back(',');
            if (modes[c] == ColumnModes::kNone) {
                out->append("null");
            } else {
                appendInt(out, modes[c]);
            }
        }
        out->push_back(']');
    }
    out->append("}}");
}

}  // namespace html
