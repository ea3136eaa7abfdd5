/*
 * Folds decoded records into one Track whose totals, caps and time state run on across records and
 * inputs. Each entry either becomes a point or adds to one of two left-out counts, and empty
 * records and absent entries also leave a mark in time. Records have to be added in reading order,
 * after startTrackInput for their input, because points take the newest input and the running
 * record count.
 */
#include "decode/record_track.h"

#include <math.h>

#include "model/entry.h"

void startTrackInput(Track* track, const std::string& name) {
    track->inputs.push_back(name);
}

namespace {

void addMark(Track* track, TrackMark::Kind kind, int64_t time, bool known) {
    // Marks past the cap are dropped, while the totals kept in addToTrack go on counting.
    if (track->marks.size() < kMaxTrackMarks) track->marks.push_back(TrackMark{kind, time, known});
}

// The time of the entry nearest |i| in |record| that has one: before it,
// else after it; else the last time of the track.
bool nearestTime(const Track& track, const DecodedRecord& record, uint32_t i, int64_t* time) {
    // For i = 0 this loop does not run, so the first entry looks ahead at once.
    for (uint32_t k = i; k-- > 0;) {
        if (!isAbsentEntry(record.entries[k])) {
            *time = static_cast<int64_t>(record.entries[k].timestamp);
            return true;
        }
    }
    for (uint32_t k = i + 1; k < record.count; ++k) {
        if (!isAbsentEntry(record.entries[k])) {
            *time = static_cast<int64_t>(record.entries[k].timestamp);
            return true;
        }
    }
    *time = track.lastTime;
    return track.haveTime;
}

}  // namespace

void addToTrack(Track* track, const DecodedRecord& record) {
    // Points store inputs.size() - 1, which would wrap on an empty list.
    if (track->inputs.empty()) track->inputs.push_back("-");
    if (record.empty) {
        ++track->emptyRecords;
        addMark(track, TrackMark::EmptyRecord, track->lastTime, track->haveTime);
    }
    for (uint32_t i = 0; i < record.count; ++i) {
        const FlpBatchLogEntry& e = record.entries[i];
        const double lat = e.latitude, lon = e.longitude;
        if (isAbsentEntry(e)) {
            ++track->absentEntries;
            int64_t time;
            const bool known = nearestTime(*track, record, i, &time);
            addMark(track, TrackMark::AbsentEntry, time, known);
        }
        // track->records is raised only at the end, so here it is this record's place over all
        // inputs, whereas record.number is its place in one.
        const TrackPoint point{e, static_cast<uint32_t>(track->inputs.size() - 1),
                               static_cast<uint32_t>(record.number), record.indexOf(i),
                               track->records};
        const bool placed = has(e, HAS_LAT_LONG) && isfinite(lat) && isfinite(lon) &&
                            fabs(lat) <= 90 && fabs(lon) <= 180;
        if (!placed && !isAbsentEntry(e) && track->unplaced.size() < kMaxUnplaced) {
            track->unplaced.push_back(point);
        }
        if (!has(e, HAS_LAT_LONG)) {
            ++track->withoutLatLong;
        } else if (!placed) {
            ++track->unusable;
        } else {
            const int64_t time = static_cast<int64_t>(e.timestamp);
            // Compared with the previous point only: times 1000, 3000, 2000 clear inOrder at 2000,
            // while equal times keep it.
            if (!track->points.empty() && time < track->lastPointTime) track->inOrder = false;
            track->lastPointTime = time;
            track->points.push_back(point);
        }
        // Entries without usable coordinates move lastTime too, so later marks can borrow their
        // time.
        if (!isAbsentEntry(e)) {
            track->lastTime = static_cast<int64_t>(e.timestamp);
            track->haveTime = true;
        }
    }
    ++track->records;
}
