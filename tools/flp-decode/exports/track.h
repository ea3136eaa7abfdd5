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
#include <stdlib.h>
#include <string.h>

#include <string>
#include <type_traits>
#include <vector>

#include "decode/record_decoder.h"

struct TrackPoint {
    FlpBatchLogEntry entry;
    uint32_t input;   // which input file, counting from 0
    uint32_t record;  // its record in that input
    uint32_t index;   // its entry in that record
    uint32_t recordInRun;  // its record, counting over every input
};

// The points of a track, in one block that grows with realloc: the system
// moves a large block's pages rather than copying them (mremap), so that
// memory is the points themselves, never twice them as while a vector grows.
class TrackPoints {
public:
    TrackPoints() = default;
    TrackPoints(const TrackPoints& other) { *this = other; }
    TrackPoints& operator=(const TrackPoints& other) {
        if (this == &other) return *this;
        resize(other.size_);
        if (size_ > 0) memcpy(data_, other.data_, size_ * sizeof(TrackPoint));
        return *this;
    }
    ~TrackPoints() { free(data_); }

    void push_back(const TrackPoint& p) {
        if (size_ == capacity_) grow(capacity_ < 1024 ? 1024 : capacity_ * 2);
        data_[size_++] = p;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    TrackPoint& operator[](size_t i) { return data_[i]; }
    const TrackPoint& operator[](size_t i) const { return data_[i]; }
    const TrackPoint& front() const { return data_[0]; }
    const TrackPoint& back() const { return data_[size_ - 1]; }
    TrackPoint* begin() { return data_; }
    TrackPoint* end() { return data_ + size_; }
    const TrackPoint* begin() const { return data_; }
    const TrackPoint* end() const { return data_ + size_; }

private:
    void resize(size_t n) {
        if (n > capacity_) grow(n);
        size_ = n;
    }
    void grow(size_t capacity) {
        void* grown = realloc(data_, capacity * sizeof(TrackPoint));
        if (grown == nullptr) abort();  // out of memory: as std::vector would, but without a throw
        data_ = static_cast<TrackPoint*>(grown);
        capacity_ = capacity;
    }

    TrackPoint* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
static_assert(std::is_trivially_copyable<TrackPoint>::value, "points are moved with realloc");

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
const TrackPoints& inTimeOrder(const Track& track, TrackPoints* scratch);

inline int64_t timeOf(const TrackPoint& p) {
    return static_cast<int64_t>(p.entry.timestamp);
}

// "N fixes, FIRST to LAST" of points in time order.
std::string trackSpan(const TrackPoints& points);

// From |a| to |b|, in ms: a double, as two times may lie further apart than
// an int64 reaches.
inline double millisBetween(int64_t a, int64_t b) {
    return static_cast<double>(b) - static_cast<double>(a);
}

// True when points[i] (in time order) starts a segment: the first point, or
// one more than |gapMillis| after the one before (gapMillis > 0).
inline bool startsSegment(const TrackPoints& points, size_t i, int64_t gapMillis) {
    return i == 0 || (gapMillis > 0 && millisBetween(timeOf(points[i - 1]), timeOf(points[i])) >
                                               static_cast<double>(gapMillis));
}

#endif  // FLP_TRACK_H
