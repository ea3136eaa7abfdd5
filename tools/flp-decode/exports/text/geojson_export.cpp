// GeoJSON (RFC 7946): a Point per fix, in time order, whose properties are
// the fix as the JSON view writes it (NaN and infinities null, and named).
// Points only, so that every reader takes it as one layer of one geometry
// type (ogr2ogr to a Shapefile or a GeoPackage); the line of the track is
// the GPX's or the KML's.
#include <math.h>

#include <vector>

#include "exports/exports.h"
#include "exports/text/export_values.h"
#include "views/text_views.h"
#include "views/value_format.h"

namespace {

void appendCoordinate(TextBuffer* out, double v) {
    const size_t start = out->size();
    appendShortest(out, v);
    markAsReal(out, start);
}

void appendPosition(TextBuffer* out, double lon, double lat, bool altitude, double alt) {
    out->push_back('[');
    appendCoordinate(out, lon);
    out->append(", ");
    appendCoordinate(out, lat);
    if (altitude) {
        out->append(", ");
        appendCoordinate(out, alt);
    }
    out->push_back(']');
}

}  // namespace

void writeGeoJson(const Track& track, const ExportOptions& /* options */, Output* out,
                  ExportReport* report) {
    TrackPoints scratch;
    const TrackPoints& points = inTimeOrder(track, &scratch);
    TextBuffer& b = out->buffer;
    b.append("{\"type\": \"FeatureCollection\", \"features\": [");
    GeoJsonLeftOut leftOut;
    PointReader reader(points);
    for (const TrackPoint* at = reader.next(); at != nullptr; at = reader.next()) {
        const TrackPoint& p = *at;
        const FlpBatchLogEntry& e = p.entry;
        // The coordinates take an altitude within bounds; the properties
        // keep every value (as null where JSON has no number for it).
        const bool altitude = has(e, HAS_ALTITUDE) && fabs(e.altitude) <= kMaxAltitudeMetres;
        if (has(e, HAS_ALTITUDE) && !altitude && isfinite(e.altitude)) ++report->altitudes;
        b.append(reader.index() == 0 ? "\n" : ",\n");
        b.append("{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": ");
        appendPosition(&b, e.longitude, e.latitude, altitude, e.altitude);
        b.append("}, \"properties\": ");
        appendFixJson(&b, e, p.record, p.index,
                      track.inputs.size() > 1 ? track.inputs[p.input].c_str() : nullptr, &leftOut);
        b.push_back('}');
        flushIfFull(out);
    }
    b.append(points.empty() ? "]}\n" : "\n]}\n");
    report->segments = points.empty() ? 0 : 1;
    report->notFinite += leftOut.notFinite;
    report->times += leftOut.times;
    flush(out);
}
