/*
 * What one run of flp-decode is asked to do: the command line's options,
 * parsed (cli/parse_options.h) or built by a caller, and handed to run()
 * (pipeline/run.h).
 */
#ifndef FLP_OPTIONS_H
#define FLP_OPTIONS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "decode/record_decoder.h"
#include "exports/export_registry.h"
#include "exports/exports.h"
#include "pipeline/filters.h"
#include "views/text_views.h"

struct Input {
    std::string path;  // "-" for standard input
    std::string name;  // for messages and the file column
};

// An export asked for: its kind and the file it goes to ("-": standard
// output).
struct ExportRequest {
    const ExportKind* kind;
    std::string path;
};

struct Options {
    TextView view;
    const char* formatOption = nullptr;  // the view asked for, or null for the default
    bool lenient = false;
    bool force = false;
    bool help = false;
    std::string schema;    // --schema: "duckdb" or "json"; nothing is read then
    bool summary = false;  // --summary in place of the view
    std::string logPath;   // --log: the log beside the records, in place of the view
    Filters filters;
    DecodeOptions decode;
    // What the command line sets for the exports (--gpx-version); the run adds
    // the gap and what the rows need.
    ExportOptions exportSettings;
    // --gap: below 0, none given (3 times the median interval); 0, no gaps
    // (one segment, no gap counted); above 0, the gap in ms, exactly as its
    // decimal seconds say (parseSecondsAsMillis).
    int64_t gapMillis = -1;
    int jobs = 1;  // -j: threads decoding and formatting a text view
    std::vector<Input> inputs;
    std::vector<ExportRequest> exports;

    // A text view goes to standard output: one was asked for, or no export,
    // and no summary or log report in its place.
    bool textOut() const {
        return !summary && logPath.empty() && (formatOption != nullptr || exports.empty());
    }
    // Something goes to standard output before the exports' summaries.
    bool reportOut() const { return textOut() || summary || !logPath.empty(); }
    // An export goes to standard output ("-"); the summaries then go to stderr.
    bool exportToStdout() const {
        for (const ExportRequest& x : exports) {
            if (x.path == "-") return true;
        }
        return false;
    }
    // The summary and the log report are JSON.
    bool jsonReport() const { return formatOption != nullptr && view.format == TextFormat::Json; }
};

#endif  // FLP_OPTIONS_H
