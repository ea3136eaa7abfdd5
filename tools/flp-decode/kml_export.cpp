// KML 2.2: a folder with the track's LineString, a folder with a Point per
// fix.
#include <math.h>

#include "exports.h"
#include "value_format.h"

namespace {

// Writes one tuple, such as 8.5,47.25,430. It must contain no spaces, since KML separates tuples
// by whitespace.
void appendKmlCoordinates(TextBuffer* out, const FlpBatchLogEntry& e, bool altitude) {
    appendDecimal(out, double{e.longitude});
    out->push_back(',');
    appendDecimal(out, double{e.latitude});
    if (altitude) {
        out->push_back(',');
        appendDecimal(out, double{e.altitude});
    }
}

// An absent or non-finite value leaves out the whole Data element. The name is written unescaped,
// so it has to be plain text like the literals passed below.
void appendKmlData(TextBuffer* out, const char* name, bool present, float value) {
    if (!present || !isfinite(value)) return;
    out->append("<Data name=\"");
    out->append(name);
    out->append("\"><value>");
    appendDecimal(out, value);
    out->append("</value></Data>");
}

}  // namespace

std::string renderKml(const Track& track) {
    std::vector<TrackPoint> scratch;
    const std::vector<TrackPoint>& points = inTimeOrder(track, &scratch);
    // The line has altitudes for all its fixes or for none, since one altitudeMode applies to the
    // whole LineString.
    const bool altitude = allHaveFiniteAltitude(points);
    TextBuffer out;
    out.append(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n"
            " <name>FLP batch track</name>\n <description>");
    appendXmlText(&out, trackSpan(points));
    // KML colours run alpha, blue, green, red, so ff1b02d0 is an opaque red. The two ids are what
    // the styleUrl elements below refer to.
    out.append(
            "</description>\n"
            " <Style id=\"track\"><LineStyle><color>ff1b02d0</color><width>3</width>"
            "</LineStyle></Style>\n"
            " <Style id=\"fix\"><IconStyle><scale>0.5</scale></IconStyle></Style>\n");
    // A line needs two positions, and this also guards front() and back(). A single fix appears
    // only as a Point.
    if (points.size() >= 2) {
        out.append(
                " <Folder><name>track</name>\n  <Placemark><name>FLP batch track</name>"
                "<TimeSpan><begin>");
        appendIsoTime(&out, timeOf(points.front()));
        out.append("</begin><end>");
        appendIsoTime(&out, timeOf(points.back()));
        out.append(
                "</end></TimeSpan><styleUrl>#track</styleUrl><LineString><tessellate>1"
                "</tessellate>");
        // Without this element KML clamps the line to the ground, so it goes in exactly when the
        // tuples carry a third number.
        out.append(altitude ? "<altitudeMode>absolute</altitudeMode>" : "");
        out.append("<coordinates>\n");
        for (const TrackPoint& p : points) {
            out.append("   ");
            appendKmlCoordinates(&out, p.entry, altitude);
            out.push_back('\n');
        }
        out.append("  </coordinates></LineString></Placemark>\n </Folder>\n");
    }
    out.append(" <Folder><name>fixes</name>\n");
    for (const TrackPoint& p : points) {
        const FlpBatchLogEntry& e = p.entry;
        // Decided per fix: a Point can keep its altitude even where the line above had to drop
        // them because another fix has none.
        const bool alt = has(e, HAS_ALTITUDE) && isfinite(e.altitude);
        out.append("  <Placemark><name>");
        appendXmlText(&out, strprintf("record %u fix %u", p.record, p.index));
        out.append("</name><TimeStamp><when>");
        appendIsoTime(&out, timeOf(p));
        out.append("</when></TimeStamp><styleUrl>#fix</styleUrl><ExtendedData>");
        appendKmlData(&out, "accuracy_m", has(e, HAS_ACCURACY), e.accuracy);
        appendKmlData(&out, "speed_mps", has(e, HAS_SPEED), e.speed);
        appendKmlData(&out, "bearing_deg", has(e, HAS_BEARING), e.bearing);
        // Written for each fix, whatever its value, with at least three hex digits: flags of 0x1f
        // come out as 0x01f.
        out.append("<Data name=\"flags\"><value>");
        out.append(strprintf("0x%03x", static_cast<unsigned>(e.flags)));
        out.append("</value></Data></ExtendedData><Point>");
        out.append(alt ? "<altitudeMode>absolute</altitudeMode>" : "");
        out.append("<coordinates>");
        appendKmlCoordinates(&out, e, alt);
        out.append("</coordinates></Point></Placemark>\n");
    }
    out.append(" </Folder>\n</Document>\n</kml>\n");
    return out.str();
}
