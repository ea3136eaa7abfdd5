/*
 * The exports there are: an option, what a file of its kind is, how to
 * tell one, the writer, and what it needs beside the track, which the run
 * provides without knowing which export asked. A new export is a row here
 * and a file of its own (exports.h).
 */
#ifndef FLP_EXPORT_REGISTRY_H
#define FLP_EXPORT_REGISTRY_H

#include <stdio.h>

#include <string>

#include "exports/exports.h"

// What an export needs beside the track: a set of these, which the run
// puts in ExportOptions::findings.
enum ExportNeeds : unsigned {
    kNeedsTrackOnly = 0,
    // The summary of the same inputs and options, as --summary --json has
    // it, and the fixes it names (its anomalies and longest gaps).
    kNeedsSummary = 1u << 0,
    // With --log, the log's findings as --log --json lists them.
    kNeedsLogFindings = 1u << 1,
};

struct ExportKind {
    const char* option;                          // "--gpx"
    const char* kind;                            // for messages: "a GPX file"
    bool (*isOwnKind)(const std::string& head);  // a file's first bytes
    ExportWriter write;
    const char* what;  // "plotted" or "in time order"
    unsigned needs;    // ExportNeeds
};

// The kind |option| names, or null.
const ExportKind* exportKind(const std::string& option);

struct ExportKinds {
    const ExportKind* first;
    const ExportKind* last;
    const ExportKind* begin() const { return first; }
    const ExportKind* end() const { return last; }
};

// Every kind there is, in the registry's order.
ExportKinds exportKinds();

// The summary line of an export written to |path|: what it holds and what
// was left out.
void reportExport(FILE* to, const ExportKind& kind, const std::string& path, const Track& track,
                  const ExportOptions& options, const ExportReport& report);

#endif  // FLP_EXPORT_REGISTRY_H
