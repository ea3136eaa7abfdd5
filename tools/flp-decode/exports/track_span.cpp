/*
 * Words a track's size and time range for the GPX and KML descriptions.
 */
#include <string>

#include "exports/exports.h"
#include "views/value_format.h"

std::string trackSpan(const TrackPoints& points) {
    // Must come first: front() and back() have no element to read when empty.
    if (points.empty()) return "no fixes";
    return strprintf("%zu fix%s, %s to %s", points.size(), points.size() == 1 ? "" : "es",
                     isoTime(timeOf(points.front())).c_str(),
                     isoTime(timeOf(points.back())).c_str());
}
