/*
 * --log FILE: the library's system-log lines (logcat threadtime, as `adb
 * logcat -v threadtime` and `make demo LOG=file` write them) beside the
 * records. The verbose lines of each thread are grouped into batches (a
 * batch's nums go up; a line the same as one of its batch's lines is a
 * duplicate, not a new batch), each record is matched to the batch whose
 * lines carry most of its fixes (the same num and timestamp), and within
 * the pair each entry is set beside the line of its num and compared value
 * by value at the log's own precision (%f's six decimals). So a line taken
 * out, doubled or changed is one finding. The findings: fixes only the log
 * holds (past the 20 a record holds, or a batch whose record never came),
 * records and fixes with no log line, values that differ, duplicated
 * lines, and each error line of the library beside its batch.
 */
#ifndef FLP_LOG_RECONCILE_H
#define FLP_LOG_RECONCILE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "decode/record_decoder.h"
#include "views/value_format.h"

// One line the library wrote about one fix: its values, or an error.
struct LogFix {
    int num = 0;
    size_t line = 0;    // in the log, counting from 1
    std::string error;  // "null Location", "exception ... in getAltitude()"; empty: values
    int qualityType = 0;
    uint64_t timestamp = 0;
    std::string values[8];  // lat, long, alt, speed, bearing, accu, conformityInd as printed
    unsigned techMask = 0, flags = 0;
    uint64_t digest = 0;  // of the line's message, to know a copy by
};

// One call of the native method as the log shows it.
struct LogBatch {
    size_t line = 0;      // of its first line
    std::string logTime;  // logcat's MM-DD HH:MM:SS.mmm of it
    int count = -1;       // the batch's length, from its lines (-1: none said)
    std::vector<LogFix> fixes;
    struct Line {
        size_t line;
        std::string text;
    };
    std::vector<Line> errors;  // the library's error lines about the whole batch
    struct Copy {
        size_t line, of;  // a line, the same as line |of| before it
        int num;
    };
    std::vector<Copy> copies;
    bool empty = false;    // "Either batch is empty ..."
    bool dropped = false;  // no record was made: reserve failed, or dropped
    bool matched = false;
};

struct LogReading {
    std::vector<LogBatch> batches;
    size_t lines = 0, libraryLines = 0;
    std::string error;  // why the file could not be read
};

LogReading readLog(const std::string& path);

// The records, kept for the comparison (in the order they came).
struct LogReconciliation {
    LogReading log;
    std::vector<DecodedRecord> records;
    // Each record's choice by the filters (empty: every record chosen): one
    // not chosen is matched to its batch, so that the batch is not taken
    // for one without a record, and says nothing.
    std::vector<bool> selected;
    // Each record's input, counting from 0 (empty: every record of input 0).
    std::vector<uint32_t> inputs;
};

// The findings, a line each, and a total line; or the same as one JSON
// object.
void appendReconciliation(TextBuffer* out, LogReconciliation* r, bool json);

// For the HTML report: the JSON object's totals, with only the first |most|
// findings, each with its record's "input" (null: about no record), and
// how many findings there are in all ("findings_total").
// Where |listed| is given, the same findings as values (the page's lists
// without its script), and the total line in |total|. Returns how many
// findings there are in all.
struct ListedLogFinding {
    std::string kind, message;
    long input, record, index;  // -1: none
    size_t line;                // 0: none
};
size_t appendListedFindings(TextBuffer* out, LogReconciliation* r, size_t most,
                            std::vector<ListedLogFinding>* listed = nullptr,
                            std::string* total = nullptr);

#endif  // FLP_LOG_RECONCILE_H
