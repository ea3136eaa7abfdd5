/*
 * --summary: what a location engineer asks of a day of records first. How
 * many fixes, over what time and distance; how good they were; where the
 * gaps are; what looks wrong. Built as the records stream by, in memory that
 * does not grow with the input: percentiles are exact up to a few thousand
 * values and within 1% beyond (log-spaced buckets).
 *
 * The track is taken in the order the records hold it (each record's fixes
 * in time order): the service's order, which is time order but for the
 * anomalies the summary reports (time going backwards).
 */
#ifndef FLP_SUMMARY_H
#define FLP_SUMMARY_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "decode/record_decoder.h"
#include "views/value_format.h"

// Values whose quantiles are wanted: kept exactly while few, then in
// buckets 1% apart.
class Distribution {
public:
    void add(double v);
    size_t count() const { return count_; }
    double min() const { return min_; }
    double max() const { return max_; }
    double quantile(double q) const;  // q in [0, 1]; NaN when empty
    // How many values are above |v| (exact while few; by bucket beyond).
    size_t countAbove(double v) const;

private:
    static constexpr size_t kExact = 4096;
    std::vector<double> exact_;
    // Once past kExact: counts by signed log-bucket, from bucket |first_| on.
    std::vector<size_t> buckets_;
    int first_ = 0;
    size_t count_ = 0;
    double min_ = 0, max_ = 0;
};

struct Anomaly {
    const char*
            kind;  // backwards_in_batch, backwards_across_batches, duplicate, jump, out_of_range
    size_t record;
    uint32_t index;
    int64_t time;
};

struct Gap {
    int64_t from, to;  // the fixes' times
    size_t record;     // of the fix after the gap
    uint32_t index;
};

struct Summary {
    std::string name;  // the input, or "all inputs"
    size_t records = 0, emptyRecords = 0, fixes = 0, absentEntries = 0, withLatLong = 0;
    bool haveTime = false;
    int64_t firstTime = 0, lastTime = 0;
    double distanceMetres = 0;
    Distribution intervals;  // ms between consecutive fixes (> 0)
    Distribution speeds, impliedSpeeds, accuracies, verticalAccuracies;
    size_t flagCounts[16] = {};
    std::map<int64_t, size_t> qualityTypes, techMasks;  // by value (at most kMaxValues each)
    double millisInBatches = 0, millisBetweenBatches = 0;
    std::vector<Gap> longestGaps;    // the longest few
    std::vector<Anomaly> anomalies;  // the first kMaxAnomalies
    size_t anomalyCount = 0;

    // The previous fix, for intervals, distance and anomalies.
    bool havePrevious = false, previousHasPosition = false;
    int64_t previousTime = 0;
    double previousLat = 0, previousLon = 0;
    double previousXyz[3] = {};  // geocentric, for the short steps
    size_t previousRecord = 0;
};

constexpr size_t kMaxAnomalies = 1000;

void addToSummary(Summary* s, const DecodedRecord& record);
// Puts |order|, n places of |record|'s entries, in time order (stable): the
// order the summary takes a record's fixes in.
void inTimeOrder(const DecodedRecord& record, uint32_t* order, uint32_t n);

// The summary as text and as one JSON object; intervals over |gapMillis|
// are gaps (0: none is).
void appendSummaryText(TextBuffer* out, const Summary& s, int64_t gapMillis);
void appendSummaryJson(TextBuffer* out, const Summary& s, int64_t gapMillis);

#endif  // FLP_SUMMARY_H
