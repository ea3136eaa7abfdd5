/*
 * The track of decoded records, for the exports that draw or map it: every
 * fix with HAS_LAT_LONG and usable coordinates, and a count of those left
 * out. Kept in memory (sizeof(TrackPoint), 104 bytes a fix), unlike the
 * text views, which stream. The exports write it in time order, as one
 * track however many records and files it came from.
 */
#ifndef FLP_TRACK_H
#define FLP_TRACK_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "flp_decode.h"

struct TrackPoint {
    FlpBatchLogEntry entry;
    uint32_t input;   // which input file, counting from 0
    uint32_t record;  // its record in that input
    uint32_t index;   // its entry in that record
    uint32_t batch;   // its record counting over all inputs: a new batch
};

// A record or entry with no fix to draw, placed in time beside its
// neighbours: an empty batch's record, or a null or failed entry (flags 0
// and no values).
struct TrackMark {
    enum Kind { EmptyRecord, AbsentEntry } kind;
    int64_t time;    // of the nearest fix before it (or after, when none came before)
    bool timeKnown;  // false when no fix came before or in its record
};

struct Track {
    std::vector<TrackPoint> points;
    std::vector<std::string> inputs;  // the inputs' names
    size_t withoutLatLong = 0;        // no HAS_LAT_LONG
    size_t unusable = 0;           // HAS_LAT_LONG, but a NaN, infinite or out-of-range coordinate
    uint32_t batches = 0;          // records added
    bool inOrder = true;           // the points came in time order
    std::vector<TrackMark> marks;  // the first kMaxTrackMarks of them
    size_t emptyRecords = 0;
    size_t absentEntries = 0;
    int64_t lastTime = 0;  // of the last entry added that has a time
    bool haveTime = false;
};

constexpr size_t kMaxTrackMarks = 100000;

// True for an entry the library wrote for a null element or a failed read:
// no flag and no time.
inline bool isAbsentEntry(const FlpBatchLogEntry& e) {
    return e.flags == 0 && e.timestamp == 0;
}

// From now on, records added come from |name|.
void startTrackInput(Track* track, const std::string& name);
void addToTrack(Track* track, const DecodedRecord& record);

// Puts the points in time order (stable: fixes of equal time keep their
// order). The exports write them in time order; on a track already in it
// they need no copy of their own.
void putInTimeOrder(Track* track);

// The track's points in time order: the points themselves when they are in
// it already, a sorted copy in |scratch| otherwise.
const std::vector<TrackPoint>& inTimeOrder(const Track& track, std::vector<TrackPoint>* scratch);

inline int64_t timeOf(const TrackPoint& p) {
    return static_cast<int64_t>(p.entry.timestamp);
}

// "N fixes, FIRST to LAST" of points in time order.
std::string trackSpan(const std::vector<TrackPoint>& points);

// From |a| to |b|, in ms: a double, as two times may lie further apart than
// an int64 reaches.
inline double millisBetween(int64_t a, int64_t b) {
    return static_cast<double>(b) - static_cast<double>(a);
}

// True when points[i] (in time order) starts a segment: the first point, or
// one more than |gapMillis| after the one before (gapMillis > 0).
inline bool startsSegment(const std::vector<TrackPoint>& points, size_t i, int64_t gapMillis) {
    return i == 0 || (gapMillis > 0 && millisBetween(timeOf(points[i - 1]), timeOf(points[i])) >
                                               static_cast<double>(gapMillis));
}

// The gap between segments when none is given: 3 times the median interval
// between consecutive fixes (points in time order), or 0 (one segment) for
// fewer than two intervals that are not 0.
int64_t defaultGapMillis(const std::vector<TrackPoint>& points);

#endif  // FLP_TRACK_H
