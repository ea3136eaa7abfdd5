#include "reports/summary.h"

#include <math.h>

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>

#include "model/entry.h"
#include "model/times.h"
#include "reports/geocentric.h"

namespace {

// From |a| to |b| in ms, saturated at the ends of an int64, which two times
// may lie further apart than; exact wherever an int64 reaches.
int64_t stepMillis(int64_t a, int64_t b) {
    int64_t d;
    if (!__builtin_sub_overflow(b, a, &d)) return d;
    return b > a ? INT64_MAX : INT64_MIN;
}

// |sum| + |v| (ms), saturated as stepMillis is.
void addMillis(int64_t* sum, int64_t v) {
    if (__builtin_add_overflow(*sum, v, sum)) *sum = v > 0 ? INT64_MAX : INT64_MIN;
}

constexpr size_t kLongestGaps = 3;
constexpr double kUnitsPerMetre = 4294967296.0;  // 2^32

void addAnomaly(Summary* s, const char* kind, const StepFix& f) {
    ++s->anomalyCount;
    if (s->anomalies.size() < kMaxAnomalies) {
        s->anomalies.push_back(Anomaly{kind, f.record, f.index, f.time});
    }
}

// Counts |n| of value |v|; the kMaxValues smallest values are kept, so that
// parts counted apart and merged keep the same values as one count.
void countValue(std::map<int64_t, size_t>* counts, int64_t v, size_t n = 1) {
    auto it = counts->find(v);
    if (it != counts->end()) {
        it->second += n;
        return;
    }
    if (counts->size() >= kMaxValues) {
        if (v > counts->rbegin()->first) return;
        counts->erase(std::prev(counts->end()));
    }
    (*counts)[v] = n;
}

bool validPosition(const FlpBatchLogEntry& e) {
    return isfinite(e.latitude) && isfinite(e.longitude) && fabs(e.latitude) <= 90 &&
           fabs(e.longitude) <= 180;
}

// The geodesic distance (WGS84) between two positions. For steps under
// kChordMetres the straight chord between the geocentric points is the
// geodesic to within d^3 / (24 R^2) (a nanometre at 100 m) and costs a
// fraction of a geodesic inverse; longer steps take the inverse itself.
double stepMetres(const StepFix& a, const StepFix& b) {
    const double dx = b.xyz[0] - a.xyz[0], dy = b.xyz[1] - a.xyz[1], dz = b.xyz[2] - a.xyz[2];
    const double chord = sqrt(dx * dx + dy * dy + dz * dz);  // no overflow on the globe
    if (chord < kChordMetres) return chord;
    double metres;
    GeographicLib::Geodesic::WGS84().Inverse(a.lat, a.lon, b.lat, b.lon, metres);
    return metres;
}

bool longerGap(const Gap& a, const Gap& b) {
    const int64_t da = a.to - a.from, db = b.to - b.from;
    return da != db ? da > db : a.sequence < b.sequence;
}

void keepGap(std::vector<Gap>* gaps, const Gap& g) {
    if (gaps->size() >= kLongestGaps && !longerGap(g, gaps->back())) return;
    gaps->insert(std::upper_bound(gaps->begin(), gaps->end(), g, longerGap), g);
    if (gaps->size() > kLongestGaps) gaps->pop_back();
}

// The step from the fix before to |f|: intervals, gaps, time going back.
void addTimeStep(Summary* s, const StepFix& before, const StepFix& f) {
    const int64_t step = stepMillis(before.time, f.time);
    const bool sameBatch = before.recordOrdinal == f.recordOrdinal;
    if (step < 0) {
        addAnomaly(s, sameBatch ? "backwards_in_batch" : "backwards_across_batches", f);
    } else if (step > 0) {
        s->intervals.add(millisBetween(before.time, f.time));
        addMillis(sameBatch ? &s->millisInBatches : &s->millisBetweenBatches, step);
        keepGap(&s->longestGaps, Gap{before.time, f.time, f.record, f.index, f.sequence});
    }
}

// The step from the position before to |f|, a position: distance, implied
// speed, moving or stopped, duplicates and jumps.
void positionStep(Summary* s, const StepFix& before, const StepFix& f) {
    const int64_t step = stepMillis(before.time, f.time);
    if (step < 0) return;  // time going back: reported by the time step
    const double metres = stepMetres(before, f);
    if (step == 0) {
        if (f.lat == before.lat && f.lon == before.lon) addAnomaly(s, "duplicate", f);
        // Elsewhere at the same instant: an implied speed without bound.
        if (metres >= kSameInstantMetres) addAnomaly(s, "jump", f);
        return;
    }
    s->distanceUnits += static_cast<unsigned __int128>(llround(metres * kUnitsPerMetre));
    const double implied = metres / (millisBetween(before.time, f.time) / kMillisPerSecond);
    s->impliedSpeeds.add(implied);
    addMillis(implied > kMovingSpeed ? &s->movingMillis : &s->stoppedMillis, step);
    if (implied > kJumpSpeed && implied > kJumpFactor * f.reportedSpeed) addAnomaly(s, "jump", f);
}

void addAltitude(Summary* s, double a) {
    if (s->partial) {
        s->partAltitudes.push_back(a);
        return;
    }
    Altitudes& h = s->altitude;
    if (!h.have) {
        h = Altitudes{true, a, a, 0, 0, a};
        return;
    }
    h.min = std::min(h.min, a), h.max = std::max(h.max, a);
    if (a - h.reference >= kAltitudeThreshold) {
        h.gain += a - h.reference, h.reference = a;
    } else if (h.reference - a >= kAltitudeThreshold) {
        h.loss += h.reference - a, h.reference = a;
    }
}

// Fixes of one value in a row, counted once the run ends: the flags and
// the values a record's fixes mostly share.
template <typename T>
struct Run {
    T value{};
    size_t length = 0;
    // Adds a fix of |v|; calls |count| with the run before when |v| ends it.
    template <class F>
    void add(T v, F count) {
        if (length > 0 && v == value) {
            ++length;
            return;
        }
        end(count);
        value = v, length = 1;
    }
    template <class F>
    void end(F count) {
        if (length > 0) count(value, length);
        length = 0;
    }
};

// The runs of a record's fixes, counted.
struct FixRuns {
    Run<uint16_t> flags;
    Run<int32_t> qualityType;
    Run<uint16_t> techMask;

    void add(Summary* s, const FlpBatchLogEntry& e) {
        flags.add(e.flags, [s](uint16_t f, size_t n) { countFlags(s, f, n); });
        qualityType.add(e.qualityType,
                        [s](int32_t v, size_t n) { countValue(&s->qualityTypes, v, n); });
        techMask.add(e.techMask, [s](uint16_t v, size_t n) { countValue(&s->techMasks, v, n); });
    }
    void end(Summary* s) {
        flags.end([s](uint16_t f, size_t n) { countFlags(s, f, n); });
        qualityType.end([s](int32_t v, size_t n) { countValue(&s->qualityTypes, v, n); });
        techMask.end([s](uint16_t v, size_t n) { countValue(&s->techMasks, v, n); });
    }
    static void countFlags(Summary* s, uint16_t flags, size_t n) {
        for (unsigned bit = 0; bit < 16; ++bit) s->flagCounts[bit] += ((flags >> bit) & 1) * n;
    }
};

// What one fix counts for itself (but its flags, quality type and tech
// mask, which its record's runs count).
void countFix(Summary* s, const FlpBatchLogEntry& e) {
    if (has(e, HAS_SPEED) && isfinite(e.speed)) s->speeds.add(e.speed);
    if (has(e, HAS_ACCURACY) && isfinite(e.accuracy)) s->accuracies.add(e.accuracy);
    if (has(e, HAS_VERTICAL_ACCURACY) && isfinite(e.verticalAccuracy)) {
        s->verticalAccuracies.add(e.verticalAccuracy);
    }
    if (has(e, HAS_ALTITUDE) && isfinite(e.altitude)) addAltitude(s, e.altitude);
    if (has(e, HAS_LAT_LONG)) ++s->withLatLong;
    const int64_t t = static_cast<int64_t>(e.timestamp);
    s->firstTime = s->haveTime ? std::min(s->firstTime, t) : t;
    s->lastTime = s->haveTime ? std::max(s->lastTime, t) : t;
    s->haveTime = true;
}

// One fix, after the one before it in the track.
void addFix(Summary* s, const DecodedRecord& r, uint32_t i, size_t sequence) {
    const FlpBatchLogEntry& e = r.entries[i];
    countFix(s, e);
    StepFix f;
    f.time = static_cast<int64_t>(e.timestamp);
    f.record = r.number, f.index = r.indexOf(i);
    f.recordOrdinal = s->records - 1, f.sequence = sequence;
    const bool position = has(e, HAS_LAT_LONG) && validPosition(e);
    if (has(e, HAS_LAT_LONG) && !position) addAnomaly(s, "out_of_range", f);
    if (s->havePrevious) {
        addTimeStep(s, s->previous, f);
    } else if (!s->firstFix.have) {
        s->firstFix = Opening{true, f, s->anomalyCount};
    }
    s->havePrevious = true;
    s->previous = f;
    if (!position) return;
    f.lat = e.latitude, f.lon = e.longitude;
    geocentricOf(f.lat, f.lon, f.xyz);
    f.reportedSpeed = has(e, HAS_SPEED) && isfinite(e.speed) ? e.speed : 0;
    if (s->havePreviousPosition) {
        positionStep(s, s->previousPosition, f);
    } else if (!s->firstPosition.have) {
        s->firstPosition = Opening{true, f, s->anomalyCount};
    }
    s->havePreviousPosition = true;
    s->previousPosition = f;
}

}  // namespace

void settleSummary(Summary* s) {
    static const std::vector<double> kReported = {0.5, 0.95};
    for (Distribution* d :
         {&s->speeds, &s->impliedSpeeds, &s->accuracies, &s->verticalAccuracies}) {
        d->settle(&kReported);
    }
    s->intervals.settle(nullptr);
}

double Summary::distanceMetres() const {
    return static_cast<double>(distanceUnits) / kUnitsPerMetre;
}

void fixesInTimeOrder(const DecodedRecord& record, uint32_t* order, uint32_t n) {
    const auto earlier = [&record](uint32_t a, uint32_t b) {
        return static_cast<int64_t>(record.entries[a].timestamp) <
               static_cast<int64_t>(record.entries[b].timestamp);
    };
    // Most records are in time order already: then a look is all it takes.
    if (!std::is_sorted(order, order + n, earlier)) std::stable_sort(order, order + n, earlier);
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
    const size_t first = s->fixes;
    FixRuns runs;
    for (uint32_t i = 0; i < record.count; ++i) {
        ++s->fixes;
        const FlpBatchLogEntry& e = record.entries[i];
        if (isAbsentEntry(e)) {
            ++s->absentEntries;
            continue;
        }
        runs.add(s, e);
        const int64_t t = static_cast<int64_t>(e.timestamp);
        if (haveLast && t < last) {
            StepFix f;
            f.time = t, f.record = record.number, f.index = record.indexOf(i);
            addAnomaly(s, "backwards_in_batch", f);
        }
        last = t, haveLast = true;
        order[n++] = i;
    }
    runs.end(s);
    fixesInTimeOrder(record, order, n);
    // With the record's order put right, only its first fix can go back:
    // behind the record before.
    for (uint32_t k = 0; k < n; ++k) addFix(s, record, order[k], first + order[k]);
}

namespace {

// |f| of a part, as the merged summary counts it.
StepFix shifted(StepFix f, size_t records, size_t fixes) {
    f.recordOrdinal += records, f.sequence += fixes;
    return f;
}

// The part's anomalies from |from| to |to| (places in its count), after
// the summary's.
void takeAnomalies(Summary* s, const Summary& part, size_t from, size_t to) {
    for (size_t i = from; i < std::min(to, part.anomalies.size()); ++i) {
        if (s->anomalies.size() < kMaxAnomalies) s->anomalies.push_back(part.anomalies[i]);
    }
}

// The part's counts, distributions and values.
void mergeCounts(Summary* s, const Summary& part) {
    s->emptyRecords += part.emptyRecords, s->absentEntries += part.absentEntries;
    s->withLatLong += part.withLatLong, s->duplicatesDropped += part.duplicatesDropped;
    if (part.haveTime) {
        s->firstTime = s->haveTime ? std::min(s->firstTime, part.firstTime) : part.firstTime;
        s->lastTime = s->haveTime ? std::max(s->lastTime, part.lastTime) : part.lastTime;
        s->haveTime = true;
    }
    s->distanceUnits += part.distanceUnits;
    s->intervals.merge(part.intervals), s->speeds.merge(part.speeds);
    s->impliedSpeeds.merge(part.impliedSpeeds), s->accuracies.merge(part.accuracies);
    s->verticalAccuracies.merge(part.verticalAccuracies);
    for (double a : part.partAltitudes) addAltitude(s, a);
    addMillis(&s->movingMillis, part.movingMillis);
    addMillis(&s->stoppedMillis, part.stoppedMillis);
    for (unsigned bit = 0; bit < 16; ++bit) s->flagCounts[bit] += part.flagCounts[bit];
    for (const auto& c : part.qualityTypes) countValue(&s->qualityTypes, c.first, c.second);
    for (const auto& c : part.techMasks) countValue(&s->techMasks, c.first, c.second);
    addMillis(&s->millisInBatches, part.millisInBatches);
    addMillis(&s->millisBetweenBatches, part.millisBetweenBatches);
}

}  // namespace

void mergeSummary(Summary* s, const Summary& part) {
    const size_t records = s->records, fixes = s->fixes;
    mergeCounts(s, part);
    for (Gap g : part.longestGaps) keepGap(&s->longestGaps, (g.sequence += fixes, g));
    // The anomalies in the order one summary would have found them: the
    // steps onto the part's first fix and first position where they fall.
    const Opening& a = part.firstFix;
    const Opening& b = part.firstPosition;
    const size_t count = s->anomalyCount;
    takeAnomalies(s, part, 0, a.have ? a.anomalyAt : part.anomalyCount);
    if (a.have && s->havePrevious) addTimeStep(s, s->previous, shifted(a.fix, records, fixes));
    takeAnomalies(s, part, a.have ? a.anomalyAt : part.anomalyCount,
                  b.have ? b.anomalyAt : part.anomalyCount);
    if (b.have && s->havePreviousPosition) {
        positionStep(s, s->previousPosition, shifted(b.fix, records, fixes));
    }
    takeAnomalies(s, part, b.have ? b.anomalyAt : part.anomalyCount, part.anomalyCount);
    s->anomalyCount += part.anomalyCount;
    if (!s->firstFix.have && a.have) {
        s->firstFix = Opening{true, shifted(a.fix, records, fixes), count + a.anomalyAt};
    }
    if (!s->firstPosition.have && b.have) {
        s->firstPosition = Opening{true, shifted(b.fix, records, fixes), count + b.anomalyAt};
    }
    if (part.havePrevious)
        s->havePrevious = true, s->previous = shifted(part.previous, records, fixes);
    if (part.havePreviousPosition) {
        s->havePreviousPosition = true;
        s->previousPosition = shifted(part.previousPosition, records, fixes);
    }
    s->records += part.records, s->fixes += part.fixes;
}
