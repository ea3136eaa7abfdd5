// GPX: one track, a segment for each stretch without a gap. GPX 1.1 (the
// default) carries speed, bearing and accuracy as flat elements of the
// points' extensions, which GDAL reads as Real fields; GPX 1.0 has speed
// and course elements of its own, which gpsbabel reads, and accuracy as an
// element of our namespace after them.
#include <math.h>

#include "exports/export_values.h"
#include "exports/exports.h"
#include "views/value_format.h"

namespace {

// |name| goes into both tags unescaped, so it must already be a valid element name, with a prefix
// declared in appendHead where it has one.
void appendElement(TextBuffer* out, const char* name, float value) {
    out->push_back('<');
    out->append(name);
    out->push_back('>');
    appendRealDecimal(out, value);
    out->append("</");
    out->append(name);
    out->push_back('>');
}

// Leaves <gpx> and <trk> open; writeGpx adds the segments and closes both.
void appendHead(TextBuffer* out, const TrackPoints& points, bool gpx10) {
    out->append(gpx10 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.0\" creator=\"flp-decode\" "
                        "xmlns=\"http://www.topografix.com/GPX/1/0\" "
                        "xmlns:flp=\"urn:keltra:flp-batch:1\">\n"
                      : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.1\" creator=\"flp-decode\" "
                        "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                        "xmlns:flp=\"urn:keltra:flp-batch:1\">\n");
    // 1.0 has its name, description and time at the top, 1.1 in metadata.
    out->append(gpx10 ? " <name>FLP batch track</name><desc>"
                      : " <metadata><name>FLP batch track</name><desc>");
    appendXmlText(out, trackSpan(points));
    out->append("</desc>");
    // The points come in time order, so the front one is the earliest. The element is left out for
    // an empty track or a year that does not have four digits.
    if (!points.empty() && fourDigitYear(timeOf(points.front()))) {
        out->append("<time>");
        appendIsoTime(out, timeOf(points.front()));
        out->append("</time>");
    }
    out->append(gpx10 ? "\n" : "</metadata>\n");
    out->append(" <trk><name>FLP batch track</name>");
}

// pointValues decides which optional values this point may carry and is handed the report, so call
// this once per point written.
void appendPoint(TextBuffer* out, const TrackPoint& p, bool gpx10, ExportReport* report) {
    const FlpBatchLogEntry& e = p.entry;
    const PointValues v = pointValues(p, report);
    out->append("  <trkpt lat=\"");
    appendDecimal(out, double{e.latitude});
    out->append("\" lon=\"");
    // GPX longitudes stop short of 180, but addToTrack accepts exactly 180, so longitude needs a
    // step that latitude does not.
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
    if (gpx10) {
        // The GPX 1.0 schema fixes the order of child elements: course comes before speed, and
        // elements of other namespaces come last.
        if (v.bearing) appendElement(out, "course", e.bearing);
        if (v.speed) appendElement(out, "speed", e.speed);
        if (v.accuracy) appendElement(out, "flp:accuracy", e.accuracy);
    } else if (v.speed || v.bearing || v.accuracy) {
        // Opened only when at least one value follows, so no empty wrapper is written.
        out->append("<extensions>");
        if (v.speed) appendElement(out, "flp:speed", e.speed);
        if (v.bearing) appendElement(out, "flp:bearing", e.bearing);
        if (v.accuracy) appendElement(out, "flp:accuracy", e.accuracy);
        out->append("</extensions>");
    }
    out->append("</trkpt>\n");
}

}  // namespace

void writeGpx(const Track& track, const ExportOptions& options, Output* out, ExportReport* report) {
    // Declared ahead of |points|, which may refer to it, so that it lives as long as the
    // reference.
    TrackPoints scratch;
    const TrackPoints& points = inTimeOrder(track, &scratch);
    appendHead(&out->buffer, points, options.gpx10);
    for (size_t i = 0; i < points.size(); ++i) {
        // The first point has to start a segment, or its <trkpt> would stand outside any <trkseg>.
        // With five points and one gap before index 3, a segment opens at 0, is closed and
        // reopened at 3, and the count ends at 2.
        if (startsSegment(points, i, options.gapMillis)) {
            out->buffer.append(i == 0 ? "<trkseg>\n" : " </trkseg><trkseg>\n");
            ++report->segments;
        }
        appendPoint(&out->buffer, points[i], options.gpx10, report);
        // Checked after each point, so the buffer holds a piece of the document rather than all of
        // it.
        flushIfFull(out);
    }
    // With no points the loop opened nothing, so an empty segment is written whole here and
    // report->segments stays as it was.
    out->buffer.append(points.empty() ? "<trkseg></trkseg></trk>\n</gpx>\n"
                                      : " </trkseg></trk>\n</gpx>\n");
    flush(out);
}
