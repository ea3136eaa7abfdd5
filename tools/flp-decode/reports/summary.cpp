#include "reports/summary.h"

#include <math.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <algorithm>

#include "exports/track.h"

namespace {

constexpr double kBucketRatio = 1.01;  // 1% apart
constexpr double kJumpSpeed = 100;     // m/s: faster than a car, and
constexpr double kJumpFactor = 3;      // 3 times the speed reported
constexpr size_t kLongestGaps = 3;
constexpr size_t kMaxValues = 1000;  // distinct quality types and tech masks kept

// Buckets 1% apart from 1e-9 up; below that, 0. Negative values mirror.
constexpr double kSmallest = 1e-9;

int bucketOf(double v) {
    if (!(fabs(v) >= kSmallest)) return 0;
    const int b = 1 + static_cast<int>(floor(log(fabs(v) / kSmallest) / log(kBucketRatio)));
    return v < 0 ? -b : b;
}

double bucketValue(int b) {
    if (b == 0) return 0;
    const double v = kSmallest * pow(kBucketRatio, abs(b) - 1 + 0.5);  // the bucket's middle
    return b < 0 ? -v : v;
}

void addAnomaly(Summary* s, const char* kind, const DecodedRecord& r, uint32_t i) {
    ++s->anomalyCount;
    if (s->anomalies.size() < kMaxAnomalies) {
        s->anomalies.push_back(Anomaly{kind, r.number, r.indexOf(i),
                                       static_cast<int64_t>(r.entries[i].timestamp)});
    }
}

void countValue(std::map<int64_t, size_t>* counts, int64_t v) {
    auto it = counts->find(v);
    if (it != counts->end()) {
        ++it->second;
    } else if (counts->size() < kMaxValues) {
        (*counts)[v] = 1;
    }
}

bool validPosition(const FlpBatchLogEntry& e) {
    return isfinite(e.latitude) && isfinite(e.longitude) && fabs(e.latitude) <= 90 &&
           fabs(e.longitude) <= 180;
}

// The geodesic distance (WGS84) from the previous fix to (lat, lon), whose
// geocentric position is |xyz|. For the short steps between fixes the
// straight chord between the two geocentric points is the geodesic to
// within d^3 / (24 R^2) (a micrometre at 1 km) and costs a fraction of a
// geodesic inverse; longer steps take the inverse itself.
double stepMetres(const Summary* s, double lat, double lon, const double xyz[3]) {
    const double chord = hypot(hypot(xyz[0] - s->previousXyz[0], xyz[1] - s->previousXyz[1]),
                               xyz[2] - s->previousXyz[2]);
    if (chord < 1000) return chord;
    double metres;
    GeographicLib::Geodesic::WGS84().Inverse(s->previousLat, s->previousLon, lat, lon, metres);
    return metres;
}

// One fix, after the one before it in the track.
void addFix(Summary* s, const DecodedRecord& r, uint32_t i) {
    const FlpBatchLogEntry& e = r.entries[i];
    const int64_t t = static_cast<int64_t>(e.timestamp);
    for (unsigned bit = 0; bit < 16; ++bit) s->flagCounts[bit] += (e.flags >> bit) & 1;
    countValue(&s->qualityTypes, e.qualityType);
    countValue(&s->techMasks, e.techMask);
    if (has(e, HAS_SPEED) && isfinite(e.speed)) s->speeds.add(e.speed);
    if (has(e, HAS_ACCURACY) && isfinite(e.accuracy)) s->accuracies.add(e.accuracy);
    if (has(e, HAS_VERTICAL_ACCURACY) && isfinite(e.verticalAccuracy)) {
        s->verticalAccuracies.add(e.verticalAccuracy);
    }
    const bool position = has(e, HAS_LAT_LONG) && validPosition(e);
    double xyz[3] = {};
    if (position) {
        GeographicLib::Geocentric::WGS84().Forward(e.latitude, e.longitude, 0, xyz[0], xyz[1],
                                                   xyz[2]);
    }
    if (has(e, HAS_LAT_LONG)) ++s->withLatLong;
    if (has(e, HAS_LAT_LONG) && !position) addAnomaly(s, "out_of_range", r, i);
    if (!s->haveTime) s->firstTime = t;
    s->firstTime = std::min(s->firstTime, t);
    s->lastTime = s->haveTime ? std::max(s->lastTime, t) : t;
    s->haveTime = true;

    if (s->havePrevious) {
        const double step = millisBetween(s->previousTime, t);
        const bool sameBatch = s->previousRecord == r.number;
        if (step < 0) {
            addAnomaly(s, sameBatch ? "backwards_in_batch" : "backwards_across_batches", r, i);
        } else if (step > 0) {
            s->intervals.add(step);
            (sameBatch ? s->millisInBatches : s->millisBetweenBatches) += step;
            Gap g{s->previousTime, t, r.number, r.indexOf(i)};
            const bool longer =
                    s->longestGaps.size() < kLongestGaps ||
                    step > millisBetween(s->longestGaps.back().from, s->longestGaps.back().to);
            if (longer) s->longestGaps.push_back(g);
            if (longer)
                std::sort(s->longestGaps.begin(), s->longestGaps.end(),
                          [](const Gap& a, const Gap& b) {
                              return millisBetween(a.from, a.to) > millisBetween(b.from, b.to);
                          });
            if (s->longestGaps.size() > kLongestGaps) s->longestGaps.pop_back();
        }
        if (position && s->previousHasPosition) {
            const double metres = stepMetres(s, e.latitude, e.longitude, xyz);
            if (step == 0 && metres == 0) addAnomaly(s, "duplicate", r, i);
            // Elsewhere at the same instant: an implied speed without bound.
            if (step == 0 && metres > 0) addAnomaly(s, "jump", r, i);
            if (step >= 0) s->distanceMetres += metres;
            if (step > 0) {
                const double implied = metres / (step / kMillisPerSecond);
                s->impliedSpeeds.add(implied);
                const double reported = has(e, HAS_SPEED) && isfinite(e.speed) ? e.speed : 0;
                if (implied > kJumpSpeed && implied > kJumpFactor * reported) {
                    addAnomaly(s, "jump", r, i);
                }
            }
        }
    }
    s->havePrevious = true;
    s->previousTime = t;
    s->previousRecord = r.number;
    if (position) {
        s->previousHasPosition = true;
        s->previousLat = e.latitude;
        s->previousLon = e.longitude;
        std::copy(xyz, xyz + 3, s->previousXyz);
    }
}

}  // namespace

void Distribution::add(double v) {
    min_ = count_ == 0 ? v : std::min(min_, v);
    max_ = count_ == 0 ? v : std::max(max_, v);
    ++count_;
    if (buckets_.empty() && exact_.size() < kExact) {
        exact_.push_back(v);
        return;
    }
    const auto count = [this](double x) {
        const int b = bucketOf(x);
        if (buckets_.empty()) first_ = b;
        if (b < first_) {  // room below
            buckets_.insert(buckets_.begin(), static_cast<size_t>(first_ - b), 0);
            first_ = b;
        }
        const size_t at = static_cast<size_t>(b - first_);
        if (at >= buckets_.size()) buckets_.resize(at + 1, 0);
        ++buckets_[at];
    };
    if (!exact_.empty()) {  // too many to keep: to buckets, these and all after
        for (double x : exact_) count(x);
        exact_.clear();
        exact_.shrink_to_fit();
    }
    count(v);
}

double Distribution::quantile(double q) const {
    if (count_ == 0) return NAN;
    if (buckets_.empty()) {
        std::vector<double> v = exact_;
        std::sort(v.begin(), v.end());
        // Linear between the two nearest ranks, as a spreadsheet's does.
        const double at = q * static_cast<double>(v.size() - 1);
        const size_t lo = static_cast<size_t>(floor(at)), hi = std::min(v.size() - 1, lo + 1);
        return v[lo] + (at - static_cast<double>(lo)) * (v[hi] - v[lo]);
    }
    const double rank = q * static_cast<double>(count_ - 1);
    size_t seen = 0;
    for (size_t i = 0; i < buckets_.size(); ++i) {
        seen += buckets_[i];
        if (buckets_[i] > 0 && static_cast<double>(seen) > rank) {
            return std::min(max_, std::max(min_, bucketValue(first_ + static_cast<int>(i))));
        }
    }
    return max_;
}

size_t Distribution::countAbove(double v) const {
    if (buckets_.empty()) {
        return static_cast<size_t>(
                std::count_if(exact_.begin(), exact_.end(), [v](double x) { return x > v; }));
    }
    size_t n = 0;
    for (size_t i = 0; i < buckets_.size(); ++i) {
        n += bucketValue(first_ + static_cast<int>(i)) > v ? buckets_[i] : 0;
    }
    return n;
}

void inTimeOrder(const DecodedRecord& record, uint32_t* order, uint32_t n) {
    std::stable_sort(order, order + n, [&record](uint32_t a, uint32_t b) {
        return static_cast<int64_t>(record.entries[a].timestamp) <
               static_cast<int64_t>(record.entries[b].timestamp);
    });
}

void addToSummary(Summary* s, const DecodedRecord& record) {
    ++s->records;
    if (record.empty) ++s->emptyRecords;
    // The record's fixes in time order (stable); going backwards within it
    // is an anomaly of its own.
    uint32_t order[FLP_BATCH_MAX_ENTRIES];
    uint32_t n = 0;
    int64_t last = 0;
    bool haveLast = false;
    for (uint32_t i = 0; i < record.count; ++i) {
        ++s->fixes;
        const FlpBatchLogEntry& e = record.entries[i];
        if (isAbsentEntry(e)) {
            ++s->absentEntries;
            continue;
        }
        const int64_t t = static_cast<int64_t>(e.timestamp);
        if (haveLast && t < last) addAnomaly(s, "backwards_in_batch", record, i);
        last = t, haveLast = true;
        order[n++] = i;
    }
    inTimeOrder(record, order, n);
    // With the record's order put right, only its first fix can go back:
    // behind the record before.
    for (uint32_t k = 0; k < n; ++k) addFix(s, record, order[k]);
}

namespace {

// Intervals over |gapMillis| are gaps; 0: none is (one segment).
double gapThreshold(int64_t gapMillis) {
    return gapMillis > 0 ? static_cast<double>(gapMillis) : INFINITY;
}

// " min 1.0, median 2.0, p95 3.0, max 4.0" of what there is.
void appendStats(TextBuffer* out, const Distribution& d, bool withMin, bool withMax, double scale,
                 const char* unit) {
    if (d.count() == 0) {
        out->append(" none");
        return;
    }
    const auto put = [&](const char* name, double v) {
        out->append(name);
        char text[64];
        snprintf(text, sizeof(text), "%.2f", v * scale);
        out->append(text);
        out->append(unit);
    };
    if (withMin) put(" min ", d.min());
    put(withMin ? ", median " : " median ", d.quantile(0.5));
    put(", p95 ", d.quantile(0.95));
    if (withMax) put(", max ", d.max());
}

void appendJsonNumber(TextBuffer* out, double v) {
    if (!isfinite(v)) {
        out->append("null");
        return;
    }
    const size_t start = out->size();
    appendShortest(out, v);
    markAsReal(out, start);
}

void appendJsonStats(TextBuffer* out, const char* key, const Distribution& d, bool withMin,
                     bool withMax) {
    out->append(", \"");
    out->append(key);
    out->append("\": ");
    if (d.count() == 0) {
        out->append("null");
        return;
    }
    out->push_back('{');
    if (withMin) {
        out->append("\"min\": ");
        appendJsonNumber(out, d.min());
        out->append(", ");
    }
    out->append("\"p50\": ");
    appendJsonNumber(out, d.quantile(0.5));
    out->append(", \"p95\": ");
    appendJsonNumber(out, d.quantile(0.95));
    if (withMax) {
        out->append(", \"max\": ");
        appendJsonNumber(out, d.max());
    }
    out->push_back('}');
}

void appendCounts(TextBuffer* out, const std::map<int64_t, size_t>& counts, bool hex) {
    bool first = true;
    for (const auto& c : counts) {
        out->append(first ? " " : ", ");
        first = false;
        if (hex) {
            out->append("0x");
            appendHex(out, static_cast<uint64_t>(c.first));
        } else {
            appendInt(out, c.first);
        }
        out->append(": ");
        appendInt(out, c.second);
    }
    if (first) out->append(" none");
}

}  // namespace

void appendSummaryText(TextBuffer* out, const Summary& s, int64_t gapMillis) {
    out->append(s.name);
    out->append(
            strprintf("\n  records: %zu (%zu empty); fixes: %zu (%zu absent entries, "
                      "%zu with HAS_LAT_LONG)\n",
                      s.records, s.emptyRecords, s.fixes, s.absentEntries, s.withLatLong));
    if (s.haveTime) {
        const std::string interval =
                s.intervals.count() ? strprintf("%.3f s", s.intervals.quantile(0.5) / kMillisPerSecond)
                                    : std::string("none (no two fixes apart in time)");
        out->append(strprintf("  time: %s to %s (%.1f s); median interval %s\n",
                              isoTime(s.firstTime).c_str(), isoTime(s.lastTime).c_str(),
                              millisBetween(s.firstTime, s.lastTime) / kMillisPerSecond,
                              interval.c_str()));
    }
    out->append(
            strprintf("  distance: %.1f m along the track (geodesic, WGS84)\n", s.distanceMetres));
    out->append("  speed reported:");
    appendStats(out, s.speeds, true, true, 1, " m/s");
    out->append("\n  speed implied by the positions:");
    appendStats(out, s.impliedSpeeds, false, true, 1, " m/s");
    out->append("\n  horizontal accuracy:");
    appendStats(out, s.accuracies, false, true, 1, " m");
    out->append("\n  vertical accuracy:");
    appendStats(out, s.verticalAccuracies, false, false, 1, " m");
    out->append("\n  present:");
    for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
        out->append(strprintf("%s %s %.1f%%", bit == 0 ? "" : ",", flagName(bit),
                              s.fixes ? 100.0 * s.flagCounts[bit] / s.fixes : 0.0));
    }
    out->append("\n  quality_type:");
    appendCounts(out, s.qualityTypes, false);
    out->append("\n  tech_mask:");
    appendCounts(out, s.techMasks, true);
    const double threshold = gapThreshold(gapMillis);
    if (gapMillis > 0) {
        out->append(strprintf("\n  gaps over %.1f s: %zu", threshold / kMillisPerSecond,
                              s.intervals.count() ? s.intervals.countAbove(threshold) : size_t{0}));
    } else {
        out->append("\n  gaps: none (one segment)");
    }
    for (const Gap& g : s.longestGaps) {
        if (millisBetween(g.from, g.to) <= threshold) continue;
        out->append(strprintf("; %.1f s from ", millisBetween(g.from, g.to) / kMillisPerSecond));
        appendIsoTime(out, g.from);
        out->append(strprintf(" (before record %zu fix %u)", g.record, g.index));
    }
    out->append(strprintf("\n  time inside batches %.1f s, between batches %.1f s\n",
                          s.millisInBatches / kMillisPerSecond,
                          s.millisBetweenBatches / kMillisPerSecond));
    out->append(strprintf("  anomalies: %zu\n", s.anomalyCount));
    for (const Anomaly& a : s.anomalies) {
        out->append(strprintf("    %s: record %zu fix %u at ", a.kind, a.record, a.index));
        appendIsoTime(out, a.time);
        out->push_back('\n');
    }
}

namespace {

// The presence of each flag, and the quality types and tech masks by value.
void appendJsonPresence(TextBuffer* out, const Summary& s) {
    out->append(", \"presence\": {");
    for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
        out->append(bit == 0 ? "\"" : ", \"");
        out->append(flagName(bit));
        out->append("\": ");
        appendJsonNumber(out, s.fixes ? static_cast<double>(s.flagCounts[bit]) / s.fixes : 0.0);
    }
    for (const auto& [key, counts] : {std::make_pair("quality_type", &s.qualityTypes),
                                      std::make_pair("tech_mask", &s.techMasks)}) {
        out->append("}, \"");
        out->append(key);
        out->append("\": {");
        bool first = true;
        for (const auto& c : *counts) {
            out->append(first ? "\"" : ", \"");
            first = false;
            appendInt(out, c.first);
            out->append("\": ");
            appendInt(out, c.second);
        }
    }
}

// The gaps over the threshold, the longest of them, and the time inside
// batches against the time between them.
void appendJsonGaps(TextBuffer* out, const Summary& s, int64_t gapMillis) {
    const double threshold = gapThreshold(gapMillis);
    out->append("}, \"gaps\": {\"threshold_s\": ");
    appendJsonNumber(out, threshold / kMillisPerSecond);
    out->append(", \"count\": ");
    appendInt(out, s.intervals.count() && gapMillis > 0 ? s.intervals.countAbove(threshold) : 0);
    out->append(", \"longest\": [");
    bool first = true;
    for (const Gap& g : s.longestGaps) {
        if (millisBetween(g.from, g.to) <= threshold) continue;
        out->append(first ? "{\"from\": \"" : ", {\"from\": \"");
        first = false;
        appendIsoTime(out, g.from);
        out->append("\", \"to\": \"");
        appendIsoTime(out, g.to);
        out->append("\", \"seconds\": ");
        appendJsonNumber(out, millisBetween(g.from, g.to) / kMillisPerSecond);
        out->append(", \"record\": ");
        appendInt(out, g.record);
        out->append(", \"index\": ");
        appendInt(out, g.index);
        out->push_back('}');
    }
    out->append("], \"time_in_batches_s\": ");
    appendJsonNumber(out, s.millisInBatches / kMillisPerSecond);
    out->append(", \"time_between_batches_s\": ");
    appendJsonNumber(out, s.millisBetweenBatches / kMillisPerSecond);
}

}  // namespace

void appendSummaryJson(TextBuffer* out, const Summary& s, int64_t gapMillis) {
    out->append("{\"name\": ");
    appendJsonString(out, s.name.c_str());
    const auto count = [&](const char* key, size_t v) {
        out->append(", \"");
        out->append(key);
        out->append("\": ");
        appendInt(out, v);
    };
    count("records", s.records);
    count("empty_records", s.emptyRecords);
    count("fixes", s.fixes);
    count("absent_entries", s.absentEntries);
    count("with_lat_long", s.withLatLong);
    out->append(", \"first_time\": ");
    if (s.haveTime) {
        out->push_back('"');
        appendIsoTime(out, s.firstTime);
        out->append("\", \"last_time\": \"");
        appendIsoTime(out, s.lastTime);
        out->push_back('"');
    } else {
        out->append("null, \"last_time\": null");
    }
    out->append(", \"duration_s\": ");
    appendJsonNumber(out,
                     s.haveTime ? millisBetween(s.firstTime, s.lastTime) / kMillisPerSecond : 0);
    out->append(", \"median_interval_s\": ");
    appendJsonNumber(out, s.intervals.quantile(0.5) / kMillisPerSecond);
    out->append(", \"distance_m\": ");
    appendJsonNumber(out, round(s.distanceMetres * 1000) / 1000);  // to the millimetre
    appendJsonStats(out, "speed_mps", s.speeds, true, true);
    appendJsonStats(out, "implied_speed_mps", s.impliedSpeeds, false, true);
    appendJsonStats(out, "accuracy_m", s.accuracies, false, true);
    appendJsonStats(out, "vertical_accuracy_m", s.verticalAccuracies, false, false);
    appendJsonPresence(out, s);
    appendJsonGaps(out, s, gapMillis);
    out->append("}, \"anomalies_total\": ");
    appendInt(out, s.anomalyCount);
    out->append(", \"anomalies\": [");
    for (size_t i = 0; i < s.anomalies.size(); ++i) {
        const Anomaly& a = s.anomalies[i];
        out->append(i == 0 ? "{\"kind\": \"" : ", {\"kind\": \"");
        out->append(a.kind);
        out->push_back('"');
        count("record", a.record);
        count("index", a.index);
        out->append(", \"time\": \"");
        appendIsoTime(out, a.time);
        out->append("\"}");
    }
    out->append("]}");
}
