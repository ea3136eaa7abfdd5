#include "reports/log_reconcile.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>

#include "model/entry.h"

namespace {

// The space in front and the colon behind are part of the search, so the text must stand as a
// whole tag and not inside a longer word.
constexpr char kTag[] = " KELTRA_DIAG_JNI: ";
// The order is shared with printedValues and with the scan in parseMessage: compareFix pairs name,
// record value and log value by the same index.
const char* const kValueNames[7] = {"lat",     "long", "alt",          "speed",
                                    "bearing", "accu", "conformityInd"};

struct ThreadState {
    int current = -1;  // its batch being read, in LogReading::batches
    int lastNum = -1;
    bool lastTimed = false;  // the last line's fix had values, and so a time
    uint64_t lastTimestamp = 0;
    int pendingCount = -1;  // from "FLP batch of N fixes exceeds the record"
    std::string pendingError;
    size_t pendingLine = 0;
};

// A new batch of the thread's, from |line| on.
LogBatch* newBatch(LogReading* r, ThreadState* t, size_t line, const std::string& time) {
    LogBatch b;
    b.line = line;
    b.logTime = time;
    b.count = t->pendingCount;
    if (!t->pendingError.empty())
        b.errors.push_back(LogBatch::Line{t->pendingLine, t->pendingError});
    t->pendingCount = -1;
    t->pendingError.clear();
    r->batches.push_back(b);
    t->current = static_cast<int>(r->batches.size()) - 1;
    return &r->batches.back();
}

// A batch's lines looked at for the one a line copies.
constexpr size_t kCopyWindow = 64;

// Adds the line about fix |f.num| to the thread's batch: the current one
// while the nums go up (or two lines stand the other way round), else a
// new one. A line the same as one of the current batch's is a copy of it,
// and only that.
void addFixLine(LogReading* r, ThreadState* t, const LogFix& f, const std::string& time,
                int count) {
    if (t->current >= 0) {
        LogBatch& b = r->batches[static_cast<size_t>(t->current)];
        const size_t from = b.fixes.size() > kCopyWindow ? b.fixes.size() - kCopyWindow : 0;
        for (size_t k = from; k < b.fixes.size(); ++k) {
            if (b.fixes[k].digest == f.digest) {
                b.copies.push_back(LogBatch::Copy{f.line, b.fixes[k].line, f.num});
                return;
            }
        }
    }
    // A num below the last is the batch's still where the line's fix is
    // earlier in time too: two lines the other way round. Later in time, or
    // without a time, it starts the next batch (whose first lines are lost).
    const auto continues = [&](const LogBatch& b) {
        if (count >= 0 && b.count >= 0 && count != b.count) return false;
        if (std::any_of(b.fixes.begin(), b.fixes.end(),
                        [&](const LogFix& g) { return g.num == f.num; })) {
            return false;
        }
        return f.num > t->lastNum ||
               (f.error.empty() && t->lastTimed && f.timestamp < t->lastTimestamp);
    };
    LogBatch* b = t->current >= 0 && continues(r->batches[static_cast<size_t>(t->current)])
                          ? &r->batches[static_cast<size_t>(t->current)]
                          : newBatch(r, t, f.line, time);
    t->lastNum = f.num;
    t->lastTimed = f.error.empty();
    t->lastTimestamp = f.timestamp;
    if (count >= 0) b->count = count;
    b->fixes.push_back(f);
}

// A batch with no fix lines: an empty batch, or one the library dropped.
void addEventBatch(LogReading* r, ThreadState* t, size_t line, const std::string& time,
                   const std::string& message, bool empty) {
    // The message is stored as the batch's error, so a batch marked empty or dropped has at least
    // one entry in errors. reconcile and unmatchedBatches call front() on that list without a
    // check.
    LogBatch b;
    b.line = line;
    b.logTime = time;
    b.empty = empty;
    b.dropped = !empty;
    b.errors.push_back(LogBatch::Line{line, message});
    r->batches.push_back(b);
    // Ends the thread's current batch, so the next fix line opens a new one even if its num would
    // have continued the old.
    t->current = -1;
    t->lastNum = -1;
}

// Tries the known message shapes in turn and passes over text that fits none. The scans compare
// their result with the full number of fields, so a truncated line is not taken for a whole one.
void parseMessage(LogReading* r, ThreadState* t, size_t line, const std::string& time,
                  const std::string& m) {
    LogFix f;
    f.line = line;
    // The hash covers the message without its time or thread, so a line logged again later has the
    // same digest.
    f.digest = std::hash<std::string>()(m);
    int count = 0, n = 0;
    char v[7][64];
    char call[128];
    // The seven values are scanned as text, not as numbers, because compareFix compares them with
    // the record's values printed the same way. A width of 63 leaves room for the terminating zero
    // in each 64-byte buffer.
    if (sscanf(m.c_str(),
               "FLP batch, count: %d num: %d qualityType: %d timestamp: %llu lat: %63s long: %63s "
               "alt: %63s speed: %63s bearing: %63s accu: %63s conformityInd: %63s techMask: %x "
               "flags: %x",
               &count, &f.num, &f.qualityType, reinterpret_cast<unsigned long long*>(&f.timestamp),
               v[0], v[1], v[2], v[3], v[4], v[5], v[6], &f.techMask, &f.flags) == 13) {
        for (int i = 0; i < 7; ++i) f.values[i] = v[i];
        addFixLine(r, t, f, time, count);
    } else if (sscanf(m.c_str(), "FLP batch, null Location at num: %d", &f.num) == 1) {
        f.error = "null Location";
        addFixLine(r, t, f, time, -1);
    } else if (sscanf(m.c_str(), "FLP batch, exception at num: %d in %127s", &f.num, call) == 2) {
        f.error = std::string("exception in ") + call;
        addFixLine(r, t, f, time, -1);
    } else if (sscanf(m.c_str(), "FLP batch of %d fixes exceeds the record, %d", &count, &n) == 2) {
        // No batch is made yet: the count and the message wait for the first fix line that
        // follows. Resetting current and lastNum makes sure that line opens a new batch.
        t->pendingCount = count;
        t->pendingError = m;
        t->pendingLine = line;
        t->current = -1;
        t->lastNum = -1;
    } else if (m.rfind("Either batch is empty", 0) == 0) {
        addEventBatch(r, t, line, time, m, true);
    } else if (m.rfind("Osmet_Reserve failed", 0) == 0 || m.rfind("FLP batch dropped", 0) == 0) {
        addEventBatch(r, t, line, time, m, false);
    }
}

}  // namespace

namespace {

// A log line longer than this is not one of the library's (logcat's own
// lines end at 4 KB): its bytes past the bound are passed over, not kept,
// so that a line without end cannot take the memory.
constexpr size_t kMaxLogLine = 64 * 1024;

// The next line of |f| into |line| (at most kMaxLogLine bytes of it, its
// newline left out); false at the end of the file.
bool nextLine(FILE* f, std::string* line) {
    line->clear();
    int c;
    // Tells a last line without a newline, which is still returned, from the true end of the file.
    // A blank line returns true with an empty string.
    bool any = false;
    while ((c = getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n') return true;
        // NULs are no text of a log: a crash leaves them where lines were
        // still to be written, before the lines written after it.
        if (c != '\0' && line->size() < kMaxLogLine) line->push_back(static_cast<char>(c));
    }
    return any;
}

}  // namespace

// On failure to open, the result has an error and no batches. A read error later on also sets
// error, but the batches read until then are kept.
LogReading readLog(const std::string& path) {
    LogReading r;
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) {
        r.error = strerror(errno);
        return r;
    }
    // The key is the pid and the tid together, so equal thread ids of two processes do not share a
    // state.
    std::map<std::string, ThreadState> threads;  // by tid
    std::string line;
    while (nextLine(f, &line)) {
        // Counted before any line is skipped, so stored line numbers are places in the file,
        // starting at 1. Findings can then use 0 for no line.
        ++r.lines;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tag = line.find(kTag);
        // The search starts at the tag, so a bracket earlier in the line is not mistaken for the
        // one that ends the prefix of the message.
        const size_t bracket = line.find("] ", tag == std::string::npos ? 0 : tag);
        // The time takes the first 18 characters. A tag at 20 or later guarantees that the substr
        // and the pointer offset of 18 below stay inside the line.
        if (tag == std::string::npos || bracket == std::string::npos || tag < 20) continue;
        ++r.libraryLines;
        // MM-DD HH:MM:SS.mmm  PID  TID P TAG: ...
        char pid[16], tid[16];
        if (sscanf(line.c_str() + 18, "%15s %15s", pid, tid) != 2) continue;
        parseMessage(&r, &threads[std::string(pid) + "/" + tid], r.lines, line.substr(0, 18),
                     line.substr(bracket + 2));
    }
    // getc_unlocked gives EOF for a read error as well as for the end of the file; ferror tells
    // the two apart.
    if (ferror(f)) r.error = strerror(errno);
    fclose(f);
    return r;
}

namespace {

// The kinds are string literals, so the pointer needs no owner. reconcile counts by them and the
// JSON prints them, so a renamed kind must change in both uses.
struct Finding {
    const char* kind;
    long record;  // -1: none
    long index;   // -1: none
    size_t line;  // 0: none
    std::string message;
    // Last and with a default, so the brace initialisers can leave it out; tagInput fills it in
    // later.
    long input = -1;  // the record's input, counting from 0; -1: none
};

// The values of an entry as the library's log line prints them.
void printedValues(const FlpBatchLogEntry& e, std::string out[7]) {
    // Same order as kValueNames. Printing rounds to six decimals, so 12.3456784 in the record
    // equals 12.345678 in the log.
    const double v[7] = {e.latitude, e.longitude, e.altitude,       e.speed,
                         e.bearing,  e.accuracy,  e.conformityIndex};
    for (int i = 0; i < 7; ++i) out[i] = strprintf("%f", v[i]);
}

// Gives at most one finding per entry: the log's error if its line is one, else a single message
// that joins the differing fields.
void compareFix(const DecodedRecord& r, uint32_t i, const LogFix& f, std::vector<Finding>* out) {
    const FlpBatchLogEntry& e = r.entries[i];
    const long rec = static_cast<long>(r.number), idx = static_cast<long>(i);
    // An error line holds no values, so the comparison stops here; the message only notes whether
    // the record's entry is empty too.
    if (!f.error.empty()) {
        out->push_back(Finding{"error_line", rec, idx, f.line,
                               "the log says " + f.error +
                                       (isAbsentEntry(e) ? "; the record's entry is empty"
                                                         : "; but the record's entry has values")});
        return;
    }
    std::string printed[7];
    printedValues(e, printed);
    std::string differs;
    for (int k = 0; k < 7; ++k) {
        if (printed[k] != f.values[k]) {
            differs +=
                    strprintf("%s%s %s in the record, %s in the log", differs.empty() ? "" : "; ",
                              kValueNames[k], printed[k].c_str(), f.values[k].c_str());
        }
    }
    // Adds one integer field to the same message as the values, with a separator if something is
    // there already.
    const auto integer = [&](const char* name, unsigned long long a, unsigned long long b,
                             bool hex) {
        if (a == b) return;
        differs += strprintf(hex ? "%s%s %llx in the record, %llx in the log"
                                 : "%s%s %llu in the record, %llu in the log",
                             differs.empty() ? "" : "; ", name, a, b);
    };
    integer("timestamp", e.timestamp, f.timestamp, false);
    integer("qualityType", static_cast<unsigned>(e.qualityType),
            static_cast<unsigned>(f.qualityType), false);
    integer("techMask", e.techMask, f.techMask, true);
    integer("flags", e.flags, f.flags, true);
    if (!differs.empty()) out->push_back(Finding{"differs", rec, idx, f.line, differs});
}

struct Totals {
    size_t onlyInLog = 0, noLog = 0, differ = 0, errors = 0, copies = 0, outOfOrder = 0;
};

// Where a fix's missing line would stand: before the batch's next line, or
// after its last.
Finding missingLine(const DecodedRecord& r, uint32_t i, const LogBatch& b) {
    const LogFix* next = nullptr;
    const LogFix* last = nullptr;
    for (const LogFix& f : b.fixes) {
        if (f.num > static_cast<int>(i) && (next == nullptr || f.num < next->num)) next = &f;
        if (last == nullptr || f.line > last->line) last = &f;
    }
    const size_t line = next != nullptr ? next->line : last != nullptr ? last->line : b.line;
    return Finding{"no_log", static_cast<long>(r.number), static_cast<long>(i), line,
                   strprintf("no log line for this fix (it would stand %s log line %zu)",
                             next != nullptr ? "before" : "after", line)};
}

void compareBatch(const DecodedRecord& r, const LogBatch& b, std::vector<Finding>* out,
                  size_t* onlyInLog) {
    const long rec = static_cast<long>(r.number);
    for (const LogBatch::Line& e : b.errors) {
        out->push_back(Finding{"error_line", rec, -1, e.line, e.text});
    }
    std::vector<const LogFix*> byNum(r.count, nullptr);
    size_t past = 0;
    for (const LogFix& f : b.fixes) {
        if (f.num >= 0 && f.num < static_cast<int>(r.count)) {
            byNum[static_cast<size_t>(f.num)] = &f;
        } else {
            ++past;
        }
    }
    for (uint32_t i = 0; i < r.count; ++i) {
        if (byNum[i] == nullptr) {
            out->push_back(missingLine(r, i, b));
        } else {
            compareFix(r, i, *byNum[i], out);
        }
    }
    // A line after one of a later fix: the two stand the other way round.
    const LogFix* highest = nullptr;
    for (const LogFix& f : b.fixes) {
        if (highest != nullptr && f.num < highest->num) {
            const bool inRecord = f.num >= 0 && f.num < static_cast<int>(r.count);
            out->push_back(Finding{"out_of_order", rec, inRecord ? f.num : -1, f.line,
                                   strprintf("log line %zu (fix %d) stands after log line %zu "
                                             "(fix %d): the lines are out of order",
                                             f.line, f.num, highest->line, highest->num)});
        }
        if (highest == nullptr || f.num > highest->num) highest = &f;
    }
    for (const LogBatch::Copy& c : b.copies) {
        const bool inRecord = c.num >= 0 && c.num < static_cast<int>(r.count);
        out->push_back(Finding{"duplicate_line", rec, inRecord ? c.num : -1, c.line,
                               strprintf("a copy of log line %zu", c.of)});
    }
    if (past > 0) {
        *onlyInLog += past;
        out->push_back(Finding{"only_in_log", rec, -1,
                               b.errors.empty() ? b.line : b.errors.front().line,
                               r.count == FLP_BATCH_MAX_ENTRIES
                                       ? strprintf("%zu fixes only in the log: the batch had %d, "
                                                   "a record holds %u",
                                                   past, b.count, FLP_BATCH_MAX_ENTRIES)
                                       : strprintf("%zu fixes only in the log: the record holds %u",
                                                   past, r.count)});
    }
}

// The batches that log a fix: by its (timestamp, num).
using FixIndex = std::multimap<std::pair<uint64_t, int>, size_t>;

// Error lines are left out because they carry no timestamp. A multimap is needed since two batches
// may log the same timestamp and num.
FixIndex indexFixes(const LogReading& log) {
    FixIndex byFix;
    for (size_t k = 0; k < log.batches.size(); ++k) {
        for (const LogFix& f : log.batches[k].fixes) {
            if (f.error.empty()) byFix.emplace(std::make_pair(f.timestamp, f.num), k);
        }
    }
    return byFix;
}

// The batch not yet matched whose lines carry most of |r|'s fixes (the
// first of equals), or none.
LogBatch* bestBatch(const DecodedRecord& r, const FixIndex& byFix, LogReading* log) {
    std::map<size_t, size_t> votes;
    for (uint32_t i = 0; i < r.count; ++i) {
        if (isAbsentEntry(r.entries[i])) continue;
        const auto range =
                byFix.equal_range(std::make_pair(r.entries[i].timestamp, static_cast<int>(i)));
        for (auto it = range.first; it != range.second; ++it) {
            if (!log->batches[it->second].matched) ++votes[it->second];
        }
    }
    size_t best = 0, most = 0;
    for (const auto& v : votes) {
        if (v.second > most) best = v.first, most = v.second;
    }
    return most > 0 ? &log->batches[best] : nullptr;
}

// For a record with no time to match by (every entry absent): the next
// batch after |after| not yet matched whose lines are all errors about as
// many fixes.
LogBatch* batchByPlace(const DecodedRecord& r, size_t after, LogReading* log) {
    // Looks at no more than 64 batches from the given place on, so a record without a partner does
    // not scan the whole log.
    for (size_t k = after; k < log->batches.size() && k < after + kCopyWindow; ++k) {
        LogBatch& b = log->batches.at(k);  // checked: a bound past the end ends the run
        if (b.matched || b.empty || b.dropped || b.fixes.empty()) continue;
        const bool errors = std::all_of(b.fixes.begin(), b.fixes.end(),
                                        [](const LogFix& f) { return !f.error.empty(); });
        if (errors && b.fixes.size() == r.count) return &b;
    }
    return nullptr;
}

// The batches no record was matched to.
void unmatchedBatches(const LogReading& log, std::vector<Finding>* out, Totals* totals) {
    // Dropped batches end up here because neither way of matching accepts them. They hold no fix
    // lines, so they add nothing to onlyInLog and are reported by their error text.
    for (const LogBatch& b : log.batches) {
        if (b.matched) continue;
        const size_t fixes = b.fixes.size();
        totals->onlyInLog += fixes;
        out->push_back(Finding{b.dropped ? "error_line" : "only_in_log", -1, -1, b.line,
                               b.dropped ? b.errors.front().text + ": no record was made"
                                         : strprintf("a batch of %zu fixes logged at %s with no "
                                                     "record (never delivered)",
                                                     fixes, b.logTime.c_str())});
        for (const LogBatch::Copy& c : b.copies) {
            out->push_back(Finding{"duplicate_line", -1, -1, c.line,
                                   strprintf("a copy of log line %zu", c.of)});
        }
    }
}

// The findings from |*tagged| on are of the record before |next|: they get
// its input.
void tagInput(const LogReconciliation& rec, size_t next, std::vector<Finding>* out,
              size_t* tagged) {
    const long input = next == 0                      ? -1
                       : next - 1 < rec.inputs.size() ? static_cast<long>(rec.inputs[next - 1])
                                                      : 0;
    for (; *tagged < out->size(); ++*tagged) (*out)[*tagged].input = input;
}

std::vector<Finding> reconcile(LogReconciliation* rec, Totals* totals) {
    // From the start each time: a second report (--html's page beside the
    // text) finds what the first did.
    for (LogBatch& b : rec->log.batches) b.matched = false;
    std::vector<Finding> out;
    const FixIndex byFix = indexFixes(rec->log);
    std::vector<size_t> empties;
    for (size_t k = 0; k < rec->log.batches.size(); ++k) {
        if (rec->log.batches[k].empty) empties.push_back(k);
    }
    size_t nextEmpty = 0, after = 0, tagged = 0;
    for (size_t n = 0; n < rec->records.size(); ++n) {
        tagInput(*rec, n, &out, &tagged);  // the findings of the record before
        const DecodedRecord& r = rec->records[n];
        const bool selected = n >= rec->selected.size() || rec->selected[n];
        LogBatch* batch = nullptr;
        if (r.empty) {
            if (nextEmpty < empties.size()) batch = &rec->log.batches[empties[nextEmpty++]];
        } else {
            batch = bestBatch(r, byFix, &rec->log);
            if (batch == nullptr) batch = batchByPlace(r, after, &rec->log);
        }
        if (batch == nullptr) {
            if (!selected) continue;
            out.push_back(Finding{"no_log", static_cast<long>(r.number), -1, 0,
                                  r.empty ? "an empty record with no log line"
                                          : "no log lines (verbose logging off, or another log)"});
            continue;
        }
        batch->matched = true;
        after = static_cast<size_t>(batch - rec->log.batches.data()) + 1;
        if (!selected) continue;
        if (r.empty) {
            out.push_back(Finding{"error_line", static_cast<long>(r.number), -1, batch->line,
                                  "an empty record: " + batch->errors.front().text});
            continue;
        }
        compareBatch(r, *batch, &out, &totals->onlyInLog);
    }
    tagInput(*rec, rec->records.size(), &out, &tagged);
    unmatchedBatches(rec->log, &out, totals);
    for (const Finding& f : out) {
        totals->differ += strcmp(f.kind, "differs") == 0;
        totals->noLog += strcmp(f.kind, "no_log") == 0;
        totals->errors += strcmp(f.kind, "error_line") == 0;
        totals->copies += strcmp(f.kind, "duplicate_line") == 0;
        totals->outOfOrder += strcmp(f.kind, "out_of_order") == 0;
    }
    return out;
}

}  // namespace

// The records the filters chose, which the findings are about.
static size_t selectedRecords(const LogReconciliation& rec) {
    // An empty list means that no filter was applied, so all records count.
    if (rec.selected.empty()) return rec.records.size();
    return static_cast<size_t>(std::count(rec.selected.begin(), rec.selected.end(), true));
}

namespace {

std::string totalLine(const LogReconciliation& rec, const Totals& n) {
    std::string total = strprintf(
            "%zu batches in %zu log lines, %zu records: %zu fixes only in the log, %zu records or "
            "fixes without log lines, %zu fixes whose values differ, %zu error lines",
            rec.log.batches.size(), rec.log.lines, selectedRecords(rec), n.onlyInLog, n.noLog,
            n.differ, n.errors);
    if (n.copies > 0) total += strprintf(", %zu duplicate lines", n.copies);
    if (n.outOfOrder > 0) {
        total += strprintf(", %zu line%s out of order", n.outOfOrder, n.outOfOrder == 1 ? "" : "s");
    }
    return total;
}

// The kind is a plain literal and goes out as it is, while the message may hold text from the log
// and goes through appendJsonString. Numbers that mean none, below 0 or a line of 0, become null.
void appendJsonFinding(TextBuffer* out, const Finding& f, bool withInput) {
    out->append("{\"kind\": \"");
    out->append(f.kind);
    if (withInput) {
        out->append("\", \"input\": ");
        out->append(f.input < 0 ? "null" : std::to_string(f.input));
        out->append(", \"record\": ");
    } else {
        out->append("\", \"record\": ");
    }
    out->append(f.record < 0 ? "null" : std::to_string(f.record));
    out->append(", \"index\": ");
    out->append(f.index < 0 ? "null" : std::to_string(f.index));
    out->append(", \"log_line\": ");
    out->append(f.line == 0 ? "null" : std::to_string(f.line));
    out->append(", \"message\": ");
    appendJsonString(out, f.message.c_str());
    out->push_back('}');
}

void appendJsonTotals(TextBuffer* out, const LogReconciliation& rec, const Totals& n, bool listed) {
    out->append(listed ? "\n], \"total\": " : "], \"total\": ");
    appendJsonString(out, totalLine(rec, n).c_str());
    out->append(
            strprintf(", \"only_in_log\": %zu, \"no_log\": %zu, \"differs\": %zu, "
                      "\"error_line\": %zu, \"duplicate_line\": %zu, \"out_of_order\": %zu",
                      n.onlyInLog, n.noLog, n.differ, n.errors, n.copies, n.outOfOrder));
}

}  // namespace

// Runs the whole matching again on each call. The text form leaves out the record, fix or log line
// where a finding has none.
void appendReconciliation(TextBuffer* out, LogReconciliation* rec, bool json) {
    Totals n;
    const std::vector<Finding> findings = reconcile(rec, &n);
    if (json) out->append("{\"findings\": [");
    for (size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        if (json) {
            // The separator goes before each object, so no comma is left after the last one.
            out->append(i == 0 ? "\n " : ",\n ");
            appendJsonFinding(out, f, false);
            continue;
        }
        out->append(f.kind);
        out->append(":");
        if (f.record >= 0) out->append(strprintf(" record %ld", f.record));
        if (f.index >= 0) out->append(strprintf(" fix %ld", f.index));
        if (f.line > 0) out->append(strprintf(" (log line %zu)", f.line));
        out->append(": ");
        out->append(f.message);
        out->push_back('\n');
    }
    if (json) {
        appendJsonTotals(out, *rec, n, !findings.empty());
        out->append("}\n");
    } else {
        out->append("total: " + totalLine(*rec, n) + "\n");
    }
}

size_t appendListedFindings(TextBuffer* out, LogReconciliation* rec, size_t most,
                            std::vector<ListedLogFinding>* values, std::string* total) {
    Totals n;
    const std::vector<Finding> findings = reconcile(rec, &n);
    const size_t listed = std::min(most, findings.size());
    out->append("{\"findings\": [");
    for (size_t i = 0; i < listed; ++i) {
        out->append(i == 0 ? "\n " : ",\n ");
        const Finding& f = findings[i];
        appendJsonFinding(out, f, true);
        if (values != nullptr) {
            values->push_back({f.kind, f.message, f.input, f.record, f.index, f.line});
        }
    }
    if (total != nullptr) *total = totalLine(*rec, n);
    appendJsonTotals(out, *rec, n, listed > 0);
    out->append(strprintf(", \"findings_total\": %zu}\n", findings.size()));
    return findings.size();
}
