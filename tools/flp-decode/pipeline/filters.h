/*
 * The filters every view, export and summary takes: --since and --until
 * (ISO-8601 UTC or milliseconds since the epoch, both bounds inclusive),
 * --records A-B (by record number in its input, inclusive), --has FLAG
 * (fixes with that mask bit; several --has: all of them). They apply as the
 * records are read, before anything is written.
 */
#ifndef FLP_FILTERS_H
#define FLP_FILTERS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "decode/record_decoder.h"

struct Filters {
    bool since = false, until = false, records = false;
    int64_t sinceMillis = 0, untilMillis = 0;
    size_t firstRecord = 0, lastRecord = SIZE_MAX;
    uint16_t has = 0;  // mask bits a fix must have

    bool active() const { return since || until || records || has != 0; }
    // Filters on the fixes themselves, which an empty record cannot pass.
    bool onFixes() const { return since || until || has != 0; }
};

// "2025-12-22T10:40:00Z", "2025-12-22T10:40:00.250Z", "2025-12-22T10:40",
// "2025-12-22" (all UTC, the Z optional) or milliseconds ("1766400000000").
bool parseTime(const std::string& text, int64_t* millis);
// "A-B", "A-", "-B" or "A".
bool parseRecordRange(const std::string& text, size_t* first, size_t* last);
// "HAS_SPEED" or "SPEED", any case: its mask bit, or 0.
uint16_t parseFlag(const std::string& text);

// |in| with only the entries that pass, their places kept; false when
// nothing of the record passes.
bool applyFilters(const Filters& filters, const DecodedRecord& in, DecodedRecord* out);

#endif  // FLP_FILTERS_H
