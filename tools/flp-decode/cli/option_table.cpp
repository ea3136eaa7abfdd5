#include "cli/option_table.h"

#include <stdlib.h>
#include <string.h>

// The checks of the options' values first, then the rows.
namespace {

// One view only: a second, different one is a usage error.
std::string chooseFormat(const char* name, TextFormat format, Options* o) {
    std::string error;
    if (o->formatOption != nullptr && strcmp(o->formatOption, name) != 0) {
        error = std::string(o->formatOption) + " and " + name + ": choose one output format";
    }
    o->formatOption = name;
    o->view.format = format;
    return error;
}

std::string addExport(const Given& given, Options* o) {
    o->exports.push_back(ExportRequest{exportKind(given.name), given.value});
    return "";
}

std::string setJobs(const Given& given, Options* o) {
    const std::string& value = given.value;
    char* end = nullptr;
    const long n = strtol(value.c_str(), &end, 10);
    o->jobs = static_cast<int>(n);
    return !value.empty() && *end == '\0' && n >= 1 && n <= 256
                   ? ""
                   : "option -j requires a number of threads, 1 to 256";
}

std::string setWindow(const Given& given, Options* o) {
    const char* name = given.name;
    const std::string& value = given.value;
    const bool since = strcmp(name, "--since") == 0;
    (since ? o->filters.since : o->filters.until) = true;
    return parseTime(value, since ? &o->filters.sinceMillis : &o->filters.untilMillis, since)
                   ? ""
                   : std::string("option ") + name +
                             " requires a time: ISO-8601 UTC (2025-12-22T10:40:00Z) or ms";
}

std::string setGap(const Given& given, Options* o) {
    const std::string& value = given.value;
    return parseSecondsAsMillis(value, &o->gapMillis) ? ""
                                                      : "option --gap requires SECONDS (0 or more)";
}

std::string setMaxAccuracy(const Given& given, Options* o) {
    const std::string& value = given.value;
    o->filters.maxAccuracy = true;
    return parseMaxAccuracy(value, &o->filters)
                   ? ""
                   : "option --max-accuracy requires METRES (0 or more)";
}

std::string setRecords(const Given& given, Options* o) {
    const std::string& value = given.value;
    o->filters.records = true;
    return parseRecordRange(value, &o->filters.firstRecord, &o->filters.lastRecord)
                   ? ""
                   : "option --records requires A-B (record numbers, from 0)";
}

std::string setHas(const Given& given, Options* o) {
    const std::string& value = given.value;
    const uint16_t bit = parseFlag(value);
    o->filters.has |= bit;
    return bit != 0 ? "" : "option --has requires a flag, e.g. HAS_SPEED";
}

std::string setSchema(const Given& given, Options* o) {
    const std::string& value = given.value;
    o->schema = value;
    return value == "duckdb" || value == "json" ? "" : "option --schema requires duckdb or json";
}

std::string setGpxVersion(const Given& given, Options* o) {
    const std::string& value = given.value;
    o->exportSettings.gpx10 = value == "1.0";
    return value == "1.0" || value == "1.1" ? "" : "option --gpx-version requires 1.0 or 1.1";
}

const std::string kFine;  // no usage error

constexpr Takes kNothing = Takes::Nothing, kWord = Takes::Word, kFile = Takes::File;
constexpr bool kOnce = true, kAgain = false;
constexpr Join kOwn = Join::Own, kOr = Join::Or, kInside = Join::Inside;

// A row: its names, its value's metavar, what it takes, once or again, how
// it sets Options, its synopsis line and join, its help.
// clang-format off
const OptionRow kRows[] = {
    {{"--table"}, nullptr, kNothing, kAgain,
     [](const Given& g, Options* o) { return chooseFormat(g.name, TextFormat::Table, o); },
     1, kOwn,
     "a table per record, at most 120 columns wide (the default)"},
    {{"--wide"}, nullptr, kNothing, kAgain,
     [](const Given&, Options* o) { o->view.wide = true; return kFine; },
     1, kInside,
     "the table with every column and the flags' names"},
    {{"--json"}, nullptr, kNothing, kAgain,
     [](const Given& g, Options* o) { return chooseFormat(g.name, TextFormat::Json, o); },
     1, kOr,
     "a JSON array, one object per fix"},
    {{"--jsonl"}, nullptr, kNothing, kAgain,
     [](const Given& g, Options* o) { return chooseFormat(g.name, TextFormat::JsonLines, o); },
     1, kOr,
     "JSON Lines: one object per fix per line"},
    {{"--csv"}, nullptr, kNothing, kAgain,
     [](const Given& g, Options* o) { return chooseFormat(g.name, TextFormat::Csv, o); },
     1, kOr,
     "CSV, a header row and one row per fix\n"
     "(with several FILEs each fix names its file)"},
    {{"--svg"}, "FILE", kFile, kAgain, addExport, 2, kOwn,
     "draw the track into FILE: a map, and accuracy and speed in time"},
    {{"--html"}, "FILE", kFile, kAgain, addExport, 3, kOwn,
     "a page of that map and time panel to point at, with the\n"
     "summary, the anomalies and gaps (and with --log its findings);\n"
     "whole in itself, it loads nothing"},
    {{"--gpx"}, "FILE", kFile, kAgain, addExport, 2, kOwn,
     "\n"
     "the track of fixes with HAS_LAT_LONG, in time order, as GPX,\n"
     "KML 2.2 (the line and a Point per fix) or GeoJSON (a Point per fix)\n"
     "(FILE - is standard output; with only exports asked for, only\n"
     "their summaries are printed)"},
    {{"--kml"}, "FILE", kFile, kAgain, addExport, 2, kOwn, nullptr},
    {{"--geojson"}, "FILE", kFile, kAgain, addExport, 2, kOwn, nullptr},
    {{"--gap"}, "SECONDS", kWord, kOnce, setGap, 4, kOwn,
     "fixes further apart start a new segment of the exports\n"
     "and count as a gap in the summary; 0: no gaps, one segment\n"
     "(default: 3 times the median interval between fixes)"},
    {{"--gpx-version"}, "1.0|1.1", kWord, kOnce, setGpxVersion, 4, kOwn,
     "GPX 1.1 (the default) has speed and course in its\n"
     "extensions, which GDAL reads; 1.0 has them as its own elements,\n"
     "which gpsbabel reads"},
    {{"--schema"}, "duckdb|json", kWord, kOnce, setSchema, 4, kOwn,
     "print the column types of the JSON Lines view (with\n"
     "--csv: of the CSV view) as DuckDB's columns={...}, or a JSON\n"
     "Schema of one JSON Lines object; two FILEs: with the file column"},
    {{"--summary"}, nullptr, kNothing, kAgain,
     [](const Given&, Options* o) { o->summary = true; return kFine; },
     5, kOwn,
     "in place of the view: counts, time, distance, altitude, moving\n"
     "time, speed, accuracy, presence, gaps and anomalies, per file\n"
     "and over all (--json: JSON)"},
    {{"--log"}, "FILE", kFile, kAgain,
     [](const Given& g, Options* o) { o->logPath = g.value; return kFine; },
     5, kOr,
     "in place of the view: the library's log lines (logcat threadtime)\n"
     "beside the records, a line per finding and a total (--json: JSON)"},
    {{"--since"}, "TIME", kWord, kOnce, setWindow, 5, kOwn,
     "fixes from, up to TIME (ISO-8601 UTC or ms;\n"
     "both inclusive; absent entries, which have no time, left out)"},
    {{"--until"}, "TIME", kWord, kOnce, setWindow, 5, kOwn, nullptr},
    {{"--records"}, "A-B", kWord, kOnce, setRecords, 6, kOwn,
     "records A to B of each input (from 0; A-, -B)"},
    {{"--has"}, "FLAG", kWord, kAgain, setHas, 6, kOwn,
     "fixes whose mask has FLAG (HAS_SPEED or SPEED); given again:\n"
     "fixes that have every FLAG"},
    {{"--max-accuracy"}, "M", kWord, kOnce, setMaxAccuracy, 6, kOwn,
     "fixes whose horizontal accuracy is at most M metres"},
    {{"--dedupe"}, nullptr, kNothing, kAgain,
     [](const Given&, Options* o) { o->filters.dedupe = true; return kFine; },
     6, kOwn,
     "leave out each fix of the time and position of the position\n"
     "before it; how many is said on stderr and in the summary"},
    {{"-j", "--jobs"}, "N", kWord, kOnce, setJobs, 7, kOwn,
     "decode and format the text view, or the summary, of each\n"
     "regular FILE with N threads, 1 to 256; what it writes and says\n"
     "is what one thread writes and says (default 1)"},
    {{"--lenient"}, nullptr, kNothing, kAgain,
     [](const Given&, Options* o) { o->lenient = true; return kFine; },
     8, kOwn,
     "report bad records on stderr, resynchronise and go on"},
    {{"--raw"}, nullptr, kNothing, kAgain,
     [](const Given&, Options* o) { o->decode.checkHeader = false; return kFine; },
     8, kOwn,
     "do not check the service header (length, log code)"},
    {{"--force"}, nullptr, kNothing, kAgain,
     [](const Given&, Options* o) { o->force = true; return kFine; },
     8, kOwn,
     "replace an existing FILE even if it is not of the kind written\n"
     "(an export replaces a file whole, keeps its mode, writes through\n"
     "a symlink; nothing is written over an input, the log included)"},
    // --help is in no line of the usage: it is what shows them.
    {{"-h", "--help"}, nullptr, kNothing, kAgain,
     [](const Given&, Options* o) { o->help = true; return kFine; },
     0, kOwn, nullptr},
};
// clang-format on

}  // namespace

OptionRows optionRows() {
    return OptionRows{kRows, kRows + sizeof(kRows) / sizeof(kRows[0])};
}

const OptionRow* findOption(const std::string& name) {
    for (const OptionRow& row : optionRows()) {
        for (const char* n : row.names) {
            if (n != nullptr && name == n) return &row;
        }
    }
    return nullptr;
}
