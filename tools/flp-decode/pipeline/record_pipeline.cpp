/*
 * Hands each decoded record to the sinks in two rounds: whole-record sinks get it unfiltered, then
 * the others get what the filters and dedupe leave. A sink that returns false ends the record
 * there, and record() returns false. startInput() comes before an input's records, because
 * messages use the name it stores.
 */
#include "pipeline/record_pipeline.h"

#include <stdio.h>
#include <unistd.h>

#include "doors/words_stream.h"

// dedupe_ carries over, so an input's first fix is compared with the previous input's last.
void RecordPipeline::startInput(const std::string& name) {
    input_ = name;
    for (Sink* s : sinks_) s->startInput(name);
}

bool RecordPipeline::record(const DecodedRecord& decoded) {
    const DecodedRecord* record = &decoded;
    const bool passes = !filters_.active() || applyFilters(filters_, decoded, &filtered_);
    for (Sink* s : sinks_) {
        // The verdict predates dedupe: it stays true even if every fix is then dropped.
        if (s->wholeRecords() && !s->takeWhole(decoded, passes)) return false;
    }
    if (!passes) return true;
    if (filters_.active()) record = &filtered_;
    if (filters_.dedupe) {
        if (record != &filtered_) filtered_ = *record;
        const size_t dropped = dropDuplicates(&dedupe_, &filtered_);
        if (dropped > 0) {
            for (Sink* s : sinks_) s->duplicatesDropped(dropped);
            // Tested only after a drop, so an empty record that lost nothing still reaches the
            // sinks.
            if (filtered_.count == 0) return true;  // nothing of it passes
        }
        record = &filtered_;
    }
    // Counted after dedupe: 5 fixes with 2 dropped add 3.
    passed_ += passingCount(*record);
    for (Sink* s : sinks_) {
        if (!s->wholeRecords() && !s->take(*record)) return false;
    }
    return true;
}

void RecordPipeline::badRecord(const DecodeError& e) {
    if (out_ != nullptr) flush(out_);  // the good records first, then what went wrong
    sayOn(STDERR_FILENO,
          strprintf("flp-decode: %s: record %zu at byte %zu: %s%s", input_.c_str(), e.record,
                    e.offset, e.message.c_str(), lenient_ ? " (skipped)" : ""));
}

void RecordPipeline::skipped(const SkippedBytes& s) {
    if (out_ != nullptr) flush(out_);
    if (s.toEnd) {
        sayOn(STDERR_FILENO,
              strprintf("flp-decode: %s: %zu bytes from byte %zu skipped: no record after them",
                        input_.c_str(), s.bytes, s.offset));
    } else {
        // 10 bytes skipped from byte 100 put the next record at byte 110.
        sayOn(STDERR_FILENO, strprintf("flp-decode: %s: %zu bytes from byte %zu skipped to the "
                                       "next record, at byte %zu",
                                       input_.c_str(), s.bytes, s.offset, s.offset + s.bytes));
    }
}
