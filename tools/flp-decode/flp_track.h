/*
 * The track of decoded records, for the exports that draw or map it: every
 * fix with HAS_LAT_LONG and usable coordinates, in the order read, and a
 * count of those left out. Kept in memory (about 56 bytes a fix), unlike
 * the text views, which stream.
 */
#ifndef FLP_TRACK_H
#define FLP_TRACK_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "flp_decode.h"

struct TrackPoint {
    int64_t time;  // ms since the epoch, UTC
    double latitude;
    double longitude;
    double altitude;  // metres; NaN when absent
    float accuracy;   // metres; NaN when absent
    float speed;      // m/s; NaN when absent
    float bearing;    // degrees; NaN when absent
    uint16_t flags;
    uint32_t record;  // the record it came from, counting from 0 over all inputs
};

struct Track {
    std::vector<TrackPoint> points;
    size_t withoutLatLong = 0;  // no HAS_LAT_LONG
    size_t unusable = 0;        // HAS_LAT_LONG, but a NaN, infinite or out-of-range coordinate
    uint32_t records = 0;       // records added
};

void addToTrack(Track* track, const DecodedRecord& record);

// The track as SVG: an equirectangular projection fitted to the fixes'
// bounding box, each fix with its horizontal-accuracy circle, consecutive
// fixes joined, a scale bar in metres and a caption.
std::string renderSvg(const Track& track);

#endif  // FLP_TRACK_H
