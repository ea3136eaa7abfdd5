// GPX: one track, a segment for each stretch of two fixes or more without
// a gap, and each lone fix (a stretch of one, between gaps or alone) a
// waypoint before it, where the schemas have waypoints: a one-point
// segment is no line, and web maps' converters drop it. GPX 1.1 (the
// default) carries speed, bearing and accuracy as flat elements of the
// points' extensions, which GDAL reads as Real fields; GPX 1.0 has course
// and speed elements of its own on track points, in that order, which
// gpsbabel reads, and nothing else: its schema takes no element of
// another namespace that it does not know, and has no speed or course on
// a waypoint.
#include <math.h>

#include "exports/exports.h"
#include "exports/text/export_values.h"
#include "views/value_format.h"

namespace {

void appendElement(TextBuffer* out, const char* name, float value) {
    out->push_back('<');
    out->append(name);
    out->push_back('>');
    appendRealDecimal(out, value);
    out->append("</");
    out->append(name);
    out->push_back('>');
}

void appendHead(TextBuffer* out, const TrackPoints& points, bool gpx10) {
    out->append(gpx10 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.0\" creator=\"flp-decode\" "
                        "xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
                      : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.1\" creator=\"flp-decode\" "
                        "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                        "xmlns:flp=\"urn:keltra:flp-batch:1\">\n");
    // 1.0 has its name, description and time at the top, 1.1 in metadata.
    out->append(gpx10 ? " <name>FLP batch track</name><desc>"
                      : " <metadata><name>FLP batch track</name><desc>");
    appendXmlText(out, trackSpan(points));
    out->append("</desc>");
    if (!points.empty() && fourDigitYear(timeOf(points.front()))) {
        out->append("<time>");
        appendIsoTime(out, timeOf(points.front()));
        out->append("</time>");
    }
    out->append(gpx10 ? "\n" : "</metadata>\n");
}

// A track point (|tag| "trkpt") or waypoint ("wpt") of |p|.
void appendPoint(TextBuffer* out, const TrackPoint& p, const char* tag, bool gpx10,
                 ExportReport* report) {
    const FlpBatchLogEntry& e = p.entry;
    const PointValues v = pointValues(p, report);
    const bool waypoint = tag[0] == 'w';
    out->append(waypoint ? " <" : "   <");
    out->append(tag);
    out->append(" lat=\"");
    appendDecimal(out, double{e.latitude});
    out->append("\" lon=\"");
    appendDecimal(out, gpxLongitude(e.longitude));
    out->append("\">");
    if (v.altitude) {
        out->append("<ele>");
        appendDecimal(out, double{e.altitude});
        out->append("</ele>");
    }
    if (v.time) {
        out->append("<time>");
        appendIsoTime(out, timeOf(p));
        out->append("</time>");
    }
    if (gpx10 && !waypoint) {  // the 1.0 schema's order: course, then speed
        if (v.bearing) appendElement(out, "course", e.bearing);
        if (v.speed) appendElement(out, "speed", e.speed);
    }
    if (waypoint) {
        out->append("<name>record ");
        appendInt(out, p.record);
        out->append(" fix ");
        appendInt(out, p.index);
        out->append("</name>");
    }
    if (!gpx10 && (v.speed || v.bearing || v.accuracy)) {
        out->append("<extensions>");
        if (v.speed) appendElement(out, "flp:speed", e.speed);
        if (v.bearing) appendElement(out, "flp:bearing", e.bearing);
        if (v.accuracy) appendElement(out, "flp:accuracy", e.accuracy);
        out->append("</extensions>");
    }
    out->append("</");
    out->append(tag);
    out->append(">\n");
}

}  // namespace

void writeGpx(const Track& track, const ExportOptions& options, Output* out, ExportReport* report) {
    TrackPoints scratch;
    const TrackPoints& points = inTimeOrder(track, &scratch);
    appendHead(&out->buffer, points, options.gpx10);
    {  // the lone fixes, as waypoints
        StretchReader reader(points, options.gapMillis);
        for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
            if (!reader.lone()) continue;
            appendPoint(&out->buffer, *p, "wpt", options.gpx10, report);
            ++report->segments;
            flushIfFull(out);
        }
    }
    out->buffer.append(" <trk><name>FLP batch track</name>\n");
    StretchReader reader(points, options.gapMillis);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        if (reader.lone()) continue;
        if (reader.starts()) {
            out->buffer.append("  <trkseg>\n");
            ++report->segments;
        }
        appendPoint(&out->buffer, *p, "trkpt", options.gpx10, report);
        if (reader.ends()) out->buffer.append("  </trkseg>\n");
        flushIfFull(out);
    }
    out->buffer.append(" </trk>\n</gpx>\n");
    flush(out);
}
