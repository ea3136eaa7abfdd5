/*
 * Which values of a fix the exports may write: present (mask bit set),
 * finite, and within what every schema and reader of the formats can hold.
 * GPX's coordinates and decimals, KML's and GDAL's dates (years 1 to 9999)
 * and libxml2's decimals (at most 24 digits) bound them; what falls
 * outside is left out of that point and counted, never written.
 */
#ifndef FLP_EXPORT_VALUES_H
#define FLP_EXPORT_VALUES_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "exports/exports.h"
#include "model/track.h"
#include "views/value_format.h"

// 10,000 km either way: further than any fix of a location service.
constexpr double kMaxAltitudeMetres = 1e7;
// Speeds and accuracies up to a million: a few more digits than any fix has.
constexpr double kMaxMagnitude = 1e6;
// The values of one point an export writes.
struct PointValues {
    bool altitude, time, speed, bearing, accuracy;
};

// What of |p| may be written; counts in |report| what is present but not.
inline PointValues pointValues(const TrackPoint& p, ExportReport* report) {
    const FlpBatchLogEntry& e = p.entry;
    const auto within = [](bool present, double v, double lo, double hi, size_t* leftOut) {
        if (!present) return false;
        if (isfinite(v) && v >= lo && v <= hi) return true;
        ++*leftOut;
        return false;
    };
    PointValues v;
    v.altitude = within(has(e, HAS_ALTITUDE), e.altitude, -kMaxAltitudeMetres, kMaxAltitudeMetres,
                        &report->altitudes);
    v.speed = within(has(e, HAS_SPEED), e.speed, -kMaxMagnitude, kMaxMagnitude, &report->speeds);
    v.bearing = within(has(e, HAS_BEARING), e.bearing, 0, nextafter(360.0, 0), &report->bearings);
    v.accuracy = within(has(e, HAS_ACCURACY), e.accuracy, 0, kMaxMagnitude, &report->accuracies);
    v.time = fourDigitYear(timeOf(p));
    if (!v.time) ++report->times;
    return v;
}

// True when every point has an altitude that may be written: a line can
// then carry altitudes throughout.
inline bool allHaveWritableAltitude(const TrackPoints& points) {
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        const double a = p->entry.altitude;
        if (!has(p->entry, HAS_ALTITUDE) || !(fabs(a) <= kMaxAltitudeMetres)) return false;
    }
    return !points.empty();
}

// A longitude as GPX writes it, in [-180, 180): the antimeridian is -180.
inline double gpxLongitude(double lon) {
    return lon == 180 ? -180 : lon;
}

// A decimal with a fraction or an exponent, so that readers that type a
// column by its values (GDAL) read a real number: 3 is written "3.0".
inline void appendRealDecimal(TextBuffer* out, float value) {
    const size_t start = out->size();
    appendDecimal(out, value);
    markAsReal(out, start);
}

#endif  // FLP_EXPORT_VALUES_H
