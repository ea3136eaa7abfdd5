// Runs every decoding path and output format over |bytes|: the command
// line's own run() on them as a file, with views, -j, filters, the summary
// and every export (exerciseRun); and piece by piece: the chunked file reader (with chunks small
// enough that records straddle them), lenient and strict, every text view from its beginning to its
// end with a file name made of the input's own bytes, the time sort, and every export. What the
// fuzzer drives and what the kept crashers are replayed through.
#ifndef FLP_EXERCISE_DECODER_H
#define FLP_EXERCISE_DECODER_H

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/parse_options.h"
#include "decode/record_decoder.h"
#include "decode/record_track.h"
#include "doors/file_kinds.h"
#include "exports/exports.h"
#include "pipeline/filters.h"
#include "pipeline/gap.h"
#include "pipeline/run.h"
#include "reports/summary.h"
#include "string_forms.h"
#include "views/text_views.h"

class ExerciseSink : public RecordSink {
public:
    bool record(const DecodedRecord& r) override {
        for (TextView& v : views) appendRecord(&v, r, &out);
        addToTrack(&track, r);
        addToSummary(&summary, r);
        DecodedRecord filtered;
        if (applyFilters(filters, r, &filtered)) appendRecord(&views[0], filtered, &out);
        out.clear();
        return true;
    }
    void badRecord(const DecodeError&) override {}

    TextView views[5];
    TextBuffer out;
    Track track;
    Summary summary;
    Filters filters;
};

// run() as the command line calls it, on |bytes| as an input file, with
// what it writes to standard output and error thrown away and its exports
// written into a folder of the process's own.
inline void exerciseRun(const uint8_t* bytes, size_t size) {
    static const std::string dir = [] {
        char d[] = "/tmp/flp-decode-fuzz-XXXXXX";
        return std::string(mkdtemp(d) != nullptr ? d : "/tmp");
    }();
    const int in = memfd_create("records", 0);
    if (in < 0) return;
    if (write(in, bytes, size) != static_cast<ssize_t>(size)) {
        close(in);
        return;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(in);
    const std::vector<std::vector<std::string>> runs = {
            {"--table", "--wide", "-j", "2", "--lenient", path},
            {"--json", "--summary", path, path},
            {"--jsonl", "--records", "1-3", "--has", "SPEED", "-j", "3", path},
            {"--csv", "-j", "3", "--since", "2025-01-01", path},
            {"--svg", dir + "/x.svg", "--gpx", dir + "/x.gpx", "--kml", dir + "/x.kml", "--geojson",
             dir + "/x.geojson", "--lenient", path},
            {"--gpx-version", "1.0", "--gpx", dir + "/y.gpx", "--gap", "0", "--raw", path},
    };
    fflush(stdout);
    fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO), savedErr = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    for (const std::vector<std::string>& args : runs) {
        std::vector<const char*> argv{"flp-decode"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        const ParsedOptions parsed = parseOptions(static_cast<int>(argv.size()), argv.data());
        if (parsed.error.empty()) run(parsed.options);
    }
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    close(nowhere);
    close(in);
}

inline void exerciseDecoder(const uint8_t* bytes, size_t size) {
    exerciseRun(bytes, size);

    // The first bytes of a file an export might replace.
    const std::string head(reinterpret_cast<const char*>(bytes), size);
    isXmlDocumentOf(head, "svg");
    isGeoJsonObject(head);

    // The first byte sets the reader's chunk (1 to about 9.4 KB, so that a
    // few records cross every boundary); the next 16 name the "file".
    const size_t chunk = size > 0 ? 1 + size_t{bytes[0]} * 37 : kChunkBytes;
    const std::string name(reinterpret_cast<const char*>(bytes), size < 17 ? size : 17);
    const std::string file = name.empty() ? std::string() : name.substr(1).c_str();
    for (bool checkHeader : {true, false}) {
        for (bool lenient : {true, false}) {
            DecodeOptions options;
            options.checkHeader = checkHeader;
            ExerciseSink sink;
            sink.filters.since = true;  // a window and a flag the input's bytes choose
            sink.filters.sinceMillis = size > 20 ? static_cast<int64_t>(bytes[20]) << 36 : 0;
            sink.filters.has = size > 21 ? bytes[21] & FLP_BATCH_FLAGS_DEFINED : 0;
            sink.views[1].wide = true;
            sink.views[2].format = TextFormat::Json;
            sink.views[3].format = TextFormat::JsonLines;
            sink.views[4].format = TextFormat::Csv;
            for (TextView& v : sink.views) {
                v.fileColumn = true;
                v.file = file.c_str();
                beginView(&v, &sink.out);
            }
            startTrackInput(&sink.track, file);
            FILE* f = size > 0 ? fmemopen(const_cast<uint8_t*>(bytes), size, "rb") : nullptr;
            if (f != nullptr) {
                decodeFile(f, options, lenient, &sink, chunk);
                fclose(f);
            } else {
                decodeBuffer(bytes, size, options, lenient, &sink);
            }
            for (TextView& v : sink.views) endView(&v, &sink.out);
            appendSummaryText(&sink.out, sink.summary, runGapMillis(-1, sink.summary.intervals));
            appendSummaryJson(&sink.out, sink.summary, 0);  // no gap
            renderGpx(sink.track);  // before the sort: an export sorts its own copy
            putInTimeOrder(&sink.track);
            renderSvg(sink.track);
            renderGpx(sink.track);
            renderKml(sink.track);
            renderGeoJson(sink.track);
            renderHtml(sink.track);
        }
    }
}

#endif  // FLP_EXERCISE_DECODER_H
