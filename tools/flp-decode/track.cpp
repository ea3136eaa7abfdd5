/*
 * Gathers the usable fixes of decoded records into a Track and hands them out in time order. Each
 * fix is tied to the input started last, so an input is started before its records are added.
 * trackSpan takes its ends from the first and last point, so it needs sorted points.
 */
#include "track.h"

#include <math.h>

#include <algorithm>

#include "value_format.h"

void startTrackInput(Track* track, const std::string& name) {
    track->inputs.push_back(name);
}

void addToTrack(Track* track, const DecodedRecord& record) {
    // With no input started, size() - 1 below would wrap around; this entry makes it 0.
    if (track->inputs.empty()) track->inputs.push_back("-");
    for (uint32_t i = 0; i < record.count; ++i) {
        const FlpBatchLogEntry& e = record.entries[i];
        const double lat = e.latitude, lon = e.longitude;
        // A NaN passes both range tests, so isfinite has to catch it; exactly 90 or 180 is kept.
        if (!has(e, HAS_LAT_LONG)) {
            ++track->withoutLatLong;
        } else if (!isfinite(lat) || !isfinite(lon) || fabs(lat) > 90 || fabs(lon) > 180) {
            ++track->unusable;
        } else {
            track->points.push_back(TrackPoint{e, static_cast<uint32_t>(track->inputs.size() - 1),
                                               static_cast<uint32_t>(record.number), i,
                                               track->batches});
        }
    }
    // Counts empty records too, so batch numbers in the points can skip.
    ++track->batches;
}

namespace {

bool earlier(const TrackPoint& a, const TrackPoint& b) {
    return timeOf(a) < timeOf(b);
}

}  // namespace

void putInTimeOrder(Track* track) {
    std::stable_sort(track->points.begin(), track->points.end(), earlier);
}

// The result refers into |track| or |scratch|: keep both alive and unchanged while using it.
const std::vector<TrackPoint>& inTimeOrder(const Track& track, std::vector<TrackPoint>* scratch) {
    if (std::is_sorted(track.points.begin(), track.points.end(), earlier)) return track.points;
    *scratch = track.points;
    std::stable_sort(scratch->begin(), scratch->end(), earlier);
    return *scratch;
}

std::string trackSpan(const std::vector<TrackPoint>& points) {
    if (points.empty()) return "no fixes";
    return strprintf("%zu fixes, %s to %s", points.size(), isoTime(timeOf(points.front())).c_str(),
                     isoTime(timeOf(points.back())).c_str());
}

bool allHaveFiniteAltitude(const std::vector<TrackPoint>& points) {
    for (const TrackPoint& p : points) {
        if (!has(p.entry, HAS_ALTITUDE) || !isfinite(p.entry.altitude)) return false;
    }
    // No points gives false, not a vacuous true.
    return !points.empty();
}
