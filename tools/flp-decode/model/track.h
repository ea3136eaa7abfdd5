/*
 * The track of decoded records, for the exports that draw or map it: every
 * fix with HAS_LAT_LONG and usable coordinates, and a count of those left
 * out (decode/record_track.h adds a record's fixes to it). Its points are
 * held in memory while they are few and in a spill file once they are many
 * (track_points.h), so that memory stays flat at any length. The exports
 * read it in passes, in time order, as one track however many records and
 * files it came from.
 */
#ifndef FLP_TRACK_H
#define FLP_TRACK_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "model/times.h"
#include "model/track_points.h"

// A record or entry with no fix to draw, placed in time beside its
// neighbours: an empty batch's record, or a null or failed entry (flags 0
// and no values).
struct TrackMark {
    enum Kind { EmptyRecord, AbsentEntry } kind;
    int64_t time;    // of the nearest fix before it (or after, when none came before)
    bool timeKnown;  // false when no fix came before or in its record
};

struct Track {
    TrackPoints points;
    std::vector<std::string> inputs;  // the inputs' names
    size_t withoutLatLong = 0;        // no HAS_LAT_LONG
    size_t unusable = 0;           // HAS_LAT_LONG, but a NaN, infinite or out-of-range coordinate
    uint32_t records = 0;          // records added
    bool inOrder = true;           // the points came in time order
    int64_t lastPointTime = 0;     // of the last point added
    std::vector<TrackMark> marks;  // the first kMaxTrackMarks of them
    size_t emptyRecords = 0;
    size_t absentEntries = 0;
    // The fixes with a time but no usable position (neither absent entries
    // nor points), the first kMaxUnplaced of them in the order they came:
    // a page that holds every fix holds these too.
    std::vector<TrackPoint> unplaced;
    int64_t lastTime = 0;  // of the last entry added that has a time
    bool haveTime = false;
};

constexpr size_t kMaxTrackMarks = 100000;
constexpr size_t kMaxUnplaced = 20000;

// Puts the points in time order (stable: fixes of equal time keep their
// order), in bounded memory. The exports write them in time order; on a
// track already in it they need no copy of their own.
void putInTimeOrder(Track* track);

// The track's points in time order: the points themselves when they are in
// it already, a sorted copy in |scratch| otherwise.
const TrackPoints& inTimeOrder(const Track& track, TrackPoints* scratch);

inline int64_t timeOf(const TrackPoint& p) {
    return static_cast<int64_t>(p.entry.timestamp);
}

// One pass over points in time order, stretch by stretch: for each point,
// whether it starts a stretch between gaps (the first, or the first after
// a gap) and whether it ends one (the last, or the last before a gap). A
// point that does both is a lone fix.
class StretchReader {
public:
    StretchReader(const TrackPoints& points, int64_t gapMillis)
        : reader_(points), gapMillis_(gapMillis), ahead_(reader_.next()) {}
    // The next point, or null at the end; valid until the next call.
    const TrackPoint* next() {
        if (ahead_ == nullptr) return nullptr;
        if (index_ > 0) previous_ = current_;
        current_ = *ahead_;
        ahead_ = reader_.next();
        starts_ = index_ == 0 || isGap(timeOf(previous_), timeOf(current_), gapMillis_);
        ends_ = ahead_ == nullptr || isGap(timeOf(current_), timeOf(*ahead_), gapMillis_);
        ++index_;
        return &current_;
    }
    bool starts() const { return starts_; }
    bool ends() const { return ends_; }
    bool lone() const { return starts_ && ends_; }
    // The point before the current one (valid from the second on).
    const TrackPoint& previous() const { return previous_; }
    // The current point's index.
    size_t index() const { return index_ - 1; }

private:
    PointReader reader_;
    int64_t gapMillis_;
    const TrackPoint* ahead_;
    TrackPoint current_{}, previous_{};
    bool starts_ = false, ends_ = false;
    size_t index_ = 0;
};

#endif  // FLP_TRACK_H
