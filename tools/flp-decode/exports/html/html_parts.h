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

// The fixes drawn at most (beside those the lists name): the page stays
// a few MB at any length.
constexpr size_t kMaxFixes = 20000;

// The drawn fixes as one JSON object {"fields": [...], "rows": [...]}:
// the header names the fields of each row, an array [input, record, index,
// time, latitude, longitude, accuracy, speed, x, y, column, seconds]: the
// values as the CSV view writes them ("" where absent), the map's pixel,
// the time panel's pixel column and the seconds since the first fix. The
// page's script finds each field by its name in the header
// (schemas/html-fixes.schema.json). Thinned as the SVG's dots are, one per
// cell of the map, the finest cells that keep at most kMaxFixes; every fix
// of |keep| is drawn. The fixes of |gaps| are drawn too. Each drawn fix
// is added to |drawn| where it is given.
class DrawnFixes;
void appendDrawnFixes(TextBuffer* out, const TrackPoints& points, const svg::MapView& map,
                      const svg::PanelFrame& panel, const ReportFindings* findings,
                      const std::vector<ListedGap>& gaps, DrawnFixes* drawn = nullptr);
// The same header with no rows: a page without fixes.
void appendNoDrawnFixes(TextBuffer* out);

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
