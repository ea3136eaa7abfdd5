// Fixes and tracks for the export tests: a fix of known values, and fixes
// put in records of up to 20, in the order given, as the decoder hands
// them on.
#ifndef EXPORT_FIXES_H
#define EXPORT_FIXES_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "decode/record_decoder.h"
#include "decode/record_track.h"

namespace export_fixes {

constexpr int64_t kT0 = 1766400000000;  // 2025-12-22T10:40:00Z
constexpr uint16_t kAll = HAS_LAT_LONG | HAS_ALTITUDE | HAS_SPEED | HAS_BEARING | HAS_ACCURACY;

inline FlpBatchLogEntry fixAt(int64_t time, double lat, double lon, float accuracy = 5,
                              uint16_t flags = kAll) {
    FlpBatchLogEntry e{};
    e.size = FLP_BATCH_ENTRY_SIZE;
    e.flags = flags;
    e.timestamp = static_cast<uint64_t>(time);
    e.latitude = lat;
    e.longitude = lon;
    e.altitude = 35;
    e.speed = 10;
    e.bearing = 90;
    e.accuracy = accuracy;
    return e;
}

inline std::vector<DecodedRecord> recordsOf(const std::vector<FlpBatchLogEntry>& fixes) {
    std::vector<DecodedRecord> records;
    for (size_t at = 0; at < fixes.size(); at += FLP_BATCH_MAX_ENTRIES) {
        DecodedRecord r{};
        r.number = at / FLP_BATCH_MAX_ENTRIES;
        r.version = FLP_BATCH_VERSION;
        r.count = static_cast<uint32_t>(std::min<size_t>(FLP_BATCH_MAX_ENTRIES, fixes.size() - at));
        for (uint32_t i = 0; i < r.count; ++i) {
            r.entries[i] = fixes[at + i];
            r.entryIndex[i] = static_cast<uint8_t>(i);
        }
        records.push_back(r);
    }
    return records;
}

// A track of |fixes| from one input, "t.bin".
inline Track trackOf(const std::vector<FlpBatchLogEntry>& fixes) {
    Track track;
    startTrackInput(&track, "t.bin");
    for (const DecodedRecord& r : recordsOf(fixes)) addToTrack(&track, r);
    return track;
}

}  // namespace export_fixes

#endif
