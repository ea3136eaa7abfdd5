/*
 * Turns the command-line words into Options or one usage error. parseOptions walks the words left
 * to right, and its helpers write straight into the Options and hand back an error text, empty
 * when the word was good. The walk ends at the first error or at help; after an error-free one,
 * checkOptions compares the options with each other, whatever their order. Options may be partly
 * filled when an error is set, so the error must be looked at first.
 */
#include "cli/parse_options.h"

#include <stdlib.h>
#include <string.h>

#include <set>

namespace {

// The options that take a value (a number, a time, a name) other than a
// file's.
bool takesValue(const std::string& a) {
    // Names listed here reach parseValue, whose last branch takes whatever is left as
    // --gpx-version, so a name added here needs its own branch there.
    for (const char* name : {"-j", "--jobs", "--since", "--until", "--records", "--has", "--schema",
                             "--gap", "--gpx-version", "--max-accuracy"}) {
        if (a == name) return true;
    }
    return false;
}

std::string parseJobs(const std::string& value, Options* o) {
    char* end = nullptr;
    const long n = strtol(value.c_str(), &end, 10);
    o->jobs = static_cast<int>(n);
    // strtol stops at the first character it cannot use, so 8x leaves end on the x and is refused.
    // An empty string needs its own test, because end then already sits on the terminator.
    return !value.empty() && *end == '\0' && n >= 1 && n <= 256
                   ? ""
                   : "option -j requires a number of threads, 1 to 256";
}

std::string parseWindow(const std::string& a, const std::string& value, Options* o) {
    const bool since = a == "--since";
    (since ? o->filters.since : o->filters.until) = true;
    return parseTime(value, since ? &o->filters.sinceMillis : &o->filters.untilMillis, since)
                   ? ""
                   : "option " + a + " requires a time: ISO-8601 UTC (2025-12-22T10:40:00Z) or ms";
}

std::string parseGap(const std::string& value, Options* o) {
    char* end = nullptr;
    o->gapSeconds = strtod(value.c_str(), &end);
    // The comparisons also refuse nan, which fails both, and inf, which is not below 1e15.
    return !value.empty() && *end == '\0' && o->gapSeconds >= 0 && o->gapSeconds < 1e15
                   ? ""
                   : "option --gap requires SECONDS (0 or more)";
}

std::string parseMaxAccuracy(const std::string& value, Options* o) {
    char* end = nullptr;
    o->filters.maxAccuracy = true;
    o->filters.maxAccuracyMetres = strtod(value.c_str(), &end);
    const double m = o->filters.maxAccuracyMetres;
    return !value.empty() && *end == '\0' && m >= 0 && m < 1e30
                   ? ""
                   : "option --max-accuracy requires METRES (0 or more)";
}

// Sets what option |a| says with |value|; the usage error, or "".
std::string parseValue(const std::string& a, const std::string& value, Options* o) {
    if (a == "-j" || a == "--jobs") return parseJobs(value, o);
    if (a == "--max-accuracy") return parseMaxAccuracy(value, o);
    if (a == "--since" || a == "--until") return parseWindow(a, value, o);
    if (a == "--gap") return parseGap(value, o);
    if (a == "--records") {
        o->filters.records = true;
        return parseRecordRange(value, &o->filters.firstRecord, &o->filters.lastRecord)
                       ? ""
                       : "option --records requires A-B (record numbers, from 0)";
    }
    if (a == "--has") {
        const uint16_t bit = parseFlag(value);
        // Flags add up over several --has options; a name for which parseFlag gives 0 is a usage
        // error.
        o->filters.has |= bit;
        return bit != 0 ? "" : "option --has requires a flag, e.g. HAS_SPEED";
    }
    if (a == "--schema") {
        o->schema = value;
        return value == "duckdb" || value == "json" ? "" : "option --schema requires duckdb or json";
    }
    o->gpx10 = value == "1.0";  // --gpx-version
    return value == "1.0" || value == "1.1" ? "" : "option --gpx-version requires 1.0 or 1.1";
}

// What the options ask that cannot be done together; the usage error, or "".
std::string checkOptions(const Options& o) {
    if (o.summary && !o.logPath.empty()) return "--summary and --log: choose one";
    // A null formatOption means no format word was given: --summary alone passes, --summary --json
    // passes, --summary --csv is refused.
    if ((o.summary || !o.logPath.empty()) && o.formatOption != nullptr &&
        o.view.format != TextFormat::Json) {
        return std::string(o.summary ? "--summary" : "--log") + " is text, or JSON with --json";
    }
    if (o.view.wide && o.view.format != TextFormat::Table) return "--wide goes with the table";
    if (o.filters.since && o.filters.until && o.filters.sinceMillis > o.filters.untilMillis) {
        return "--since is after --until: no time lies between them";
    }
    for (const ExportRequest& x : o.exports) {
        if (x.path == "-" && o.reportOut()) {
            // With no format word the report is the table, so the message says --table though the
            // user never typed it.
            const char* what = o.summary                   ? "--summary"
                               : !o.logPath.empty()        ? "--log"
                               : o.formatOption != nullptr ? o.formatOption
                                                           : "--table";
            return std::string(x.kind->option) + " -: standard output carries the " + what +
                   " report; name a file for the export";
        }
    }
    return "";
}

// The options that are a word alone; false when |a| is none of them.
bool parseSwitch(const std::string& a, Options* o, std::string* error) {
    static const struct {
        const char* name;
        TextFormat format;
    } kFormats[] = {{"--table", TextFormat::Table},
                    {"--json", TextFormat::Json},
                    {"--jsonl", TextFormat::JsonLines},
                    {"--csv", TextFormat::Csv}};
    for (const auto& f : kFormats) {
        if (a != f.name) continue;
        // Repeating the same word is accepted. --json followed by --csv sets the error but still
        // returns true, so the caller does not go on to report an unknown option.
        if (o->formatOption != nullptr && strcmp(o->formatOption, f.name) != 0) {
            *error = std::string(o->formatOption) + " and " + f.name + ": choose one output format";
        }
        o->formatOption = f.name;
        o->view.format = f.format;
        return true;
    }
    bool* const set = a == "--wide"      ? &o->view.wide
                      : a == "--lenient" ? &o->lenient
                      : a == "--force"   ? &o->force
                      : a == "--summary" ? &o->summary
                      : a == "-h" || a == "--help" ? &o->help
                                                   : nullptr;
    if (set != nullptr) *set = true;
    if (a == "--raw") o->decode.checkHeader = false;
    if (a == "--dedupe") o->filters.dedupe = true;
    return set != nullptr || a == "--raw" || a == "--dedupe";
}

}  // namespace

ParsedOptions parseOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::string& error = parsed.error;
    bool optionsDone = false;
    std::set<std::string> given;  // the value options named so far
    // The value of an option that names a file.
    const auto fileArgument = [&](int* i, const char* option) -> std::string {
        // A lone - is accepted, but another word starting with - is taken as a missing argument,
        // so a file called -x has to be given as ./-x. The index moves only on success.
        if (*i + 1 >= argc || argv[*i + 1][0] == '\0' ||
            (argv[*i + 1][0] == '-' && argv[*i + 1][1] != '\0')) {
            error = std::string("option ") + option + " requires FILE";
            return "";
        }
        return argv[++*i];
    };
    for (int i = 1; i < argc && error.empty() && !o.help; ++i) {
        const std::string a = argv[i];
        // After -- a word such as -x is an input, while a lone - still means standard input.
        if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
            for (const Input& in : o.inputs) {
                if (a == "-" && in.path == "-") error = "standard input named twice";
            }
            o.inputs.push_back(Input{a, a == "-" ? "<stdin>" : a});
        } else if (a == "--") {
            optionsDone = true;
        } else if (parseSwitch(a, &o, &error)) {
        } else if (a == "--log") {
            o.logPath = fileArgument(&i, "--log");
        } else if (takesValue(a)) {
            // One value each, but --has, whose flags add up: a second would
            // silently take the first one's place.
            const std::string name = a == "--jobs" ? "-j" : a;
            // -j 4 --jobs 8 counts as a repeat, because both spellings are stored as -j.
            if (a != "--has" && !given.insert(name).second) {
                error = "option " + a + " given twice: name it once";
            } else {
                // A missing value is passed on as an empty string, so a final --gap gets its own
                // message. Unlike a file name, a value may start with -: --gap -5 is read, then
                // refused by its range.
                error = parseValue(a, i + 1 < argc ? argv[++i] : "", &o);
            }
        } else if (const ExportKind* kind = exportKind(a)) {
            o.exports.push_back(ExportRequest{kind, fileArgument(&i, kind->option)});
        } else {
            error = "unknown option '" + a + "'";
        }
    }
    // Returning before checkOptions lets help through even when the options before it clash.
    if (o.help) return parsed;
    if (error.empty()) error = checkOptions(o);
    o.view.fileColumn = o.inputs.size() > 1;
    return parsed;
}
