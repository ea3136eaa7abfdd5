// The HTML report: one page, whole in itself, of the SVG's map and time
// panel made to be pointed at. The map pans and zooms, each drawn fix shows
// its values when hovered, a window dragged across the time panel marks its
// fixes on the map and is summarised, and the summary, the anomalies and
// gaps and the log's findings are listed beside them. It loads nothing:
// its script and style are inlined (html_parts.h), and it holds no map
// tiles. It stays a few MB at any length: the map is the SVG's, thinned as
// it is, and the values are those of the drawn fixes (html_fixes.cpp).
#include <inttypes.h>
#include <string.h>

#include <optional>
#include <string>

#include "exports/exports.h"
#include "exports/html/html_parts.h"
#include "exports/svg/svg_parts.h"
#include "views/value_format.h"

namespace html {

namespace {

// |json| in a script element of its own; no "<" can end the element early
// (a file name's "</script>"): JSON holds it only in strings, as \u003c.
void appendJsonScript(TextBuffer* out, const char* id, const std::string& json) {
    out->append(strprintf("<script type=\"application/json\" id=\"%s\">", id));
    for (char c : json) {
        if (c == '<') {
            out->append("\\u003c");
        } else {
            out->push_back(c);
        }
    }
    out->append("</script>\n");
}

// The map ground as the SVG draws it, for the part that moves: without its
// clip path's definition, which the fixed ground's holds (and the moving
// part's clip then moves with it).
std::string movingGround(const svg::MapView& m, const svg::MapLine& line) {
    Output ground;
    std::vector<svg::Box> labels;
    svg::drawMapGround(&ground, m, line, &labels);
    std::string s = ground.buffer.str();
    const size_t from = s.find("<clipPath"), to = s.find("</clipPath>");
    if (from != std::string::npos && to != std::string::npos) {
        s.erase(from, to + strlen("</clipPath>") + 1 - from);
    }
    return s;
}

// The map: the fixed ground with its labels, and a port in which the
// ground, the accuracy circles, the line and the ends move together; the
// drawn fixes go in #fixes (the script draws them from their values).
void drawMap(Output* out, const TrackPoints& points, const svg::MapView& m,
             const svg::MapLine& line) {
    std::vector<svg::Box> taken;
    out->buffer.append("<g id=\"map-fixed\">\n");
    svg::drawMapGround(out, m, line, &taken);
    out->buffer.append("</g>\n");
    svg::put(out,
             "<svg id=\"map-port\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
             "viewBox=\"%.1f %.1f %.1f %.1f\">\n<rect class=\"map-back\" x=\"%.1f\" y=\"%.1f\" "
             "width=\"%.1f\" height=\"%.1f\"/>\n",
             m.left, m.top, m.width, m.height, m.left, m.top, m.width, m.height, m.left, m.top,
             m.width, m.height);
    out->buffer.append("<g id=\"map-view\" transform=\"translate(0 0) scale(1)\">\n");
    out->buffer.append(movingGround(m, line));
    if (!points.empty()) {
        svg::drawCircles(out, points, m);
        svg::drawLine(out, line);
        svg::drawEnds(out, line, m, &taken);
        out->buffer.append("<g id=\"fixes\"></g>\n");  // above the ends, to be pointed at
    }
    out->buffer.append("</g>\n</svg>\n<g id=\"map-extras\">\n");
    svg::drawScaleBar(out, line, m, &taken);
    svg::drawMapLegend(out, m);
    out->buffer.append("</g>\n");
}

// The picture: the SVG's map and time panel, without its title and
// caption, which the page has as text.
void drawPicture(Output* out, const Track& track, const TrackPoints& points, const svg::MapView& m,
                 const svg::MapLine& line, int64_t gapMillis) {
    const double top = svg::kTitleHeight, height = svg::kMapHeight + svg::kPlotHeight;
    svg::put(out,
             "<svg id=\"picture\" viewBox=\"0 %.0f %.0f %.0f\" font-family=\"sans-serif\" "
             "font-size=\"12\" role=\"img\" aria-label=\"the map of the fixes and their accuracy "
             "and speed against time\">\n",
             top, svg::kWidth, height);
    svg::put(out,
             "<rect y=\"%.0f\" width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n<defs><marker "
             "id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"5\" refY=\"5\" markerWidth=\"7\" "
             "markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"%s\"/>"
             "</marker></defs>\n",
             top, svg::kTrackColour);
    drawMap(out, points, m, line);
    flushIfFull(out);
    out->buffer.append("<g id=\"time-panel\">\n");
    svg::drawTimePanel(out, track, points, gapMillis, true);
    out->buffer.append("</g>\n<g id=\"panel-marks\"></g>\n</svg>\n");
}

// Where the script finds the map and the panel, and what the page says of
// the track.
// "fixes" are the points (the panel's), "total_fixes" every fix (the
// summary's all.fixes), "drawn" the held fixes with a map pixel.
std::string layoutJson(const Track& track, const TrackPoints& points, const svg::MapView& m,
                       const svg::PanelFrame* panel, const HeldFixes& held) {
    std::string s = strprintf(
            "{\"map\": {\"left\": %.1f, \"top\": %.1f, \"width\": %.1f, \"height\": %.1f, "
            "\"px_per_m\": %.9g}, "
            "\"fixes\": %zu, \"total_fixes\": %zu, \"drawn\": %zu, \"records\": %u, "
            "\"inputs\": %zu",
            m.left, m.top, m.width, m.height, m.scale, points.size(), fixesOf(track), held.drawn,
            track.records, track.inputs.size());
    if (panel != nullptr) {
        s += strprintf(
                ", \"panel\": {\"left\": %.1f, \"top\": %.1f, \"width\": %.1f, "
                "\"height\": %.1f}",
                panel->left, panel->top, panel->width, panel->height);
    }
    return s + "}";
}

// |layout| with what a selection's downloads need to be those of a run
// over its window: --gap as given, in ms (null: none, the window's own
// median then), and the GPX version; and the run's gap, in ms (0: none),
// where the panel's lines break.
std::string withExportSettings(const std::string& layout, const ExportOptions& options) {
    const std::string given = options.givenGapMillis >= 0
                                      ? strprintf("%" PRId64, options.givenGapMillis)
                                      : std::string("null");
    return layout.substr(0, layout.size() - 1) +
           strprintf(", \"given_gap_ms\": %s, \"gap_ms\": %" PRId64 ", \"gpx_version\": \"%s\"}",
                     given.c_str(), options.gapMillis, options.gpx10 ? "1.0" : "1.1");
}

// "N fixes, M drawn": what the page counts, every fix and those on the map.
std::string countsLine(size_t fixes, size_t drawn) {
    return strprintf("%zu fix%s, %zu drawn", fixes, fixes == 1 ? "" : "es", drawn);
}

// The span of the points' times, "FIRST to LAST", or that none is plotted.
std::string spanLine(const TrackPoints& points) {
    if (points.empty()) return "no fixes to plot";
    return isoTime(timeOf(points.front())) + " to " + isoTime(timeOf(points.back()));
}

void writeHead(Output* out, const Track& track, const TrackPoints& points, const HeldFixes& held) {
    out->buffer.append(
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta name=\"generator\" content=\"flp-decode --html\">\n"
            "<link rel=\"icon\" href=\"data:,\">\n<title>FLP batch report: ");
    appendXmlText(&out->buffer, points.empty() ? std::string("no fixes") : trackSpan(points));
    out->buffer.append("</title>\n<style>\n");
    out->buffer.append(kHtmlReportStyle);
    out->buffer.append(
            "</style>\n"
            // Without the script the map's and the panel's tools do nothing: not shown.
            "<noscript><style>#map-tools, #panel-tools, #selection { display: none; }</style>"
            "</noscript>\n</head>\n<body>\n<header>\n<h1>FLP batch report</h1>\n"
            "<p id=\"counts\">");
    appendXmlText(&out->buffer, countsLine(fixesOf(track), held.drawn));
    out->buffer.append("</p>\n<p id=\"span\">");
    appendXmlText(&out->buffer, spanLine(points));
    out->buffer.append("</p>\n</header>\n<main>\n<section id=\"view\">\n");
    out->buffer.append(
            "<div id=\"map-tools\" role=\"toolbar\" aria-label=\"map\">"
            "<button type=\"button\" id=\"zoom-in\" aria-label=\"zoom in\">+</button>"
            "<button type=\"button\" id=\"zoom-out\" aria-label=\"zoom out\">&minus;</button>"
            "<button type=\"button\" id=\"zoom-fit\" title=\"fit the bulk of the fixes, "
            "the outliers marked at the edge\">fit</button>"
            "<button type=\"button\" id=\"zoom-all\" title=\"the whole track\">all</button>"
            "<button type=\"button\" id=\"zoom-selection\" title=\"fit the selection's "
            "fixes\" disabled>selection</button>"
            "<label for=\"colour-by\">colour by</label><select id=\"colour-by\">"
            "<option value=\"none\">one colour</option><option value=\"speed\">speed</option>"
            "<option value=\"accuracy\">accuracy</option>"
            "<option value=\"altitude\">altitude</option>"
            "<option value=\"quality_type\">quality type</option>"
            "<option value=\"time\">time</option></select>"
            "<span class=\"hint\">drag the map to pan, wheel to zoom (or focus it: arrows, + "
            "and &minus;); drag across the time panel to select</span></div>\n"
            "<div id=\"colour-legend\" aria-live=\"polite\" hidden></div>\n");
}

// The side: the selection (the script fills it), the lists and the
// summary, whole without the script.
void writeSide(Output* out, const ReportFindings* findings, const std::vector<ListedGap>& gaps,
               size_t gapTotal, const DrawnFixes& drawn) {
    out->buffer.append(
            "</section>\n<aside>\n"
            "<section id=\"selection\" hidden><h2>Selection</h2><dl id=\"selection-summary\">"
            "</dl><div id=\"selection-tools\"><button type=\"button\" id=\"download-csv\" "
            "disabled>download CSV</button><button type=\"button\" id=\"download-gpx\" "
            "disabled>download GPX</button><button type=\"button\" id=\"clear-selection\">"
            "clear the selection</button></div><p id=\"selection-command\" hidden></p>"
            "</section>\n"
            "<section><h2>Anomalies and gaps</h2>");
    appendStaticFindings(&out->buffer, findings, gaps, gapTotal, drawn);
    out->buffer.append("</section>\n");
    appendStaticLog(&out->buffer, findings, drawn);
    out->buffer.append("<section><h2>Summary</h2>");
    appendStaticSummary(&out->buffer, findings);
    out->buffer.append(
            "</section>\n"
            "</aside>\n</main>\n<div id=\"tooltip\" role=\"tooltip\" hidden></div>\n");
}

}  // namespace

}  // namespace html

void writeHtml(const Track& track, const ExportOptions& options, Output* out,
               ExportReport* report) {
    TrackPoints scratch;
    const TrackPoints& points = inTimeOrder(track, &scratch);
    const svg::MapView map = svg::fitMap(points);
    const svg::MapLine line =
            points.empty() ? svg::MapLine() : svg::simplifyLine(points, map, options.gapMillis);
    report->segments = line.stretches;
    const ReportFindings* f = options.findings;
    // The held fixes and the gaps first: the header counts the fixes
    // drawn, and the lists say which of their fixes are.
    std::optional<svg::PanelFrame> panel;
    size_t gapTotal = 0;
    std::vector<html::ListedGap> gaps;
    TextBuffer fixes, listed;
    html::HeldFixes held;
    html::DrawnFixes drawn;
    if (!points.empty()) {
        panel = svg::timePanelFrame(points, options.gapMillis);
        gaps = html::findGaps(points, options.gapMillis, &gapTotal);
        html::appendGaps(&listed, gaps, gapTotal);
        held = html::appendHeldFixes(&fixes, track, points, map, *panel, f, gaps, &drawn);
    } else {
        listed.append("{\"gaps\": [], \"total\": 0}");
        html::appendNoHeldFixes(&fixes);
    }
    html::writeHead(out, track, points, held);
    html::appendNoScript(&out->buffer);
    html::drawPicture(out, track, points, map, line, options.gapMillis);
    html::writeSide(out, f, gaps, gapTotal, drawn);
    flush(out);
    html::appendJsonScript(&out->buffer, "flp-summary", f != nullptr ? f->summaryJson : "null");
    html::appendJsonScript(&out->buffer, "flp-log",
                           f != nullptr && !f->logJson.empty() ? f->logJson : "null");
    html::appendJsonScript(
            &out->buffer, "flp-layout",
            html::withExportSettings(
                    html::layoutJson(track, points, map, panel ? &*panel : nullptr, held),
                    options));
    html::appendJsonScript(&out->buffer, "flp-gaps", listed.str());
    html::appendJsonScript(&out->buffer, "flp-fixes", fixes.str());
    flush(out);
    if (panel) {
        TextBuffer columns;
        html::appendPanelColumns(&columns, points, *panel);
        html::appendJsonScript(&out->buffer, "flp-columns", columns.str());
    } else {
        html::appendJsonScript(&out->buffer, "flp-columns", "null");
    }
    TextBuffer series;
    html::appendSeries(&series, points, panel ? &*panel : nullptr);
    html::appendJsonScript(&out->buffer, "flp-series", series.str());
    out->buffer.append("<script>\n");
    out->buffer.append(kHtmlReportScript);
    out->buffer.append("</script>\n</body>\n</html>\n");
    flush(out);
}
