/*
 * --summary: what a location engineer asks of a day of records first. How
 * many fixes, over what time and distance; how good they were; how high and
 * how long moving; where the gaps are; what looks wrong. Built as the
 * records stream by; every percentile is exact (reports/distribution.h).
 *
 * The track is taken in the order the records hold it (each record's fixes
 * in time order): the service's order, which is time order but for the
 * anomalies the summary reports (time going backwards). Two kinds of step
 * make the figures: between consecutive fixes (the intervals, the gaps, the
 * time going backwards) and between consecutive positions, fixes with a
 * usable HAS_LAT_LONG (the distance, the implied speed, moving and stopped
 * time, duplicates and jumps).
 *
 * A summary of a part of the track (a -j job's chunk) merges into the
 * summary of what came before it as if its records had been added there:
 * the steps across the join are taken at the merge.
 */
#ifndef FLP_SUMMARY_H
#define FLP_SUMMARY_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decode/record_decoder.h"
#include "reports/distribution.h"
#include "views/value_format.h"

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
    size_t sequence;  // of that fix in the summary: the earlier of equal gaps first
};

// A fix as a step takes it.
struct StepFix {
    int64_t time = 0;
    size_t record = 0;  // its number in its input
    uint32_t index = 0;
    size_t recordOrdinal = 0;  // of its record, counting the summary's records from 0
    size_t sequence = 0;       // counting the summary's fixes from 0
    double lat = 0, lon = 0;
    double xyz[3] = {};        // geocentric, for the short steps
    double reportedSpeed = 0;  // its speed, 0 without one
};

// The first fix (or position) of a summary, and how many anomalies came
// before it: where a merge puts the anomalies of the step onto it.
struct Opening {
    bool have = false;
    StepFix fix;
    size_t anomalyAt = 0;
};

// Gain and loss past a dead band: the altitude counts once it is the
// threshold or more from where it last counted.
struct Altitudes {
    bool have = false;
    double min = 0, max = 0, gain = 0, loss = 0;
    double reference = 0;
};

struct Summary {
    std::string name;  // the input, or "all inputs"
    size_t records = 0, emptyRecords = 0, fixes = 0, absentEntries = 0, withLatLong = 0;
    size_t duplicatesDropped = 0;  // by --dedupe, before the summary saw them
    bool haveTime = false;
    int64_t firstTime = 0, lastTime = 0;
    unsigned __int128 distanceUnits = 0;  // metres, 2^-32 of them a unit: exact in any order
    Distribution intervals;               // ms between consecutive fixes (> 0)
    Distribution speeds, impliedSpeeds, accuracies, verticalAccuracies;
    Altitudes altitude;
    int64_t movingMillis = 0, stoppedMillis = 0;
    size_t flagCounts[16] = {};
    std::map<int64_t, size_t> qualityTypes, techMasks;  // the kMaxValues smallest values
    int64_t millisInBatches = 0, millisBetweenBatches = 0;
    std::vector<Gap> longestGaps;    // the longest few
    std::vector<Anomaly> anomalies;  // the first kMaxAnomalies
    size_t anomalyCount = 0;

    // The ends of the track so far: the fix and the position before the
    // next, and the first of each.
    bool havePrevious = false, havePreviousPosition = false;
    StepFix previous, previousPosition;
    Opening firstFix, firstPosition;
    // A part to be merged keeps its altitudes, in track order, for the
    // dead band to run on from the merged summary's.
    bool partial = false;
    std::vector<double> partAltitudes;

    double distanceMetres() const;
};

constexpr size_t kMaxAnomalies = 1000;
constexpr size_t kMaxValues = 1000;           // distinct quality types and tech masks counted
constexpr double kAltitudeThreshold = 5;      // m: the dead band of gain and loss
constexpr double kMovingSpeed = 1 / 3.6;      // m/s: 1 km/h, above it moving
constexpr double kJumpSpeed = 100;            // m/s: faster than a car, and
constexpr double kJumpFactor = 3;             // 3 times the speed reported
constexpr double kChordMetres = 100;          // shorter steps: the geocentric chord
constexpr double kSameInstantMetres = 0.001;  // at one instant this far apart: a jump

void addToSummary(Summary* s, const DecodedRecord& record);
// Adds |part|, a summary made with |partial| set of the records that came
// right after those of |s|, as if they had been added to |s|.
void mergeSummary(Summary* s, const Summary& part);
// Done with adding to |s|: its distributions keep only what a report asks
// of them (the p50 and p95; the intervals whole, spilled), and give back
// their memory.
void settleSummary(Summary* s);
// Puts |order|, n places of |record|'s entries, in time order (stable): the
// order the summary takes a record's fixes in.
void fixesInTimeOrder(const DecodedRecord& record, uint32_t* order, uint32_t n);

// The summary as text and as one JSON object; intervals over |gapMillis|
// are gaps (0: none is). |dedupe|: --dedupe was given.
void appendSummaryText(TextBuffer* out, const Summary& s, int64_t gapMillis, bool dedupe = false);
void appendSummaryJson(TextBuffer* out, const Summary& s, int64_t gapMillis, bool dedupe = false);

// A line of the text summary after the input's name: "  NAME: VALUE"
// ("records", "7 (0 empty); fixes: ..."), |separator| ": ", or " " where
// the line reads on from its name ("moving 124.0 s, stopped ...");
// |depth| 1: a line under the one before (an anomaly under "anomalies").
// |readable|: the parts of |value| (byte ranges [from, to)) that the text
// does not have, the hours, minutes and seconds of a duration.
struct SummaryLine {
    std::string name, separator, value;
    int depth = 0;
    std::vector<std::pair<size_t, size_t>> readable;
};
// The lines appendSummaryText writes after the name; |readable|: each
// duration over a minute also in hours, minutes and seconds, as the HTML
// report gives it ("64801.0 s (18 h 0 min 1 s)").
std::vector<SummaryLine> summaryLines(const Summary& s, int64_t gapMillis, bool dedupe,
                                      bool readable);
// "18 h 0 min 1 s", "2 min 4.5 s" (to the tenth) of a duration over a
// minute; "" for one of a minute or less.
std::string hoursMinutesSeconds(double seconds);

#endif  // FLP_SUMMARY_H
