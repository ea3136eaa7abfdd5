// GPX 1.1: one track of one segment, speed, course and accuracy in the
// points' extensions.
#include <math.h>

#include "exports.h"
#include "value_format.h"

// A track without fixes still gives a complete document, with an empty segment and no time in its
// metadata.
std::string renderGpx(const Track& track) {
    // Declared before points and kept to the end of the function, because points may refer to it.
    std::vector<TrackPoint> scratch;
    const std::vector<TrackPoint>& points = inTimeOrder(track, &scratch);
    TextBuffer out;
    out.append(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<gpx version=\"1.1\" creator=\"flp-decode\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\" "
            "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\" "
            "xmlns:flp=\"urn:keltra:flp-batch:1\">\n");
    out.append(" <metadata><name>FLP batch track</name><desc>");
    appendXmlText(&out, trackSpan(points));
    out.append("</desc>");
    // front() must not be called on an empty track.
    if (!points.empty()) {
        out.append("<time>");
        appendIsoTime(&out, timeOf(points.front()));
        out.append("</time>");
    }
    out.append("</metadata>\n <trk><name>FLP batch track</name><trkseg>\n");
    for (const TrackPoint& p : points) {
        const FlpBatchLogEntry& e = p.entry;
        out.append("  <trkpt lat=\"");
        appendDecimal(&out, double{e.latitude});
        out.append("\" lon=\"");
        appendDecimal(&out, double{e.longitude});
        out.append("\">");
        // The flag says the altitude was recorded, but the value can still be NaN or infinite,
        // which a decimal in XML can't express. Both tests are needed, here and for the three
        // values below.
        if (has(e, HAS_ALTITUDE) && isfinite(e.altitude)) {
            out.append("<ele>");
            appendDecimal(&out, double{e.altitude});
            out.append("</ele>");
        }
        // The GPX schema fixes the order of a point's children: ele, then time, with extensions
        // last.
        out.append("<time>");
        appendIsoTime(&out, timeOf(p));
        out.append("</time>");
        // GPX 1.1 itself has no place for speed, course or accuracy: its
        // extensions do (Garmin's TrackPointExtension for speed and course).
        const bool speed = has(e, HAS_SPEED) && isfinite(e.speed);
        const bool course = has(e, HAS_BEARING) && isfinite(e.bearing);
        const bool accuracy = has(e, HAS_ACCURACY) && isfinite(e.accuracy);
        // Wrappers are opened only when something goes inside. A fix with accuracy alone gets
        // extensions holding just flp:accuracy, and one with none of the three gets no extensions
        // element.
        if (speed || course || accuracy) {
            out.append("<extensions>");
            if (speed || course) {
                out.append("<gpxtpx:TrackPointExtension>");
                if (speed) {
                    out.append("<gpxtpx:speed>");
                    // The braces refuse a narrowing conversion, so this stops compiling if the
                    // field becomes a double, instead of silently losing digits.
                    appendDecimal(&out, float{e.speed});
                    out.append("</gpxtpx:speed>");
                }
                if (course) {
                    out.append("<gpxtpx:course>");
                    appendDecimal(&out, float{e.bearing});
                    out.append("</gpxtpx:course>");
                }
                out.append("</gpxtpx:TrackPointExtension>");
            }
            // Accuracy stays outside Garmin's element, under the flp prefix declared on the root
            // element.
            if (accuracy) {
                out.append("<flp:accuracy>");
                appendDecimal(&out, float{e.accuracy});
                out.append("</flp:accuracy>");
            }
            out.append("</extensions>");
        }
        out.append("</trkpt>\n");
    }
    out.append(" </trkseg></trk>\n</gpx>\n");
    return out.str();
}
