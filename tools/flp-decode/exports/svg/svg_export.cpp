// The SVG picture of a track: a title, a map of the fixes with their
// accuracy and a legend, a panel of accuracy and speed against time, and a
// caption of what was drawn and left out. This file puts the parts
// (svg_parts.h) on the page in the order the document holds them.
//
// Whatever the track's length the picture stays a few MB and its memory
// flat: each part is drawn in passes over the points, the line keeps only
// what its pixels can show, accuracy circles and fix dots are thinned to
// one per few pixels, and the time panel is drawn per pixel column once
// there are more fixes than columns.
#include "exports/exports.h"
#include "exports/svg/svg_parts.h"
#include "views/value_format.h"

namespace svg {

namespace {

// The document's start: its size, a white page, the arrow marker.
void drawPage(Output* out) {
    put(out,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
        "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n",
        kWidth, kHeight, kWidth, kHeight);
    out->buffer.append("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    put(out,
        "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"5\" refY=\"5\" "
        "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" "
        "fill=\"%s\"/></marker></defs>\n",
        kTrackColour);
}

// The title: what, how many, when.
void drawTitle(Output* out, const Track& track, const TrackPoints& points) {
    std::string when = "no fixes to plot";
    if (!points.empty()) {
        const int64_t t0 = timeOf(points.front()), t1 = timeOf(points.back());
        when = strprintf("%zu fix%s from %u record%s, %s to %s (%s)", points.size(),
                         plural(points.size(), "es"), track.records, plural(track.records),
                         isoTime(t0).c_str(), isoTime(t1).c_str(),
                         duration(millisBetween(t0, t1)).c_str());
    }
    text(out, kMargin, 24, "FLP batch track", " font-size=\"17\" font-weight=\"bold\"");
    text(out, kMargin, 44, when, " font-size=\"13\"");
}

// What was drawn and what was left out.
void drawCaption(Output* out, const Track& track, size_t plotted, const MapLine& line,
                 size_t circles) {
    const std::string drawn =
            plotted == 1 ? std::string("no line through one fix")
                         : strprintf("the line through %zu of them, in %zu stretch%s between gaps",
                                     line.x.size(), line.stretches, plural(line.stretches, "es"));
    text(out, kMargin, kHeight - 22,
         strprintf("%zu fix%s plotted (%s; %zu accuracy circle%s drawn)", plotted,
                   plural(plotted, "es"), drawn.c_str(), circles, plural(circles)),
         " font-size=\"12\" fill=\"#333\"");
    text(out, kMargin, kHeight - 7,
         strprintf("%zu without HAS_LAT_LONG left out; %zu with unusable coordinates left "
                   "out; %zu empty record%s, %zu absent entr%s",
                   track.withoutLatLong, track.unusable, track.emptyRecords,
                   plural(track.emptyRecords), track.absentEntries,
                   track.absentEntries == 1 ? "y" : "ies"),
         " font-size=\"12\" fill=\"#333\"");
}

}  // namespace

}  // namespace svg

void writeSvg(const Track& track, const ExportOptions& options, Output* out, ExportReport* report) {
    using namespace svg;
    TrackPoints scratch;
    const TrackPoints& points = inTimeOrder(track, &scratch);
    drawPage(out);
    drawTitle(out, track, points);
    const MapView map = fitMap(points);
    const MapLine line = points.empty() ? MapLine() : simplifyLine(points, map, options.gapMillis);
    std::vector<Box> taken;
    drawMapGround(out, map, line, &taken);
    size_t circles = 0;
    if (!points.empty()) {
        out->buffer.append("<g clip-path=\"url(#map)\">\n");
        circles = drawCircles(out, points, map);
        drawLine(out, line);
        drawDots(out, points, map);
        out->buffer.append("</g>\n");
        drawEnds(out, line, map, &taken);
        report->segments = line.stretches;
    }
    drawScaleBar(out, line, map, &taken);
    drawMapLegend(out, map);
    drawTimePanel(out, track, points, options.gapMillis, false);  // no groups: as it was
    drawCaption(out, track, points.size(), line, circles);
    out->buffer.append("</svg>\n");
    flush(out);
}
