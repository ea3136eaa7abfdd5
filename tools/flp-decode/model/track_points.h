/*
 * The points of a track, in memory while they are few and in a spill file
 * beside them once they are many, so that the exports' memory stays flat
 * at any length: a write buffer of kMemoryPoints points, and the readers'
 * buffers. The spill file is made in $TMPDIR (or /tmp) and unlinked at
 * once, so nothing is left behind whatever becomes of the run; where it
 * cannot be made or written, the points stay in memory as before.
 *
 * The exports read the points in passes (PointReader), each pass in the
 * order they are held; sort() puts them in time order in bounded memory
 * (runs sorted in memory, then merged from the spill file).
 */
#ifndef FLP_TRACK_POINTS_H
#define FLP_TRACK_POINTS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "flp_batch_record.h"

struct TrackPoint {
    FlpBatchLogEntry entry;
    uint32_t input;        // which input file, counting from 0
    uint32_t record;       // its record in that input
    uint32_t index;        // its entry in that record
    uint32_t recordInRun;  // its record, counting over every input
};
static_assert(std::is_trivially_copyable<TrackPoint>::value, "points are written as bytes");

using PointOrder = bool (*)(const TrackPoint&, const TrackPoint&);

// Points kept in memory before they go to the spill file: 6.8 MB.
constexpr size_t kMemoryPoints = size_t{1} << 16;

// An unlinked temporary file of points, written and read by position.
class SpillFile {
public:
    SpillFile() = default;
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;
    ~SpillFile();
    // False where no file could be made.
    bool open();
    bool isOpen() const { return fd_ >= 0; }
    // False on a write error (nothing of |n| is then counted).
    bool store(size_t at, const TrackPoint* points, size_t n);
    // Reads |n| points from |at|; aborts on a read error of its own file.
    void load(size_t at, TrackPoint* points, size_t n) const;

private:
    int fd_ = -1;
};

class TrackPoints {
public:
    TrackPoints() = default;
    TrackPoints(const TrackPoints& other) { *this = other; }
    TrackPoints& operator=(const TrackPoints& other);

    void push_back(const TrackPoint& p);
    size_t size() const { return onDisk_ + memory_.size(); }
    bool empty() const { return size() == 0; }
    // One point read on its own: for a few, never for a pass.
    TrackPoint operator[](size_t i) const;
    TrackPoint front() const { return (*this)[0]; }
    TrackPoint back() const { return (*this)[size() - 1]; }
    // True once some points are in the spill file.
    bool spilled() const { return onDisk_ > 0; }

    // Puts the points in the order of |less|, a total order.
    void sort(PointOrder less);

private:
    friend class PointReader;
    void spillPoints();

    std::shared_ptr<SpillFile> file_;  // shared by copies until one of them writes
    size_t onDisk_ = 0;                // the first points, in file_
    std::vector<TrackPoint> memory_;   // the points after them
    bool memoryOnly_ = false;          // no spill file could be made or written
};

// One pass over the points, in the order they are held, read in blocks.
class PointReader {
public:
    explicit PointReader(const TrackPoints& points) : points_(points) {}
    // The next point, or null at the end.
    const TrackPoint* next();
    // The index of the point next() gave last.
    size_t index() const { return at_ - 1; }

private:
    const TrackPoints& points_;
    std::vector<TrackPoint> block_;
    size_t blockStart_ = 0;
    size_t at_ = 0;
};

#endif  // FLP_TRACK_POINTS_H
