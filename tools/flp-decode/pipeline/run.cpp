#include "pipeline/run.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "doors/words_stream.h"
#include "model/temporary_folder.h"
#include "pipeline/gap.h"
#include "pipeline/parallel_view.h"
#include "pipeline/record_pipeline.h"
#include "pipeline/run_doors.h"
#include "pipeline/sinks.h"

namespace {

// What the exports asked for need beside the track, as their registry rows
// say (ExportNeeds): the run provides it, whichever export asked.
unsigned exportNeeds(const Options& o) {
    unsigned needs = kNeedsTrackOnly;
    for (const ExportRequest& x : o.exports) needs |= x.kind->needs;
    return needs;
}

// The sinks one run's options ask for, and where they write.
struct RunSinks {
    explicit RunSinks(const Options& o) : view(o.view, &out), needs(exportNeeds(o)) {
        out.fd = STDOUT_FILENO;
        out.name = "standard output";
        if (o.summary || (needs & kNeedsSummary) != 0) summary = std::make_unique<SummarySink>();
        if (!o.logPath.empty()) log = std::make_unique<LogSink>();
        if (!o.exports.empty()) track = std::make_unique<TrackSink>();
        if (o.gapMillis < 0 && !summary && track) intervals = std::make_unique<IntervalSink>();
    }
    void addTo(const Options& o, RecordPipeline* pipeline) {
        if (o.textOut()) pipeline->add(&view);
        for (Sink* s :
             std::initializer_list<Sink*>{summary.get(), log.get(), track.get(), intervals.get()}) {
            if (s != nullptr) pipeline->add(s);
        }
    }
    int64_t gapMillis(const Options& o) const {
        if (summary) return runGapMillis(o.gapMillis, summary->intervals());
        if (intervals) return runGapMillis(o.gapMillis, intervals->intervals());
        return runGapMillis(o.gapMillis, Distribution());
    }

    Output out;
    ViewSink view;
    std::unique_ptr<SummarySink> summary;
    std::unique_ptr<LogSink> log;
    std::unique_ptr<TrackSink> track;
    std::unique_ptr<IntervalSink> intervals;
    unsigned needs;           // the exports', ExportNeeds
    ReportFindings findings;  // what they need, once every input is read
};

// True when -j's threads may read |f|: a regular file (read again from a
// chunk's start), for a text view or the summary alone, without --dedupe
// (which looks back across chunks).
bool parallel(const Options& o, FILE* f) {
    struct stat st;
    return o.jobs > 1 && (o.textOut() || o.summary) && o.exports.empty() && !o.filters.dedupe &&
           fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// The view's end, written out: what the inputs read so far gave.
void finishView(const Options& o, RunSinks* sinks) {
    if (o.textOut()) sinks->view.close();
    flush(&sinks->out);
}

// Decodes one input through |pipeline|; 2 on a read or write error (said,
// after the view so far), else 0, and |clean| false after a bad record.
int decodeInput(const Options& o, const Input& in, RunSinks* sinks, RecordPipeline* pipeline,
                bool* clean) {
    FILE* f = in.path == "-" ? stdin : fopen(in.path.c_str(), "rb");
    if (f == nullptr) {
        const int error = errno;
        finishView(o, sinks);
        sayOn(STDERR_FILENO,
              strprintf("flp-decode: cannot read %s: %s", in.path.c_str(), strerror(error)));
        return 2;
    }
    pipeline->startInput(in.name);
    ParallelReading how{o.jobs, o.decode, o.filters, o.lenient};
    how.summary = sinks->summary.get();
    const StreamResult result =
            parallel(o, f) ? decodeInParallel(f, how, &sinks->view, pipeline, &sinks->out)
                           : decodeFile(f, o.decode, o.lenient, pipeline);
    if (f != stdin) fclose(f);
    if (result.readError != 0) {
        finishView(o, sinks);
        sayOn(STDERR_FILENO, strprintf("flp-decode: cannot read %s: %s", in.name.c_str(),
                                       strerror(result.readError)));
        return 2;
    }
    if (sinks->out.error != 0) {
        reportWriteError(sinks->out);
        return 2;
    }
    *clean = *clean && result.clean;
    return 0;
}

// The text summary's lines for the page without its script, a part per
// input (and "all inputs" where there are several), and each input's
// anomalies.
void provideSummaryLines(const Options& o, const SummarySink& summary, int64_t gapMillis,
                         ReportFindings* f) {
    const std::vector<Summary>& inputs = summary.inputs();
    const auto part = [&](const Summary& s) {
        ReportFindings::SummaryPart p{s.name, {}};
        for (SummaryLine& l : summaryLines(s, gapMillis, o.filters.dedupe, true)) {
            p.rows.push_back({std::move(l.name), std::move(l.separator), std::move(l.value),
                              l.depth, std::move(l.readable)});
        }
        f->summaryParts.push_back(std::move(p));
    };
    for (const Summary& s : inputs) part(s);
    if (inputs.size() > 1) part(summary.all());
    for (uint32_t i = 0; i < inputs.size(); ++i) {
        f->inputNames.push_back(inputs[i].name);
        for (const Anomaly& a : inputs[i].anomalies) {
            f->anomalies.push_back({i, a.kind, a.record, a.index, a.time});
        }
        f->anomaliesTotal += inputs[i].anomalyCount;
    }
}

// What the exports need beside the track (sinks->needs): the summary and
// the log's findings as their JSON reports have them, and the fixes they
// name: the summary's first kMaxKeep, then those of the listed log
// findings (at most kMaxLogListed).
void provideFindings(const Options& o, RunSinks* sinks) {
    ReportFindings* f = &sinks->findings;
    TextBuffer json;
    if ((sinks->needs & kNeedsSummary) != 0) {
        sinks->summary->report(&json, true, sinks->gapMillis(o), o.filters.dedupe);
        f->summaryJson = json.str();
        provideSummaryLines(o, *sinks->summary, sinks->gapMillis(o), f);
        const std::vector<Summary>& inputs = sinks->summary->inputs();
        for (uint32_t i = 0; i < inputs.size(); ++i) {
            for (const Anomaly& a : inputs[i].anomalies) f->keep.push_back({i, a.record, a.index});
            for (const Gap& g : inputs[i].longestGaps) f->keep.push_back({i, g.record, g.index});
        }
        if (f->keep.size() > ReportFindings::kMaxKeep) f->keep.resize(ReportFindings::kMaxKeep);
    }
    if ((sinks->needs & kNeedsLogFindings) != 0 && sinks->log) {
        json.clear();
        std::vector<ListedLogFinding> listed;
        f->logFindingsTotal = sinks->log->reportListed(&json, ReportFindings::kMaxLogListed,
                                                       &listed, &f->logTotal);
        f->logJson = json.str();
        f->logged = true;
        for (const ListedLogFinding& l : listed) {
            f->logFindings.push_back({l.kind, l.message, l.input, l.record, l.index,
                                      l.line == 0 ? -1 : static_cast<int64_t>(l.line)});
            // A finding about one fix of a record names it (not one about a
            // whole record, or about none).
            if (l.input >= 0 && l.record >= 0 && l.index >= 0) {
                f->keep.push_back({static_cast<uint32_t>(l.input), static_cast<size_t>(l.record),
                                   static_cast<uint32_t>(l.index)});
            }
        }
    }
}

// Every input, then the view's end and the reports. 2 on an error, said.
int decodeInputs(const Options& o, RunSinks* sinks, bool* clean) {
    RecordPipeline pipeline(o.filters, o.lenient, &sinks->out);
    sinks->addTo(o, &pipeline);
    if (sinks->log) {
        const std::string error = sinks->log->readLogFile(o.logPath);
        if (!error.empty()) {
            sayOn(STDERR_FILENO,
                  strprintf("flp-decode: cannot read %s: %s", o.logPath.c_str(), error.c_str()));
            return 2;
        }
    }
    if (o.textOut()) sinks->view.open();
    for (const Input& in : o.inputs) {
        if (decodeInput(o, in, sinks, &pipeline, clean) != 0) return 2;
        if (!*clean && !o.lenient) break;  // strict: stop at the first bad record
    }
    if (sinks->summary) sinks->summary->finish();  // before the gap is taken from it
    if (sinks->summary && sinks->summary->error() != 0) {
        sayOn(STDERR_FILENO,
              strprintf(
                      "flp-decode: cannot keep the summary's values in a temporary file in %s: %s",
                      temporaryFolder().c_str(), strerror(sinks->summary->error())));
        return 2;
    }
    if (sinks->needs != kNeedsTrackOnly) provideFindings(o, sinks);
    if (o.summary) {
        sinks->summary->report(&sinks->out.buffer, o.jsonReport(), sinks->gapMillis(o),
                               o.filters.dedupe);
    }
    if (sinks->log) sinks->log->report(&sinks->out.buffer, o.jsonReport());
    if (o.textOut()) sinks->view.close();
    if (!flush(&sinks->out)) {
        reportWriteError(sinks->out);
        return 2;
    }
    if (o.filters.dedupe) {
        sayOn(STDERR_FILENO, strprintf("flp-decode: --dedupe: %zu duplicate fixes dropped",
                                       pipeline.duplicatesDropped()));
    }
    // Only once every record was read: a strict stop leaves records unread.
    if (o.filters.active() && pipeline.passed() == 0 && (*clean || o.lenient)) {
        sayOn(STDERR_FILENO, "flp-decode: no record or fix matches the filters");
    }
    return 0;
}

// Each export, from the track in time order. 2 on an error, said.
int writeExports(const Options& o, RunSinks* sinks) {
    if (!sinks->track) return 0;
    putInTimeOrder(sinks->track->track());  // once, for every export
    const Track& t = *sinks->track->track();
    ExportOptions options = o.exportSettings;
    options.gapMillis = sinks->gapMillis(o);
    options.givenGapMillis = o.gapMillis;
    options.findings = &sinks->findings;
    for (const ExportRequest& x : o.exports) {
        ExportReport report;
        if (!writeExport(x.path, [&](Output* out) { x.kind->write(t, options, out, &report); })) {
            return 2;
        }
        reportExport(o.reportOut() || o.exportToStdout() ? stderr : stdout, *x.kind, x.path, t,
                     options, report);
    }
    return 0;
}

}  // namespace

int run(const Options& o) {
    if (!doorsHold(o)) return 2;
    RunSinks sinks(o);
    bool clean = true;
    if (decodeInputs(o, &sinks, &clean) != 0 || writeExports(o, &sinks) != 0) return 2;
    if (fflush(stdout) != 0) {
        sayOn(STDERR_FILENO,
              strprintf("flp-decode: cannot write standard output: %s", strerror(errno)));
        return 2;
    }
    return clean || o.lenient ? 0 : 1;
}

int printText(const std::string& text) {
    Output out;
    out.fd = STDOUT_FILENO;
    out.name = "standard output";
    out.buffer.append(text);
    if (flush(&out)) return 0;
    reportWriteError(out);
    return 2;
}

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
