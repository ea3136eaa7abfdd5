// flp-decode: reads committed FLP batch records and shows them as a table,
// JSON, JSON Lines or CSV, draws the track as SVG and writes it as GPX, KML
// or GeoJSON for mapping tools.
//
// Input is read and output written in chunks, so memory stays flat whatever
// the input's size (the track exports keep the track's points). It never
// writes over what it reads, never replaces a file that is not already of
// the kind it writes unless told to, and never drops an error: a failed
// write is exit status 2.
//
// main() parses the options (parseOptions), refuses outputs that could
// harm a file (refuseUnsafeOutputs), then does the work (run).
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "exports.h"
#include "file_kinds.h"
#include "filters.h"
#include "flp_decode.h"
#include "log_reconcile.h"
#include "output_files.h"
#include "summary.h"
#include "text_views.h"
#include "track.h"

namespace {

const char kUsage[] =
        "usage: flp-decode [--table [--wide] | --json | --jsonl | --csv]\n"
        "                  [--svg FILE] [--gpx FILE] [--kml FILE] [--geojson FILE]\n"
        "                  [--gap SECONDS] [--gpx-version 1.0|1.1] [--schema duckdb|json]\n"
        "                  [--summary | --log FILE] [--since TIME] [--until TIME]\n"
        "                  [--records A-B] [--has FLAG] [-j N]\n"
        "                  [--lenient] [--raw] [--force] [FILE...]\n"
        "\n"
        "Decodes FLP batch records (log code 0x1D4C, 1780 bytes each): files of\n"
        "committed records one after the other, single records, or standard input\n"
        "(no FILE, or -).\n"
        "\n"
        "  --table     a table per record, at most 120 columns wide (the default)\n"
        "  --wide      the table with every column and the flags' names\n"
        "  --json      a JSON array, one object per fix\n"
        "  --jsonl     JSON Lines: one object per fix per line\n"
        "  --csv       CSV, a header row and one row per fix\n"
        "              (with several FILEs each fix names its file)\n"
        "  --svg FILE  draw the track into FILE: a map, and accuracy and speed in time\n"
        "  --gpx FILE, --kml FILE, --geojson FILE\n"
        "              the track of fixes with HAS_LAT_LONG, in time order, as GPX,\n"
        "              KML 2.2 (the line and a Point per fix) or GeoJSON (a Point per fix)\n"
        "              (FILE - is standard output; with only exports asked for, only\n"
        "              their summaries are printed)\n"
        "  --gap SECONDS  a new track segment where fixes lie further apart\n"
        "              (default: 3 times the median interval between fixes)\n"
        "  --gpx-version 1.0|1.1  GPX 1.1 (the default) has speed and course in its\n"
        "              extensions, which GDAL reads; 1.0 has them as its own elements,\n"
        "              which gpsbabel reads\n"
        "  --schema duckdb|json  print the column types of the JSON Lines view (with\n"
        "              --csv: of the CSV view) as DuckDB's columns={...}, or a JSON\n"
        "              Schema of one JSON Lines object; two FILEs: with the file column\n"
        "  --summary   in place of the view: counts, time, distance, speed, accuracy,\n"
        "              presence, gaps and anomalies, per file and over all (--json: JSON)\n"
        "  --log FILE  in place of the view: the library's log lines (logcat threadtime)\n"
        "              beside the records, a line per finding and a total (--json: JSON)\n"
        "  --since TIME, --until TIME  fixes from, up to TIME (ISO-8601 UTC or ms;\n"
        "              both inclusive)\n"
        "  --records A-B  records A to B of each input (from 0; A-, -B)\n"
        "  --has FLAG  fixes whose mask has FLAG (HAS_SPEED or SPEED)\n"
        "  -j N        format the text view of each FILE with N threads; the output is\n"
        "              the same as with one (default 1)\n"
        "  --lenient   report bad records on stderr, resynchronise and go on\n"
        "  --raw       do not check the service header (length, log code)\n"
        "  --force     replace an existing FILE even if it is not of the kind written\n"
        "\n"
        "Exit status: 0 when every record decoded (or --lenient), 1 on a bad record\n"
        "(every good record before it is still written), 2 on a usage, input or\n"
        "output error.\n";

// --- what is read and what is written ---

struct Input {
    std::string path;  // "-" for standard input
    std::string name;  // for messages and the file column
};

// A file an export writes: what it is, and how to tell a file of its kind.
struct Export {
    const char* option;
    const char* kind;  // for messages: "an SVG file"
    std::string path;
    bool (*isOwnKind)(const std::string& head);  // the file's first bytes
    void (*write)(const Track&, const ExportOptions&, Output*, ExportReport*);
    const char* what;  // "plotted" or "in time order"
};

bool isSvg(const std::string& head) {
    return isXmlDocumentOf(head, "svg");
}
bool isGpx(const std::string& head) {
    return isXmlDocumentOf(head, "gpx");
}
bool isKml(const std::string& head) {
    return isXmlDocumentOf(head, "kml");
}

// The exports there are; an Export is one of these with its file.
const Export kExportKinds[] = {
        {"--svg", "an SVG file", "", isSvg, writeSvg, "plotted"},
        {"--gpx", "a GPX file", "", isGpx, writeGpx, "in time order"},
        {"--kml", "a KML file", "", isKml, writeKml, "in time order"},
        {"--geojson", "a GeoJSON file", "", isGeoJsonObject, writeGeoJson, "in time order"},
};

const Export* exportKind(const std::string& option) {
    for (const Export& kind : kExportKinds) {
        if (option == kind.option) return &kind;
    }
    return nullptr;
}

// --- the options ---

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
    ExportOptions exportOptions;
    double gapSeconds = -1;  // --gap; below 0: 3 times the median interval
    int jobs = 1;            // -j: threads formatting a text view
    std::vector<Input> inputs;
    std::vector<Export> exports;
    // A text view goes to standard output: one was asked for, or no export,
    // and no summary or log report in its place.
    bool textOut() const {
        return !summary && logPath.empty() && (formatOption != nullptr || exports.empty());
    }
    // Something goes to standard output before the exports' summaries.
    bool reportOut() const { return textOut() || summary || !logPath.empty(); }
    // An export goes to standard output ("-"); the summaries then go to stderr.
    bool exportToStdout() const {
        for (const Export& x : exports) {
            if (x.path == "-") return true;
        }
        return false;
    }
};

// The options, or in |error| why they are not usable.
struct ParsedOptions {
    Options options;
    std::string error;
};

// The options that take a value (a number, a time, a name) other than a
// file's.
bool takesValue(const std::string& a) {
    for (const char* name : {"-j", "--jobs", "--since", "--until", "--records", "--has", "--schema",
                             "--gap", "--gpx-version"}) {
        if (a == name) return true;
    }
    return false;
}

// Sets what option |a| says with |value|; the usage error, or "".
std::string parseValue(const std::string& a, const std::string& value, Options* o) {
    char* end = nullptr;
    if (a == "-j" || a == "--jobs") {
        const long n = strtol(value.c_str(), &end, 10);
        o->jobs = static_cast<int>(n);
        return !value.empty() && *end == '\0' && n >= 1 && n <= 256
                       ? ""
                       : "option -j requires a number of threads, 1 to 256";
    }
    if (a == "--since" || a == "--until") {
        (a == "--since" ? o->filters.since : o->filters.until) = true;
        return parseTime(value, a == "--since" ? &o->filters.sinceMillis : &o->filters.untilMillis)
                       ? ""
                       : "option " + a +
                                 " requires a time: ISO-8601 UTC (2025-12-22T10:40:00Z) or ms";
    }
    if (a == "--records") {
        o->filters.records = true;
        return parseRecordRange(value, &o->filters.firstRecord, &o->filters.lastRecord)
                       ? ""
                       : "option --records requires A-B (record numbers, from 0)";
    }
    if (a == "--has") {
        const uint16_t bit = parseFlag(value);
        o->filters.has |= bit;
        return bit != 0 ? "" : "option --has requires a flag, e.g. HAS_SPEED";
    }
    if (a == "--schema") {
        o->schema = value;
        return value == "duckdb" || value == "json" ? ""
                                                    : "option --schema requires duckdb or json";
    }
    if (a == "--gap") {
        o->gapSeconds = strtod(value.c_str(), &end);
        return !value.empty() && *end == '\0' && o->gapSeconds >= 0 && o->gapSeconds < 1e15
                       ? ""
                       : "option --gap requires SECONDS (0 or more)";
    }
    o->exportOptions.gpx10 = value == "1.0";  // --gpx-version
    return value == "1.0" || value == "1.1" ? "" : "option --gpx-version requires 1.0 or 1.1";
}

// What the options ask that cannot be done together; the usage error, or "".
std::string checkOptions(const Options& o) {
    if (o.summary && !o.logPath.empty()) return "--summary and --log: choose one";
    if ((o.summary || !o.logPath.empty()) && o.formatOption != nullptr &&
        o.view.format != TextFormat::Json) {
        return std::string(o.summary ? "--summary" : "--log") + " is text, or JSON with --json";
    }
    if (o.view.wide && o.view.format != TextFormat::Table) return "--wide goes with the table";
    for (const Export& x : o.exports) {
        if (x.path == "-" && o.reportOut()) {
            const char* what = o.summary                   ? "--summary"
                               : !o.logPath.empty()        ? "--log"
                               : o.formatOption != nullptr ? o.formatOption
                                                           : "--table";
            return std::string(x.option) + " -: standard output carries the " + what +
                   " report; name a file for the export";
        }
    }
    return "";
}

// Reads the command line; nothing is opened or checked here but the words.
ParsedOptions parseOptions(int argc, char** argv) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::string& error = parsed.error;
    bool optionsDone = false;
    // The value of an option that names a file.
    const auto fileArgument = [&](int* i, const char* option) -> std::string {
        if (*i + 1 >= argc || argv[*i + 1][0] == '\0' ||
            (argv[*i + 1][0] == '-' && argv[*i + 1][1] != '\0')) {
            error = std::string("option ") + option + " requires FILE";
            return "";
        }
        return argv[++*i];
    };
    const auto chooseFormat = [&](const char* option, TextFormat format) {
        if (o.formatOption != nullptr && strcmp(o.formatOption, option) != 0) {
            error = std::string(o.formatOption) + " and " + option + ": choose one output format";
        }
        o.formatOption = option;
        o.view.format = format;
    };
    for (int i = 1; i < argc && error.empty() && !o.help; ++i) {
        const std::string a = argv[i];
        if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
            for (const Input& in : o.inputs) {
                if (a == "-" && in.path == "-") error = "standard input named twice";
            }
            o.inputs.push_back(Input{a, a == "-" ? "<stdin>" : a});
        } else if (a == "--") {
            optionsDone = true;
        } else if (a == "--table") {
            chooseFormat("--table", TextFormat::Table);
        } else if (a == "--json") {
            chooseFormat("--json", TextFormat::Json);
        } else if (a == "--jsonl") {
            chooseFormat("--jsonl", TextFormat::JsonLines);
        } else if (a == "--csv") {
            chooseFormat("--csv", TextFormat::Csv);
        } else if (a == "--wide") {
            o.view.wide = true;
        } else if (a == "--lenient") {
            o.lenient = true;
        } else if (a == "--raw") {
            o.decode.checkHeader = false;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--summary") {
            o.summary = true;
        } else if (a == "--log") {
            o.logPath = fileArgument(&i, "--log");
        } else if (takesValue(a)) {
            error = parseValue(a, i + 1 < argc ? argv[++i] : "", &o);
        } else if (const Export* kind = exportKind(a)) {
            o.exports.push_back(*kind);
            o.exports.back().path = fileArgument(&i, kind->option);
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else {
            error = "unknown option '" + a + "'";
        }
    }
    if (o.help) return parsed;
    if (error.empty()) error = checkOptions(o);
    o.view.fileColumn = o.inputs.size() > 1;
    return parsed;
}

// --- what may be written ---

// True when an existing |path| may be replaced by |e|: it is empty, or text
// of the export's own kind.
bool replaceable(const Export& e, const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return true;  // nothing readable to lose; writing says why if it fails
    char head[4096];
    const size_t n = fread(head, 1, sizeof(head), f);
    fclose(f);
    const std::string text(head, n);
    if (n == 0) return true;
    if (text.find('\0') != std::string::npos) return false;  // binary: records, say
    return e.isOwnKind(text);
}

// Nothing is written over an input: not an export, not standard output;
// no two outputs are one file; and an export replaces only a file of its
// own kind (or any with --force). Files are compared as the system knows
// them (device and inode, or the resolved path of one still to be made),
// whatever their names. Says why on stderr and returns false when
// something would be harmed.
bool refuseUnsafeOutputs(const Options& o) {
    std::vector<FileId> inputIds;
    for (const Input& in : o.inputs) {
        struct stat st;
        const int r = in.path == "-" ? fstat(STDIN_FILENO, &st) : stat(in.path.c_str(), &st);
        if (r == 0 && S_ISREG(st.st_mode)) inputIds.push_back(fileIdOf(st));
    }
    const auto isInput = [&](const OutputTarget& t) {
        for (const FileId& in : inputIds) {
            if (t.exists && sameFile(t.id, in)) return true;
        }
        return false;
    };
    // Standard output always carries something: the view, an export or the
    // summaries.
    const OutputTarget stdoutTarget = standardOutputTarget();
    if (stdoutTarget.regular && isInput(stdoutTarget)) {
        fprintf(stderr, "flp-decode: standard output is an input file; nothing written\n");
        return false;
    }
    std::vector<OutputTarget> targets;
    for (size_t e = 0; e < o.exports.size(); ++e) {
        const Export& x = o.exports[e];
        targets.push_back(x.path == "-" ? stdoutTarget : outputTarget(x.path));
        if (x.path == "-") continue;
        const OutputTarget& t = targets.back();
        const char* clash = nullptr;
        if (isInput(t)) clash = "that is an input file";
        if (clash == nullptr && sameTarget(t, stdoutTarget)) clash = "that is standard output";
        for (size_t f = 0; f < e && clash == nullptr; ++f) {
            if (sameTarget(t, targets[f])) {
                fprintf(stderr, "flp-decode: %s %s and %s %s are one file; nothing written\n",
                        o.exports[f].option, o.exports[f].path.c_str(), x.option, x.path.c_str());
                return false;
            }
        }
        if (clash == nullptr && t.exists && !t.regular) clash = "not a regular file";
        if (clash != nullptr) {
            fprintf(stderr, "flp-decode: %s %s: %s; nothing written\n", x.option, x.path.c_str(),
                    clash);
            return false;
        }
        if (t.exists && !o.force && !replaceable(x, x.path)) {
            fprintf(stderr,
                    "flp-decode: %s %s: the file exists and is not %s; not replacing it "
                    "(--force replaces it)\n",
                    x.option, x.path.c_str(), x.kind);
            return false;
        }
    }
    for (size_t e = 0; e < o.exports.size(); ++e) {
        for (size_t f = 0; f < e; ++f) {
            if (o.exports[e].path == "-" && o.exports[f].path == "-") {
                fprintf(stderr, "flp-decode: %s - and %s -: one standard output; nothing written\n",
                        o.exports[f].option, o.exports[e].option);
                return false;
            }
        }
    }
    return true;
}

// --- the work ---

// Takes the decoded records: the text view to standard output, and the
// track when an export needs it.
class RecordWriter : public RecordSink {
public:
    RecordWriter(const Options& o)
        : view_(o.view),
          textOut_(o.textOut()),
          lenient_(o.lenient),
          keepTrack_(!o.exports.empty()),
          options_(o) {
        all_.name = "all inputs";
        out_.fd = STDOUT_FILENO;
        out_.name = "standard output";
    }

    void begin() {
        if (textOut_) beginView(&view_, &out_.buffer);
    }

    bool record(const DecodedRecord& decoded) override {
        const DecodedRecord* record = &decoded;
        if (options_.filters.active()) {
            if (!applyFilters(options_.filters, decoded, &filtered_)) return true;
            record = &filtered_;
        }
        passed_ += record->empty ? 1 : record->count;
        if (options_.summary) {
            addToSummary(&summaries_.back(), *record);
            addToSummary(&all_, *record);
        }
        if (!options_.logPath.empty()) logged_.records.push_back(*record);
        if (keepTrack_) addToTrack(&track_, *record);
        if (!textOut_) return true;
        appendRecord(&view_, *record, &out_.buffer);
        return out_.buffer.size() < kFlushBytes || flush(&out_);
    }

    // The summary or the log report, once every input is read.
    void report() {
        const bool json = options_.view.format == TextFormat::Json && options_.formatOption;
        if (options_.summary) {
            if (json) out_.buffer.append("{\"inputs\": [");
            for (size_t i = 0; i < summaries_.size(); ++i) {
                if (json) {
                    if (i > 0) out_.buffer.append(", ");
                    appendSummaryJson(&out_.buffer, summaries_[i], gapMillis());
                } else {
                    appendSummaryText(&out_.buffer, summaries_[i], gapMillis());
                }
            }
            if (json) {
                out_.buffer.append("], \"all\": ");
                appendSummaryJson(&out_.buffer, all_, gapMillis());
                out_.buffer.append("}\n");
            } else if (summaries_.size() > 1) {
                appendSummaryText(&out_.buffer, all_, gapMillis());
            }
        }
        if (!options_.logPath.empty()) appendReconciliation(&out_.buffer, &logged_, json);
    }

    // False, saying so, when the log cannot be read.
    bool readLogFile() {
        if (options_.logPath.empty()) return true;
        logged_.log = readLog(options_.logPath);
        if (logged_.log.error.empty()) return true;
        fprintf(stderr, "flp-decode: cannot read %s: %s\n", options_.logPath.c_str(),
                logged_.log.error.c_str());
        return false;
    }

    size_t passed() const { return passed_; }

    // The view of |in|, a regular file, formatted by |jobs| threads and
    // written in order, byte for byte as one thread writes it: chunks of
    // records are decoded and formatted apart. A chunk with a bad or
    // truncated record, and everything after it, is decoded by this thread
    // as ever, from the chunk's start.
    StreamResult decodeInParallel(FILE* in, int jobs) {
        struct Job {
            std::vector<uint8_t> bytes;
            size_t number, offset;
            bool whole = true;  // every record good and whole
            TextBuffer text;
            size_t records = 0, objects = 0;
        };
        constexpr size_t kRecords = 512;  // a chunk: some 7 MB of CSV
        const auto format = [this](Job* job) {
            TextView view = view_;
            view.records = 1;  // as if something came before: fixed when written first
            view.objects = 1;
            DecodedRecord record;
            DecodeError error;
            for (size_t at = 0; at < job->bytes.size(); at += FLP_BATCH_RECORD_SIZE) {
                if (!decodeRecord(job->bytes.data() + at, job->bytes.size() - at,
                                  job->number + at / FLP_BATCH_RECORD_SIZE, job->offset + at,
                                  options_.decode, &record, &error)) {
                    job->whole = false;
                    return;
                }
                appendRecord(&view, record, &job->text);
            }
            job->records = view.records - 1;
            job->objects = view.objects - 1;
        };
        std::deque<std::pair<std::unique_ptr<Job>, std::future<void>>> flight;
        size_t number = 0, offset = 0;
        bool eof = false;
        StreamResult result;
        while (true) {
            while (!eof && flight.size() < static_cast<size_t>(jobs)) {
                auto job = std::make_unique<Job>();
                job->bytes.resize(kRecords * FLP_BATCH_RECORD_SIZE);
                const size_t n = fread(job->bytes.data(), 1, job->bytes.size(), in);
                if (ferror(in)) {
                    result.readError = errno != 0 ? errno : EIO;
                    return result;
                }
                eof = n < job->bytes.size();
                job->bytes.resize(n);
                if (n % FLP_BATCH_RECORD_SIZE != 0) job->whole = false;  // a torn tail
                job->number = number, job->offset = offset;
                number += kRecords, offset += n;
                if (n == 0) break;
                Job* raw = job.get();
                std::future<void> done = job->whole ? std::async(std::launch::async, format, raw)
                                                    : std::async(std::launch::deferred, [] {});
                flight.emplace_back(std::move(job), std::move(done));
            }
            if (flight.empty()) return result;
            flight.front().second.get();
            Job& job = *flight.front().first;
            if (!job.whole) break;
            const char* text = job.text.data();
            size_t size = job.text.size();
            if (view_.records == 0 && size > 0 && text[0] == '\n')
                ++text, --size;  // the table's first
            if (view_.objects == 0 && size >= 3 && memcmp(text, ",\n ", 3) == 0) ++text, --size;
            out_.buffer.append(text == nullptr ? "" : text, size);
            view_.records += job.records;
            view_.objects += job.objects;
            if (!flush(&out_)) {
                result.stopped = true;
                return result;
            }
            flight.pop_front();
        }
        // From the first chunk that is not all good, as one thread does.
        const size_t from = flight.front().first->offset, first = flight.front().first->number;
        flight.clear();  // waits for what is still being formatted
        if (fseeko(in, static_cast<off_t>(from), SEEK_SET) != 0) {
            result.readError = errno;
            return result;
        }
        return decodeFileFrom(in, options_.decode, options_.lenient, this, first, from);
    }

    void badRecord(const DecodeError& e) override {
        flush(&out_);  // the good records first, then what went wrong
        fprintf(stderr, "flp-decode: %s: record %zu at byte %zu: %s%s\n", input_->name.c_str(),
                e.record, e.offset, e.message.c_str(), lenient_ ? " (skipped)" : "");
    }

    void skipped(const SkippedBytes& s) override {
        flush(&out_);
        if (s.toEnd) {
            fprintf(stderr,
                    "flp-decode: %s: %zu bytes from byte %zu skipped: no record after them\n",
                    input_->name.c_str(), s.bytes, s.offset);
        } else {
            fprintf(stderr,
                    "flp-decode: %s: %zu bytes from byte %zu skipped to the next record, at byte "
                    "%zu\n",
                    input_->name.c_str(), s.bytes, s.offset, s.offset + s.bytes);
        }
    }

    void setInput(const Input& input) {
        input_ = &input;
        if (options_.summary) {
            summaries_.emplace_back();
            summaries_.back().name = input.name;
        }
        view_.file = input.name.c_str();
        if (keepTrack_) startTrackInput(&track_, input.name);
    }

    bool end() {
        if (textOut_) endView(&view_, &out_.buffer);
        if (flush(&out_)) return true;
        reportWriteError(out_);
        return false;
    }

    bool writeFailed() const { return out_.error != 0; }
    const Output& output() const { return out_; }
    Track* track() { return &track_; }

private:
    TextView view_;
    bool textOut_;
    bool lenient_;
    bool keepTrack_;
    int64_t gapMillis() const {
        return options_.gapSeconds >= 0 ? static_cast<int64_t>(options_.gapSeconds * 1000) : 0;
    }

    Output out_;
    Track track_;
    const Input* input_ = nullptr;
    const Options& options_;
    DecodedRecord filtered_;
    size_t passed_ = 0;
    std::vector<Summary> summaries_;
    Summary all_;
    LogReconciliation logged_;
};

// The summary line of an export: what it holds and what was left out.
void reportExport(FILE* to, const Export& x, const Track& t, const ExportOptions& options,
                  const ExportReport& r) {
    std::string line = strprintf(
            "wrote %s: %zu fixes %s, %zu without HAS_LAT_LONG left out, %zu with unusable "
            "coordinates left out",
            x.path.c_str(), t.points.size(), x.what, t.withoutLatLong, t.unusable);
    if (r.segments > 1) {
        line += strprintf(", %zu segments (gaps over %.3g s)", r.segments,
                          static_cast<double>(options.gapMillis) / kMillisPerSecond);
    }
    if (r.leftOut() > 0) {
        line += strprintf(
                ", %zu values no reader can hold left out (altitude %zu, time %zu, speed %zu, "
                "course %zu, accuracy %zu)",
                r.leftOut(), r.altitudes, r.times, r.speeds, r.courses, r.accuracies);
    }
    if (r.notFinite > 0) line += strprintf(", %zu NaN or infinite values as null", r.notFinite);
    fprintf(to, "%s\n", line.c_str());
}

// True when -j's threads may format the view of |f|: a regular file (it may
// be read again from a chunk's start), a text view alone, no filter.
bool parallel(const Options& o, FILE* f) {
    struct stat st;
    return o.jobs > 1 && o.textOut() && o.exports.empty() && !o.filters.active() &&
           fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// Decodes every input into the view and the track, then writes the
// exports. Returns the exit status.
int run(const Options& o) {
    RecordWriter writer(o);
    if (!writer.readLogFile()) return 2;
    writer.begin();
    bool clean = true;
    for (const Input& in : o.inputs) {
        FILE* f = in.path == "-" ? stdin : fopen(in.path.c_str(), "rb");
        if (f == nullptr) {
            fprintf(stderr, "flp-decode: cannot read %s: %s\n", in.path.c_str(), strerror(errno));
            writer.end();
            return 2;
        }
        writer.setInput(in);
        const StreamResult result = parallel(o, f) ? writer.decodeInParallel(f, o.jobs)
                                                   : decodeFile(f, o.decode, o.lenient, &writer);
        if (f != stdin) fclose(f);
        if (result.readError != 0) {
            writer.end();
            fprintf(stderr, "flp-decode: cannot read %s: %s\n", in.name.c_str(),
                    strerror(result.readError));
            return 2;
        }
        if (writer.writeFailed()) {
            reportWriteError(writer.output());
            return 2;
        }
        clean = clean && result.clean;
        if (!result.clean && !o.lenient) break;  // strict: stop at the first bad record
    }
    writer.report();
    if (!writer.end()) return 2;
    if (o.filters.active() && writer.passed() == 0) {
        fprintf(stderr, "flp-decode: no record or fix matches the filters\n");
    }

    if (!o.exports.empty()) putInTimeOrder(writer.track());  // once, for every export
    const Track& t = *writer.track();
    ExportOptions options = o.exportOptions;
    options.gapMillis = o.gapSeconds >= 0 ? static_cast<int64_t>(o.gapSeconds * kMillisPerSecond)
                                          : defaultGapMillis(t.points);
    for (const Export& x : o.exports) {
        ExportReport report;
        if (!writeExport(x.path, [&](Output* out) { x.write(t, options, out, &report); })) {
            return 2;
        }
        reportExport(o.reportOut() || o.exportToStdout() ? stderr : stdout, x, t, options, report);
    }
    if (fflush(stdout) != 0) {
        fprintf(stderr, "flp-decode: cannot write standard output: %s\n", strerror(errno));
        return 2;
    }
    return clean || o.lenient ? 0 : 1;
}

// --schema: the view's column types, for the engines that read it.
int printSchema(const Options& o) {
    Output out;
    out.fd = STDOUT_FILENO;
    out.name = "standard output";
    if (o.schema == "duckdb") {
        appendDuckDbColumns(&out.buffer, o.view.format, o.view.fileColumn);
    } else {
        appendJsonSchema(&out.buffer, o.view.fileColumn);
    }
    if (flush(&out)) return 0;
    reportWriteError(out);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit is a write error like any other, said and exit 2,
    // not a silent death with a temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
    ParsedOptions parsed = parseOptions(argc, argv);
    Options& o = parsed.options;
    if (!parsed.error.empty()) {
        fprintf(stderr, "flp-decode: %s\n%s", parsed.error.c_str(), kUsage);
        return 2;
    }
    if (o.help) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (!o.schema.empty()) return printSchema(o);
    if (o.inputs.empty()) {
        if (isatty(STDIN_FILENO)) {
            fputs(kUsage, stderr);
            return 2;
        }
        o.inputs.push_back(Input{"-", "<stdin>"});
    }
    if (!refuseUnsafeOutputs(o)) return 2;
    return run(o);
}
