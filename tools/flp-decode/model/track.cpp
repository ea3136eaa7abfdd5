#include "model/track.h"

namespace {

// Time order, fixes of equal time in the order they were read (record, then
// entry): a total order, so that an in-place sort is as stable as a stable
// one, without its buffer of half the points.
bool earlier(const TrackPoint& a, const TrackPoint& b) {
    if (timeOf(a) != timeOf(b)) return timeOf(a) < timeOf(b);
    return a.recordInRun != b.recordInRun ? a.recordInRun < b.recordInRun : a.index < b.index;
}

}  // namespace

void putInTimeOrder(Track* track) {
    if (!track->inOrder) track->points.sort(earlier);
    track->inOrder = true;
}

const TrackPoints& inTimeOrder(const Track& track, TrackPoints* scratch) {
    if (track.inOrder) return track.points;
    *scratch = track.points;
    scratch->sort(earlier);
    return *scratch;
}
