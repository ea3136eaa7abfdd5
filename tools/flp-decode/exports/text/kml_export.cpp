// KML 2.2: a folder with the track's line (a MultiGeometry of a
// LineString for each stretch of two fixes or more without a gap, and a
// Point for each lone fix, as KML's lines need two coordinates), a folder
// with a Point per fix. The fixes' values are typed by a Schema, so that
// GDAL reads numbers as numbers. Every id in the document is its own (the
// styles' and the schema's), as XML and the KML schema require.
#include <math.h>

#include "exports/exports.h"
#include "exports/text/export_values.h"
#include "views/value_format.h"

namespace {

void appendKmlCoordinates(TextBuffer* out, const FlpBatchLogEntry& e, bool altitude) {
    appendDecimal(out, double{e.longitude});
    out->push_back(',');
    appendDecimal(out, double{e.latitude});
    if (altitude) {
        out->push_back(',');
        appendDecimal(out, double{e.altitude});
    }
}

void appendSimpleData(TextBuffer* out, const char* name, bool present, float value) {
    if (!present) return;
    out->append("<SimpleData name=\"");
    out->append(name);
    out->append("\">");
    appendRealDecimal(out, value);
    out->append("</SimpleData>");
}

void appendHead(TextBuffer* out, const TrackPoints& points) {
    out->append(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n"
            " <name>FLP batch track</name>\n <description>");
    appendXmlText(out, trackSpan(points));
    out->append(
            "</description>\n"
            " <Style id=\"track-line\"><LineStyle><color>ff1b02d0</color><width>3</width>"
            "</LineStyle></Style>\n"
            " <Style id=\"fix-point\"><IconStyle><scale>0.5</scale></IconStyle></Style>\n"
            " <Schema name=\"fix\" id=\"fix-values\">"
            "<SimpleField name=\"record\" type=\"uint\"/>"
            "<SimpleField name=\"index\" type=\"uint\"/>"
            "<SimpleField name=\"accuracy_m\" type=\"float\"/>"
            "<SimpleField name=\"speed_mps\" type=\"float\"/>"
            "<SimpleField name=\"bearing_deg\" type=\"float\"/>"
            "<SimpleField name=\"flags\" type=\"string\"/></Schema>\n");
}

// The line of the track, cut at its gaps: a LineString per stretch, a
// Point for a lone fix; altitudes where every fix has one to write.
void appendLine(Output* out, const TrackPoints& points, const ExportOptions& options,
                ExportReport* report) {
    const bool altitude = allHaveWritableAltitude(points);
    const char* mode = altitude ? "<altitudeMode>absolute</altitudeMode>" : "";
    TextBuffer& b = out->buffer;
    b.append(" <Folder><name>track</name>\n  <Placemark><name>FLP batch track</name>");
    if (fourDigitYear(timeOf(points.front())) && fourDigitYear(timeOf(points.back()))) {
        b.append("<TimeSpan><begin>");
        appendIsoTime(&b, timeOf(points.front()));
        b.append("</begin><end>");
        appendIsoTime(&b, timeOf(points.back()));
        b.append("</end></TimeSpan>");
    }
    b.append("<styleUrl>#track-line</styleUrl><MultiGeometry>\n");
    StretchReader reader(points, options.gapMillis);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        if (reader.starts()) {
            b.append(reader.lone() ? "  <Point>" : "  <LineString><tessellate>1</tessellate>");
            b.append(mode);
            b.append(reader.lone() ? "<coordinates>" : "<coordinates>\n");
            ++report->segments;
        }
        if (!reader.lone()) b.append("   ");
        appendKmlCoordinates(&b, p->entry, altitude);
        if (reader.lone()) {
            b.append("</coordinates></Point>\n");
        } else {
            b.push_back('\n');
            if (reader.ends()) b.append("  </coordinates></LineString>\n");
        }
        flushIfFull(out);
    }
    b.append("  </MultiGeometry></Placemark>\n </Folder>\n");
}

void appendFix(TextBuffer* out, const TrackPoint& p, ExportReport* report) {
    const FlpBatchLogEntry& e = p.entry;
    const PointValues v = pointValues(p, report);
    out->append("  <Placemark><name>record ");
    appendInt(out, p.record);
    out->append(" fix ");
    appendInt(out, p.index);
    out->append("</name>");
    if (v.time) {
        out->append("<TimeStamp><when>");
        appendIsoTime(out, timeOf(p));
        out->append("</when></TimeStamp>");
    }
    out->append(
            "<styleUrl>#fix-point</styleUrl><ExtendedData><SchemaData schemaUrl=\"#fix-values\">");
    out->append("<SimpleData name=\"record\">");
    appendInt(out, p.record);
    out->append("</SimpleData><SimpleData name=\"index\">");
    appendInt(out, p.index);
    out->append("</SimpleData>");
    appendSimpleData(out, "accuracy_m", v.accuracy, e.accuracy);
    appendSimpleData(out, "speed_mps", v.speed, e.speed);
    appendSimpleData(out, "bearing_deg", v.bearing, e.bearing);
    out->append("<SimpleData name=\"flags\">0x");
    char flags[8];
    snprintf(flags, sizeof(flags), "%03x", static_cast<unsigned>(e.flags));
    out->append(flags);
    out->append("</SimpleData></SchemaData></ExtendedData><Point>");
    out->append(v.altitude ? "<altitudeMode>absolute</altitudeMode>" : "");
    out->append("<coordinates>");
    appendKmlCoordinates(out, e, v.altitude);
    out->append("</coordinates></Point></Placemark>\n");
}

}  // namespace

void writeKml(const Track& track, const ExportOptions& options, Output* out, ExportReport* report) {
    TrackPoints scratch;
    const TrackPoints& points = inTimeOrder(track, &scratch);
    appendHead(&out->buffer, points);
    if (!points.empty()) appendLine(out, points, options, report);
    out->buffer.append(" <Folder><name>fixes</name>\n");
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        appendFix(&out->buffer, *p, report);
        flushIfFull(out);
    }
    out->buffer.append(" </Folder>\n</Document>\n</kml>\n");
    flush(out);
}
