// GeoJSON (RFC 7946): the track's LineString, then a Point per fix whose
// properties are the fix as the JSON view writes it.
#include <math.h>

#include <vector>

#include "exports.h"
#include "text_views.h"
#include "value_format.h"

namespace {

// Longitude comes first, as GeoJSON orders a position. The altitude flag alone decides whether a
// third number follows, so the caller must have checked that alt is finite: JSON has no way to
// write a NaN.
void appendPosition(TextBuffer* out, double lon, double lat, bool altitude, double alt) {
    out->push_back('[');
    appendShortest(out, lon);
    out->append(", ");
    appendShortest(out, lat);
    if (altitude) {
        out->append(", ");
        appendShortest(out, alt);
    }
    out->push_back(']');
}

// The track's line, cut where it crosses the antimeridian (RFC 7946,
// 3.1.9): a LineString, or a MultiLineString of the parts.
void appendTrackLine(TextBuffer* out, const std::vector<TrackPoint>& points, bool altitude) {
    // Each part holds indexes into points. Starting with one part keeps back() valid, and a new
    // part is opened only just before a push, so with at least one fix no part stays empty.
    std::vector<std::vector<size_t>> parts(1);
    std::vector<double> crossingLat;  // where part k ends and part k+1 starts
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            const double lon0 = points[i - 1].entry.longitude, lon1 = points[i].entry.longitude;
            // A step of more than 180 degrees of longitude is taken as the short way round, across
            // the antimeridian.
            if (fabs(lon1 - lon0) > 180) {
                const double lat0 = points[i - 1].entry.latitude, lat1 = points[i].entry.latitude;
                // Both differences are signed in the direction of travel. From longitude 179,
                // latitude 10 to longitude -179, latitude 12, to180 is 1 and step is 2, so the
                // crossing is at latitude 11. Going west from -179 to 179 they are -1 and -2,
                // which gives the same half.
                const double to180 = lon0 > 0 ? 180 - lon0 : -180 - lon0;
                const double step = lon0 > 0 ? lon1 + 360 - lon0 : lon1 - 360 - lon0;
                crossingLat.push_back(lat0 + (lat1 - lat0) * to180 / step);
                parts.emplace_back();
            }
        }
        parts.back().push_back(i);
    }
    out->append("\n{\"type\": \"Feature\", \"geometry\": {\"type\": ");
    out->append(parts.size() == 1 ? "\"LineString\", \"coordinates\": "
                                  : "\"MultiLineString\", \"coordinates\": [");
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out->append(", ");
        out->push_back('[');
        bool firstPosition = true;
        const auto position = [&](double lon, double lat, double alt) {
            if (!firstPosition) out->append(", ");
            firstPosition = false;
            appendPosition(out, lon, lat, altitude, alt);
        };
        // The part before ended at this same latitude, with the opposite sign of longitude. The
        // altitude is the neighbouring fix's, not interpolated.
        if (k > 0) {  // from the antimeridian, on the side of this part
            const TrackPoint& p = points[parts[k].front()];
            position(p.entry.longitude > 0 ? 180 : -180, crossingLat[k - 1], p.entry.altitude);
        }
        for (size_t i : parts[k]) {
            position(points[i].entry.longitude, points[i].entry.latitude, points[i].entry.altitude);
        }
        if (k + 1 < parts.size()) {  // to the antimeridian
            const TrackPoint& p = points[parts[k].back()];
            position(p.entry.longitude > 0 ? 180 : -180, crossingLat[k], p.entry.altitude);
        }
        out->push_back(']');
    }
    if (parts.size() > 1) out->push_back(']');
    out->append("}, \"properties\": {\"name\": \"FLP batch track\", \"fixes\": ");
    appendInt(out, points.size());
    out->append(", \"start\": \"");
    // front() and back() need a track that isn't empty; renderGeoJson calls this only with two
    // fixes or more.
    appendIsoTime(out, timeOf(points.front()));
    out->append("\", \"end\": \"");
    appendIsoTime(out, timeOf(points.back()));
    out->append("\"}}");
}

}  // namespace

std::string renderGeoJson(const Track& track) {
    std::vector<TrackPoint> scratch;
    const std::vector<TrackPoint>& points = inTimeOrder(track, &scratch);
    TextBuffer out;
    out.append("{\"type\": \"FeatureCollection\", \"features\": [");
    bool first = true;
    if (points.size() >= 2) {
        // One decision on altitude covers the whole line, while each Point below decides for its
        // own fix.
        appendTrackLine(&out, points, allHaveFiniteAltitude(points));
        first = false;
    }
    for (const TrackPoint& p : points) {
        const FlpBatchLogEntry& e = p.entry;
        out.append(first ? "\n" : ",\n");
        first = false;
        out.append("{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": ");
        const bool alt = has(e, HAS_ALTITUDE) && isfinite(e.altitude);
        appendPosition(&out, e.longitude, e.latitude, alt, e.altitude);
        out.append("}, \"properties\": ");
        // The input's name is passed only when there are several inputs to tell apart.
        appendFixJson(&out, e, p.record, p.index,
                      track.inputs.size() > 1 ? track.inputs[p.input].c_str() : nullptr);
        out.push_back('}');
    }
    out.append(first ? "]}\n" : "\n]}\n");
    return out.str();
}
