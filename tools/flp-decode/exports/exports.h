/*
 * The track exports, one file each: the SVG picture (svg/svg_export.cpp),
 * GPX (text/gpx_export.cpp), KML 2.2 (text/kml_export.cpp) and GeoJSON,
 * RFC 7946 (text/geojson_export.cpp), and the HTML report of the SVG's
 * picture made to be pointed at (html/html_export.cpp). Each writes the
 * whole track as one document, in time order, to an Output in pieces, so
 * that memory holds the track's points and not the document.
 *
 * Every value an export writes is one its schema and its readers can hold
 * (text/export_values.h); what is not is left out of that point and counted
 * in the report.
 */
#ifndef FLP_EXPORTS_H
#define FLP_EXPORTS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "model/track.h"
#include "views/text_output.h"

// What an export needs beside the track, as its registry row says
// (export_registry.h, ExportNeeds), formed by the run from its summary and
// log reports (pipeline/run.cpp): the exports know no report. What no row
// of the run needs is left empty.
struct ReportFindings {
    // kNeedsSummary: --summary --json of the same inputs and options.
    std::string summaryJson;
    // kNeedsLogFindings: --log --json's totals with the first kMaxLogListed
    // findings, each with its "input", and "findings_total"; or empty
    // without --log.
    std::string logJson;
    static constexpr size_t kMaxLogListed = 1000;
    // A fix a list names, always drawn: kNeedsSummary, the summary's (an
    // anomaly, the fix after a gap), the first kMaxKeep of them; then
    // kNeedsLogFindings, those of the listed log findings (at most
    // kMaxLogListed). The page's bound: kMaxKeep + kMaxLogListed.
    struct FixKey {
        uint32_t input;
        size_t record;
        uint32_t index;
    };
    std::vector<FixKey> keep;
    static constexpr size_t kMaxKeep = 2000;

    // For the page without its script (kNeedsSummary): the text summary's
    // lines, a part per input and one of "all inputs" where there are
    // several, its durations also in hours, minutes and seconds; and each
    // input's name and anomalies (the first the summary keeps of each), and
    // how many anomalies there are over all the inputs.
    struct SummaryRow {
        std::string name, separator, value;
        int depth = 0;                                    // 1: a row under the one before
        std::vector<std::pair<size_t, size_t>> readable;  // of |value|: not in the text
    };
    struct SummaryPart {
        std::string title;
        std::vector<SummaryRow> rows;
    };
    std::vector<SummaryPart> summaryParts;
    std::vector<std::string> inputNames;
    struct ListedAnomaly {
        uint32_t input;
        std::string kind;  // "jump", "backwards_in_batch", ...
        size_t record;
        uint32_t index;
        int64_t time;
    };
    std::vector<ListedAnomaly> anomalies;
    size_t anomaliesTotal = 0;
    // kNeedsLogFindings, with --log (|logged|): the findings of logJson,
    // each as --log --json has it (-1: none), its total line and how many
    // findings there are in all.
    struct LogFinding {
        std::string kind, message;
        int64_t input, record, index, logLine;
    };
    bool logged = false;
    std::vector<LogFinding> logFindings;
    std::string logTotal;
    size_t logFindingsTotal = 0;
};

struct ExportOptions {
    // Fixes further apart than this (ms) start a new segment; 0: one segment
    // (the run resolves --gap and its default once, pipeline/gap.h).
    int64_t gapMillis = 0;
    // --gap as given, in ms (below 0: none): the HTML report's page states
    // it, so that the GPX of a window it offers is that of a run over the
    // window.
    int64_t givenGapMillis = -1;
    // GPX 1.0, whose own <speed> and <course> gpsbabel reads, instead of 1.1.
    bool gpx10 = false;
    // What the export's row needs beside the track: the summary, the log's
    // findings and the fixes they name.
    const ReportFindings* findings = nullptr;
};

// What an export wrote and what it left out of its points.
struct ExportReport {
    size_t segments = 0;
    size_t altitudes = 0;  // values left out: beyond any physical bound
    size_t times = 0;      // outside the years 1 to 9999
    size_t speeds = 0;     // not finite, or beyond any bound
    size_t bearings = 0;   // not finite, or outside [0, 360)
    size_t accuracies = 0;
    size_t notFinite = 0;  // GeoJSON: values written as null

    size_t leftOut() const { return altitudes + times + speeds + bearings + accuracies; }
};

void writeSvg(const Track& track, const ExportOptions& options, Output* out, ExportReport* report);
void writeGpx(const Track& track, const ExportOptions& options, Output* out, ExportReport* report);
void writeKml(const Track& track, const ExportOptions& options, Output* out, ExportReport* report);
void writeGeoJson(const Track& track, const ExportOptions& options, Output* out,
                  ExportReport* report);
void writeHtml(const Track& track, const ExportOptions& options, Output* out, ExportReport* report);

using ExportWriter = void (*)(const Track&, const ExportOptions&, Output*, ExportReport*);

// "N fixes, FIRST to LAST" of points in time order (track_span.cpp).
std::string trackSpan(const TrackPoints& points);

#endif  // FLP_EXPORTS_H
