/*
 * Takes decoded records one at a time and turns them into view text, summary figures, a track,
 * records kept beside a log, or time intervals. A summary gathers records in a part and merges it
 * into the current input's figures and the overall ones, so startInput must come before the first
 * merge.
 */
#include "pipeline/sinks.h"

void ViewSink::startInput(const std::string& name) {
    file_ = name;
    // Set again for each input, since assigning to file_ can move its characters.
    view_.file = file_.c_str();
}

bool ViewSink::take(const DecodedRecord& record) {
    appendRecord(&view_, record, &out_->buffer);
    return flushIfFull(out_);
}

void SummarySink::startInput(const std::string& name) {
    // The pending records belong to the previous input, so they are merged before a new back()
    // exists.
    takePending();
    if (!inputs_.empty()) settleSummary(&inputs_.back());  // its figures are known now
    inputs_.emplace_back();
    inputs_.back().name = name;
}

bool SummarySink::take(const DecodedRecord& record) {
    addToSummary(&part_, record);
    // 1300 records make two merges of 512; the last 276 wait for finish(), takePart() or the next
    // input.
    if (++partRecords_ >= kPartRecords) takePending();
    return true;
}

void SummarySink::takePending() {
    // Also keeps back() from being called before the first input, when nothing is pending.
    if (partRecords_ == 0) return;
    mergeSummary(&inputs_.back(), part_);
    mergeSummary(&all_, part_);
    part_ = Summary();
    part_.partial = true;
    partRecords_ = 0;
}

void SummarySink::duplicatesDropped(size_t n) {
    inputs_.back().duplicatesDropped += n;
    all_.duplicatesDropped += n;
}

void SummarySink::takePart(const Summary& part) {
    takePending();
    mergeSummary(&inputs_.back(), part);
    mergeSummary(&all_, part);
}

int SummarySink::error() const {
    std::vector<const Summary*> all = {&all_};
    for (const Summary& s : inputs_) all.push_back(&s);
    for (const Summary* s : all) {
        for (const Distribution* d : {&s->intervals, &s->speeds, &s->impliedSpeeds, &s->accuracies,
                                      &s->verticalAccuracies}) {
            if (d->error() != 0) return d->error();
        }
    }
    return 0;
}

void SummarySink::report(TextBuffer* out, bool json, int64_t gapMillis, bool dedupe) const {
    if (json) out->append("{\"inputs\": [");
    for (size_t i = 0; i < inputs_.size(); ++i) {
        if (json) {
            if (i > 0) out->append(", ");
            appendSummaryJson(out, inputs_[i], gapMillis, dedupe);
        } else {
            appendSummaryText(out, inputs_[i], gapMillis, dedupe);
        }
    }
    if (json) {
        out->append("], \"all\": ");
        appendSummaryJson(out, all_, gapMillis, dedupe);
        out->append("}\n");
    } else if (inputs_.size() > 1) {
        appendSummaryText(out, all_, gapMillis, dedupe);
    }
}

bool TrackSink::take(const DecodedRecord& record) {
    addToTrack(&track_, record);
    return true;
}

bool LogSink::takeWhole(const DecodedRecord& record, bool passed) {
    logged_.records.push_back(record);
    logged_.selected.push_back(passed);
    // The three vectors stay parallel, one element per record. The first startInput wraps input_
    // from its maximum to 0, the number also used when none was called.
    logged_.inputs.push_back(input_ == static_cast<uint32_t>(-1) ? 0 : input_);
    return true;
}

std::string LogSink::readLogFile(const std::string& path) {
    logged_.log = readLog(path);
    return logged_.log.error;
}

bool IntervalSink::take(const DecodedRecord& record) {
    uint32_t order[FLP_BATCH_MAX_ENTRIES];
    uint32_t n = 0;
    for (uint32_t i = 0; i < record.count; ++i) {
        if (!isAbsentEntry(record.entries[i])) order[n++] = i;
    }
    fixesInTimeOrder(record, order, n);
    for (uint32_t k = 0; k < n; ++k) {
        const int64_t t = static_cast<int64_t>(record.entries[order[k]].timestamp);
        // previous_ carries over between records and moves even when nothing is added: times 1, 4,
        // 4, then 2, 5 in the next record, add 3 and 3.
        if (havePrevious_ && millisBetween(previous_, t) > 0) {
            intervals_.add(millisBetween(previous_, t));
        }
        previous_ = t;
        havePrevious_ = true;
    }
    return true;
}
