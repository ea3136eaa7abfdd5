/*
 * The pipeline of one run: the decoder (decode/record_decoder.h) is the
 * source; each record goes through the filters, then to every sink
 * (pipeline/sinks.h). A bad record or skipped bytes are said on stderr,
 * after what the view has written so far.
 */
#ifndef FLP_RECORD_PIPELINE_H
#define FLP_RECORD_PIPELINE_H

#include <string>
#include <vector>

#include "decode/record_decoder.h"
#include "pipeline/filters.h"
#include "pipeline/sinks.h"
#include "views/text_output.h"

class RecordPipeline : public RecordSink {
public:
    // |out|, when set, is flushed before a message, so that the good
    // records come first.
    RecordPipeline(const Filters& filters, bool lenient, Output* out)
        : filters_(filters), lenient_(lenient), out_(out) {}
    void add(Sink* sink) { sinks_.push_back(sink); }
    void startInput(const std::string& name);

    bool record(const DecodedRecord& decoded) override;
    void badRecord(const DecodeError& e) override;
    void skipped(const SkippedBytes& s) override;

    // Fixes and empty records that passed the filters.
    size_t passed() const { return passed_; }
    void addPassed(size_t n) { passed_ += n; }
    // Fixes --dedupe dropped.
    size_t duplicatesDropped() const { return dedupe_.dropped; }

private:
    const Filters& filters_;
    bool lenient_;
    Output* out_;
    std::vector<Sink*> sinks_;
    std::string input_;
    DecodedRecord filtered_;
    Dedupe dedupe_;
    size_t passed_ = 0;
};

// The fixes (or 1 for an empty record) |record| counts as passing.
inline size_t passingCount(const DecodedRecord& record) {
    return record.empty ? 1 : record.count;
}

#endif  // FLP_RECORD_PIPELINE_H
