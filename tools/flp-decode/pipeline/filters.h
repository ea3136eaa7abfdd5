/*
 * The filters every view, export and summary takes: --since and --until
 * (ISO-8601 UTC or milliseconds since the epoch, both bounds inclusive),
 * --records A-B (by record number in its input, inclusive), --has FLAG
 * (fixes with that mask bit; several --has: all of them), --max-accuracy M
 * (fixes with a horizontal accuracy of at most M metres) and --dedupe (a
 * fix of the time and position of the position before it, in the track's
 * order, dropped). They apply as the records are read, before anything is
 * written. --since and --until drop absent entries, which have no time.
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
    bool maxAccuracy = false;
    double maxAccuracyMetres = 0;
    // --max-accuracy as its decimal digits (0.d1d2... times 10^exponent;
    // no digits: zero), which a fix's accuracy as the CSV view writes it is
    // held to exactly; without them (set in code), maxAccuracyMetres is.
    std::string maxAccuracyDigits;
    int maxAccuracyExponent = 0;
    bool maxAccuracyDecimal = false;
    bool dedupe = false;

    bool active() const { return since || until || records || has != 0 || maxAccuracy || dedupe; }
    // Filters on the fixes themselves, which an empty record cannot pass.
    bool onFixes() const { return since || until || has != 0 || maxAccuracy; }
};

// --dedupe: the position before the next fix, in the track's order (each
// record's fixes in time order), and the fixes dropped so far.
struct Dedupe {
    bool have = false;
    int64_t time = 0;
    double latitude = 0, longitude = 0;
    size_t dropped = 0;
};

// "2025-12-22T10:40:00Z", "2025-12-22T10:40:00.250Z", "2025-12-22T10:40",
// "2025-12-22" (all UTC, the Z optional) or milliseconds ("1766400000000";
// not four digits, which would be a year). Digits past the millisecond
// round down, or with |roundUp| (a --since bound) up, so that a bound never
// lets in a fix outside it.
bool parseTime(const std::string& text, int64_t* millis, bool roundUp = false);
// Seconds written in decimal ("2.007", "90", ".5", "1.5e3") as whole
// milliseconds, read from the digits exactly (2.007 is 2,007 ms, never the
// nearest double's 2,007.0000000000002). Digits past the millisecond are
// dropped: an interval, in whole ms, is over 15.0001 s exactly when it is
// over 15,000 ms; a gap above 0 below a millisecond is 1 ms, not none.
// False unless a plain decimal of 0 or more below 1e15 s.
bool parseSecondsAsMillis(const std::string& text, int64_t* millis);
// --max-accuracy METRES into |f|: a fix passes when its accuracy as the CSV
// view writes it (the float's shortest decimal: 0.1, 4.1) is at most the
// decimal given, compared digit by digit (0.1 passes 0.1; 4.1 does not pass
// 4.0999999, whose nearest float is 4.1). False unless a decimal of 0 or
// more below 1e300.
bool parseMaxAccuracy(const std::string& text, Filters* f);
// "A-B", "A-", "-B" or "A".
bool parseRecordRange(const std::string& text, size_t* first, size_t* last);
// "HAS_SPEED" or "SPEED", any case: its mask bit, or 0.
uint16_t parseFlag(const std::string& text);

// |in| with only the entries that pass, their places kept; false when
// nothing of the record passes.
bool applyFilters(const Filters& filters, const DecodedRecord& in, DecodedRecord* out);
// Drops from |record| the fixes with a usable position whose time,
// latitude and longitude are those of the position before them; how many.
size_t dropDuplicates(Dedupe* dedupe, DecodedRecord* record);

#endif  // FLP_FILTERS_H
