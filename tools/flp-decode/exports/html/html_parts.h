/*
 * The parts of the HTML report (html_export.cpp puts them on the page):
 * the fixes it draws and their values (html_fixes.cpp), and the page's
 * script and style, inlined at build time from page/ (its script files
 * and style.css; embed_page.cmake). For the HTML export's files only.
 */
#ifndef FLP_HTML_PARTS_H
#define FLP_HTML_PARTS_H

#include <stddef.h>
#include <stdint.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "exports/exports.h"
#include "exports/svg/svg_parts.h"

namespace html {

// A gap the page lists: the fix after it, and the times either side.
struct ListedGap {
    uint32_t input, record, index;
    int64_t from, to;
};
constexpr size_t kMaxGaps = 500;  // listed at most

// A track of at most this many fixes is held whole: every fix a row, those
// without a position too, nothing thinned. A row is some 240 bytes (the
// CSV view's cells of a fix with every value): 3.6 MB at most.
constexpr size_t kAllFixes = 15000;
// The fixes drawn at most of a longer track (beside those the lists name,
// at most 3,500): the page stays under 5 MB at any length.
constexpr size_t kMaxFixes = 10000;

// Every fix of the inputs, as the summary counts them (absent entries
// too), and whether the page holds each one that has a time (the track
// holds at most kAllFixes of them, and at least one with a position).
size_t fixesOf(const Track& track);
bool holdsEveryFix(const Track& track);

// What #flp-fixes holds: its rows, those of them drawn (with a map pixel),
// and whether they are every fix of the track.
struct HeldFixes {
    size_t rows = 0, drawn = 0;
    bool all = false;
};

// The held fixes, in time order, as one JSON object {"fields": [...],
// "flag_names": [...], "all": ..., "rows": [...]}: the header names the
// fields of each row, an array [input, record, index, then the CSV view's
// columns from time on as the CSV view writes each cell ("" where it
// writes nothing), the flags as an integer, x, y, column, seconds]: the
// map's pixel (null for a fix without a position), the time panel's pixel
// column and the seconds since the track's first point. The page's script
// finds each field by its name in the header
// (schemas/html-fixes.schema.json). With holdsEveryFix(track), every fix
// with a time; otherwise the points thinned as the SVG's dots are, one per
// cell of the map, the finest cells that keep at most kMaxFixes; every fix
// of |findings|' keep and of |gaps| is drawn. |points|: the track's, in
// time order, at least one. Each drawn fix is added to |drawn| where it is
// given.
class DrawnFixes;
HeldFixes appendHeldFixes(TextBuffer* out, const Track& track, const TrackPoints& points,
                          const svg::MapView& map, const svg::PanelFrame& panel,
                          const ReportFindings* findings, const std::vector<ListedGap>& gaps,
                          DrawnFixes* drawn = nullptr);
// The same header with no rows: a page without points.
void appendNoHeldFixes(TextBuffer* out);

// The time panel's pixel column of time |t|: 0 to the panel's width - 1,
// a time outside the panel's in its first or last column.
int columnOf(const svg::PanelFrame& panel, int64_t t);

// The panel's series as one JSON object (html_series.cpp;
// schemas/html-series.schema.json): over every point of the track, by the
// panel's pixel column, each column's [min, max] (or null) of accuracy,
// speed, implied speed, altitude, vertical accuracy and bearing, and the
// whole track's, and each column's most frequent quality type and tech
// mask (or null). Implied speed: the geodesic distance on WGS84
// (GeographicLib's, as the summary takes it) from the point of the same
// input before, over the time between them, in the later point's column. |panel| null:
// no columns (a page without points).
void appendSeries(TextBuffer* out, const TrackPoints& points, const svg::PanelFrame* panel);

// Every fix by the time panel's pixel column, as one JSON object of
// arrays: how many fixes, how many with an accuracy, their sum and
// largest, the largest speed, and the times of its first and last fix
// (and their seconds since the track's first). The selection's summary is
// taken from it.
void appendPanelColumns(TextBuffer* out, const TrackPoints& points, const svg::PanelFrame& panel);

// The gaps over |gapMillis| between consecutive fixes of one input on the
// track (in time order): the first kMaxGaps, and how many in |*total|
// (html_gaps.cpp).
std::vector<ListedGap> findGaps(const TrackPoints& points, int64_t gapMillis, size_t* total);

// The gaps as one JSON object: "gaps", each {input, record, index, from,
// to, seconds} (of the fix after it), and "total"
// (schemas/html-gaps.schema.json).
void appendGaps(TextBuffer* out, const std::vector<ListedGap>& gaps, size_t total);

// The page without its script (html_static.cpp). |DrawnFixes|: the fixes
// whose rows hold a position on the map, by input, record and index, which
// appendDrawnFixes names; a list sets apart (off-map) an item whose fix is
// not one of them.
class DrawnFixes {
public:
    void add(uint32_t input, size_t record, uint32_t index);
    bool has(uint32_t input, size_t record, uint32_t index) const;

private:
    std::set<std::tuple<uint32_t, size_t, uint32_t>> keys_;
};
constexpr size_t kMaxListedAnomalies = 500;  // over all the inputs
// #summary: a section per part of findings->summaryParts, its h3 and a dl
// of its rows (the durations' hours, minutes and seconds in span.hms).
void appendStaticSummary(TextBuffer* out, const ReportFindings* findings);
// #findings: the anomalies, "N more anomalies", the gaps, "N more gaps",
// or "none"; #log-section with #log-findings: the log's findings, "N more
// findings" and the total line (hidden without --log).
void appendStaticFindings(TextBuffer* out, const ReportFindings* findings,
                          const std::vector<ListedGap>& gaps, size_t gapTotal,
                          const DrawnFixes& drawn);
void appendStaticLog(TextBuffer* out, const ReportFindings* findings, const DrawnFixes& drawn);
// What needs the script, said where it does not run.
void appendNoScript(TextBuffer* out);
// |v| as a script's String(v) writes it ("64801", "0.5", "1e+21").
std::string scriptNumber(double v);

}  // namespace html

// The page's script and style (html_page_text.h, made from the files).
extern const char kHtmlReportScript[];
extern const char kHtmlReportStyle[];

#endif  // FLP_HTML_PARTS_H
