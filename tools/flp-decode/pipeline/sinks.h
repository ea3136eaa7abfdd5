/*
 * What the records that pass the filters are handed to, each sink one
 * job: the text view, the summary, the track for the exports, the records
 * kept for the log comparison, and the intervals the default gap is
 * taken from. A run (pipeline/run.cpp) makes the sinks its options ask
 * for; the record pipeline (record_pipeline.h) feeds them.
 */
#ifndef FLP_SINKS_H
#define FLP_SINKS_H

#include <string>
#include <vector>

#include "decode/record_decoder.h"
#include "decode/record_track.h"
#include "model/track.h"
#include "reports/log_reconcile.h"
#include "reports/summary.h"
#include "views/text_output.h"
#include "views/text_views.h"

class Sink {
public:
    virtual ~Sink() = default;
    // From now on, records come from the input named |name|.
    virtual void startInput(const std::string& /* name */) {}
    // False stops the run: the sink could not write.
    virtual bool take(const DecodedRecord& record) = 0;
    // --dedupe dropped |n| fixes of the record about to be taken.
    virtual void duplicatesDropped(size_t /* n */) {}
    // A sink that takes every record whole, before the filters, told
    // whether anything of it passed them (take() is then not called).
    virtual bool wholeRecords() const { return false; }
    virtual bool takeWhole(const DecodedRecord& /* record */, bool /* passed */) { return true; }
};

// The text view, written to an Output in flushed pieces.
class ViewSink : public Sink {
public:
    ViewSink(const TextView& view, Output* out) : view_(view), out_(out) {}
    void open() { beginView(&view_, &out_->buffer); }
    void startInput(const std::string& name) override;
    bool take(const DecodedRecord& record) override;
    void close() { endView(&view_, &out_->buffer); }
    TextView* view() { return &view_; }

private:
    TextView view_;
    std::string file_;  // the input's name, which view_.file points into
    Output* out_;
};

// --summary: one summary per input and one over all of them. The records
// are summarised in parts of kPartRecords, each merged into both, as the
// -j jobs' parts are: one way to the figures, and one pass over each fix.
class SummarySink : public Sink {
public:
    SummarySink() {
        all_.name = "all inputs";
        part_.partial = true;
    }
    void startInput(const std::string& name) override;
    bool take(const DecodedRecord& record) override;
    void duplicatesDropped(size_t n) override;
    // A -j job's summary of the records that come next (made with
    // |partial| set), taken as if its records had been.
    void takePart(const Summary& part);
    // Every record taken: before the report and the intervals.
    void finish() { takePending(); }
    // The summaries as text, or as one JSON object; |gapMillis| 0: no gaps.
    void report(TextBuffer* out, bool json, int64_t gapMillis, bool dedupe) const;
    // The intervals over all inputs, which the default gap is taken from.
    const Distribution& intervals() const { return all_.intervals; }
    // The summary of every input together.
    const Summary& all() const { return all_; }
    // Each input's summary, in the order they came.
    const std::vector<Summary>& inputs() const { return inputs_; }
    // errno of a spill of the values that failed, or 0.
    int error() const;

    static constexpr size_t kPartRecords = 512;

private:
    void takePending();

    std::vector<Summary> inputs_;
    Summary all_;
    Summary part_;  // the records taken since the last merge
    size_t partRecords_ = 0;
};

// The track the exports write.
class TrackSink : public Sink {
public:
    void startInput(const std::string& name) override { startTrackInput(&track_, name); }
    bool take(const DecodedRecord& record) override;
    Track* track() { return &track_; }

private:
    Track track_;
};

// --log: the records kept beside the log lines.
// The records the filters select are compared whole; the others are set
// beside their log lines too, so that their batches are not taken for
// batches without a record, but say nothing.
class LogSink : public Sink {
public:
    void startInput(const std::string& /* name */) override { ++input_; }
    bool take(const DecodedRecord& record) override { return takeWhole(record, true); }
    bool wholeRecords() const override { return true; }
    bool takeWhole(const DecodedRecord& record, bool passed) override;
    // Reads the log; its error, or "".
    std::string readLogFile(const std::string& path);
    void report(TextBuffer* out, bool json) { appendReconciliation(out, &logged_, json); }
    // For the exports that need the log's findings: the first |most| of them
    // and the totals.
    // |listed|, |total|: the same as values too (appendListedFindings).
    // How many findings there are in all.
    size_t reportListed(TextBuffer* out, size_t most,
                        std::vector<ListedLogFinding>* listed = nullptr,
                        std::string* total = nullptr) {
        return appendListedFindings(out, &logged_, most, listed, total);
    }

private:
    LogReconciliation logged_;
    uint32_t input_ = static_cast<uint32_t>(-1);  // the input of the records that come
};

// The intervals between consecutive fixes, in each record's time order:
// what the default gap is 3 median intervals of.
class IntervalSink : public Sink {
public:
    bool take(const DecodedRecord& record) override;
    const Distribution& intervals() const { return intervals_; }

private:
    Distribution intervals_;
    bool havePrevious_ = false;
    int64_t previous_ = 0;
};

#endif  // FLP_SINKS_H
