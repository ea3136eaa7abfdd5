// flp-decode: reads committed FLP batch records and shows them as a table,
// JSON, JSON Lines or CSV, draws the track as SVG and writes it as GPX, KML
// or GeoJSON for mapping tools.
//
// Input is read and output written in chunks, so memory stays flat whatever
// the input's size (the track exports keep the track's points). It never
// writes over what it reads, never replaces a file that is not already of
// the kind it writes unless told to, and never drops an error: a failed
// write is exit status 2.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "flp_decode.h"
#include "flp_format.h"
#include "flp_track.h"

namespace {

const char kUsage[] =
        "usage: flp-decode [--table [--wide] | --json | --jsonl | --csv]\n"
        "                  [--svg FILE] [--gpx FILE] [--kml FILE] [--geojson FILE]\n"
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
        "              the track of fixes with HAS_LAT_LONG, in time order, as GPX 1.1,\n"
        "              KML 2.2 or GeoJSON (a LineString and a Point per fix)\n"
        "              (with only exports asked for, only their summaries are printed)\n"
        "  --lenient   report bad records on stderr, skip them and go on\n"
        "  --raw       do not check the service header (length, log code)\n"
        "  --force     replace an existing FILE even if it is not of the kind written\n"
        "\n"
        "Exit status: 0 when every record decoded (or --lenient), 1 on a bad record\n"
        "(every good record before it is still written), 2 on a usage, input or\n"
        "output error.\n";

// Output flushed in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 20;

[[noreturn]] void usageError(const std::string& message) {
    fprintf(stderr, "flp-decode: %s\n%s", message.c_str(), kUsage);
    exit(2);
}

// --- writing ---

struct Output {
    int fd;
    std::string name;  // for messages
    TextBuffer buffer;
    int error = 0;  // errno of the first failed write
};

bool writeAll(int fd, const char* data, size_t size, int* error) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool flush(Output* out) {
    if (out->error == 0 && !out->buffer.empty()) {
        writeAll(out->fd, out->buffer.data(), out->buffer.size(), &out->error);
    }
    out->buffer.clear();
    return out->error == 0;
}

void reportWriteError(const Output& out) {
    fprintf(stderr, "flp-decode: cannot write %s: %s\n", out.name.c_str(), strerror(out.error));
}

// --- what is read and what is written ---

struct Input {
    std::string path;  // "-" for standard input
    std::string name;  // for messages and the file column
};

struct FileId {
    dev_t dev;
    ino_t ino;
};

FileId fileIdOf(const struct stat& st) {
    return FileId{st.st_dev, st.st_ino};
}

bool sameFile(const FileId& a, const FileId& b) {
    return a.dev == b.dev && a.ino == b.ino;
}

// A file an export writes: what it is, and how to tell a file of its kind.
struct Export {
    const char* option;
    const char* kind;  // for messages: "an SVG file"
    std::string path;
    bool (*isOwnKind)(const std::string& head);  // the file's first bytes
    std::string (*render)(const Track& track);
    const char* what;  // "plotted" or "in time order"
};

bool looksLikeSvg(const std::string& head) {
    return head.find("<svg") != std::string::npos;
}
bool looksLikeGpx(const std::string& head) {
    return head.find("<gpx") != std::string::npos;
}
bool looksLikeKml(const std::string& head) {
    return head.find("<kml") != std::string::npos;
}
bool looksLikeGeoJson(const std::string& head) {
    const size_t start = head.find_first_not_of(" \t\r\n");
    return start != std::string::npos && head[start] == '{' &&
           head.find("\"FeatureCollection\"") != std::string::npos;
}

// The exports there are; an Export is one of these with its file.
const Export kExportKinds[] = {
        {"--svg", "an SVG file", "", looksLikeSvg, renderSvg, "plotted"},
        {"--gpx", "a GPX file", "", looksLikeGpx, renderGpx, "in time order"},
        {"--kml", "a KML file", "", looksLikeKml, renderKml, "in time order"},
        {"--geojson", "a GeoJSON file", "", looksLikeGeoJson, renderGeoJson, "in time order"},
};

const Export* exportKind(const std::string& option) {
    for (const Export& kind : kExportKinds) {
        if (option == kind.option) return &kind;
    }
    return nullptr;
}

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

// Writes |text| to |path| through a temporary file beside it, renamed into
// place once whole: a failed export leaves what was there before.
bool writeExport(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp.XXXXXX";
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        fprintf(stderr, "flp-decode: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    int error = 0;
    writeAll(fd, text.data(), text.size(), &error);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(tmp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(tmp.c_str());
        fprintf(stderr, "flp-decode: cannot write %s: %s\n", path.c_str(), strerror(error));
        return false;
    }
    return true;
}

// --- the run ---

class Run : public RecordSink {
public:
    Run(TextView view, bool textOut, bool lenient, bool track)
        : view_(view), textOut_(textOut), lenient_(lenient), keepTrack_(track) {
        out_.fd = STDOUT_FILENO;
        out_.name = "standard output";
    }

    void begin() {
        if (textOut_) beginView(&view_, &out_.buffer);
    }

    bool record(const DecodedRecord& record) override {
        if (keepTrack_) addToTrack(&track_, record);
        if (!textOut_) return true;
        appendRecord(&view_, record, &out_.buffer);
        return out_.buffer.size() < kFlushBytes || flush(&out_);
    }

    void badRecord(const DecodeError& e) override {
        flush(&out_);  // the good records first, then what went wrong
        fprintf(stderr, "flp-decode: %s: record %zu at byte %zu: %s%s\n", input_->name.c_str(),
                e.record, e.offset, e.message.c_str(), lenient_ ? " (skipped)" : "");
    }

    void setInput(const Input& input) {
        input_ = &input;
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
    Output out_;
    Track track_;
    const Input* input_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const char* formatOption = nullptr;
    TextView view;
    bool lenient = false, force = false, optionsDone = false;
    DecodeOptions options;
    std::vector<Input> inputs;
    std::vector<Export> exports;

    // The value of an option that names a file.
    const auto fileArgument = [&](int* i, const char* option) -> std::string {
        if (*i + 1 >= argc || argv[*i + 1][0] == '\0' ||
            (argv[*i + 1][0] == '-' && argv[*i + 1][1] != '\0')) {
            usageError(std::string("option ") + option + " requires FILE");
        }
        return argv[++*i];
    };
    const auto chooseFormat = [&](const char* option, TextFormat format) {
        if (formatOption != nullptr && strcmp(formatOption, option) != 0) {
            usageError(std::string(formatOption) + " and " + option + ": choose one output format");
        }
        formatOption = option;
        view.format = format;
    };

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
            if (a == "-") {
                for (const Input& in : inputs) {
                    if (in.path == "-") usageError("standard input named twice");
                }
            }
            inputs.push_back(Input{a, a == "-" ? "<stdin>" : a});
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
            view.wide = true;
        } else if (a == "--lenient") {
            lenient = true;
        } else if (a == "--raw") {
            options.checkHeader = false;
        } else if (a == "--force") {
            force = true;
        } else if (const Export* kind = exportKind(a)) {
            exports.push_back(*kind);
            exports.back().path = fileArgument(&i, kind->option);
        } else if (a == "-h" || a == "--help") {
            fputs(kUsage, stdout);
            return 0;
        } else {
            usageError("unknown option '" + a + "'");
        }
    }
    if (view.wide && view.format != TextFormat::Table) usageError("--wide goes with the table");
    if (inputs.empty()) {
        if (isatty(STDIN_FILENO)) {
            fputs(kUsage, stderr);
            return 2;
        }
        inputs.push_back(Input{"-", "<stdin>"});
    }
    view.fileColumn = inputs.size() > 1;
    const bool textOut = formatOption != nullptr || exports.empty();

    // Nothing is written over an input: not an export, not standard output.
    std::vector<FileId> inputIds;
    for (const Input& in : inputs) {
        struct stat st;
        const int r = in.path == "-" ? fstat(STDIN_FILENO, &st) : stat(in.path.c_str(), &st);
        if (r == 0 && S_ISREG(st.st_mode)) inputIds.push_back(fileIdOf(st));
    }
    struct stat outSt;
    if (fstat(STDOUT_FILENO, &outSt) == 0 && S_ISREG(outSt.st_mode)) {
        for (const FileId& in : inputIds) {
            if (sameFile(fileIdOf(outSt), in)) {
                fprintf(stderr, "flp-decode: standard output is an input file; nothing written\n");
                return 2;
            }
        }
    }
    for (size_t e = 0; e < exports.size(); ++e) {
        const Export& x = exports[e];
        for (size_t f = 0; f < e; ++f) {
            if (exports[f].path == x.path) {
                usageError(std::string(exports[f].option) + " and " + x.option +
                           " name the same file " + x.path);
            }
        }
        struct stat st;
        if (stat(x.path.c_str(), &st) != 0) continue;  // a new file
        for (const FileId& in : inputIds) {
            if (sameFile(fileIdOf(st), in)) {
                fprintf(stderr, "flp-decode: %s %s: that is an input file; nothing written\n",
                        x.option, x.path.c_str());
                return 2;
            }
        }
        if (!S_ISREG(st.st_mode)) {
            fprintf(stderr, "flp-decode: %s %s: not a regular file; nothing written\n", x.option,
                    x.path.c_str());
            return 2;
        }
        if (!force && !replaceable(x, x.path)) {
            fprintf(stderr,
                    "flp-decode: %s %s: the file exists and is not %s; not replacing it "
                    "(--force replaces it)\n",
                    x.option, x.path.c_str(), x.kind);
            return 2;
        }
    }

    Run run(view, textOut, lenient, !exports.empty());
    run.begin();
    bool clean = true;
    for (const Input& in : inputs) {
        FILE* f = in.path == "-" ? stdin : fopen(in.path.c_str(), "rb");
        if (f == nullptr) {
            fprintf(stderr, "flp-decode: cannot read %s: %s\n", in.path.c_str(), strerror(errno));
            run.end();
            return 2;
        }
        run.setInput(in);
        const StreamResult result = decodeFile(f, options, lenient, &run);
        if (f != stdin) fclose(f);
        if (result.readError != 0) {
            run.end();
            fprintf(stderr, "flp-decode: cannot read %s: %s\n", in.name.c_str(),
                    strerror(result.readError));
            return 2;
        }
        if (run.writeFailed()) {
            reportWriteError(run.output());
            return 2;
        }
        clean = clean && result.clean;
        if (!result.clean && !lenient) break;  // strict: stop at the first bad record
    }
    if (!run.end()) return 2;

    if (!exports.empty()) putInTimeOrder(run.track());  // once, for every export
    for (const Export& x : exports) {
        const Track& t = *run.track();
        if (!writeExport(x.path, x.render(t))) return 2;
        fprintf(textOut ? stderr : stdout,
                "wrote %s: %zu fixes %s, %zu without HAS_LAT_LONG left out, %zu with unusable "
                "coordinates left out\n",
                x.path.c_str(), t.points.size(), x.what, t.withoutLatLong, t.unusable);
    }
    if (fflush(stdout) != 0) {
        fprintf(stderr, "flp-decode: cannot write standard output: %s\n", strerror(errno));
        return 2;
    }
    return clean || lenient ? 0 : 1;
}
