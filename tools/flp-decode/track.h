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

struct Track {
    std::vector<TrackPoint> points;
    std::vector<std::string> inputs;  // the inputs' names
    size_t withoutLatLong = 0;        // no HAS_LAT_LONG
    size_t unusable = 0;   // HAS_LAT_LONG, but a NaN, infinite or out-of-range coordinate
    uint32_t batches = 0;  // records added
};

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

// True when every point has an altitude, and a finite one: a line can then
// carry altitudes throughout.
bool allHaveFiniteAltitude(const std::vector<TrackPoint>& points);

#endif  // FLP_TRACK_H
