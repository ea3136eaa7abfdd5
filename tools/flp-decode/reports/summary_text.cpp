// The summary written out: a text block, or one JSON object.
#include <math.h>

#include "doors/shown_name.h"
#include "model/times.h"
#include "reports/summary.h"

namespace {

// Intervals over |gapMillis| are gaps; 0: none is (one segment).
double gapThreshold(int64_t gapMillis) {
    // Without a threshold the infinite value makes every listed gap fail the comparison in
    // gapLines and appendJsonGaps, so neither loop needs a case of its own; the JSON then shows it
    // as null.
    return gapMillis > 0 ? static_cast<double>(gapMillis) : INFINITY;
}

// The gaps: intervals over the threshold, counted on the exact intervals.
size_t gapCount(const Summary& s, int64_t gapMillis) {
    // Counts over all intervals, not over longestGaps, which holds three at most: with ten
    // intervals over the threshold the count is 10 while three gaps are listed.
    return gapMillis > 0 ? s.intervals.countAbove(gapThreshold(gapMillis)) : 0;
}

double seconds(int64_t millis) {
    // The cast comes before the division so that the milliseconds survive as a fraction: 1500
    // gives 1.5.
    return static_cast<double>(millis) / kMillisPerSecond;
}

// The lines being made: each a name and a value, written to as the text
// reads; durations in seconds, and past a minute also in hours, minutes
// and seconds where |readable| (the HTML report's).
class LineWriter {
public:
    LineWriter(std::vector<SummaryLine>* lines, bool readable)
        : lines_(lines), readable_(readable) {}
    // Starts the line that put and duration write to from here on; each of them appends to the
    // last line only, so this must be called before either.
    void line(const std::string& name, const char* separator = ": ", int depth = 0) {
        lines_->push_back(SummaryLine{name, separator, std::string(), depth, {}});
    }
    void put(const std::string& text) { lines_->back().value += text; }
    // |millis| in seconds with |format| ("%.1f s"); where readable, its
    // hours, minutes and seconds after it, in parentheses of their own or,
    // |inParentheses|, after a comma.
    void duration(double millis, const char* format, bool inParentheses = false) {
        // A format literal selects this overload and the formatted std::string the one below,
        // which does the appending for both.
        duration(millis, strprintf(format, millis / kMillisPerSecond), inParentheses);
    }
    // The same of |millis| written as |figure|.
    void duration(double millis, const std::string& figure, bool inParentheses = false) {
        put(figure);
        // Worked out from the duration itself, not from the figure just written, so the rounding
        // of the figure does not carry over into it.
        const std::string hms = hoursMinutesSeconds(millis / kMillisPerSecond);
        if (!readable_ || hms.empty()) return;
        SummaryLine& l = lines_->back();
        // Taken before the addition, so that the range covers the space, the parentheses or the
        // comma too, and cutting it out leaves exactly the plain text. For 90000 ms written as
        // "90.0 s" the addition is " (1 min 30 s)" and the range [6, 19).
        const size_t from = l.value.size();
        l.value += inParentheses ? ", " + hms : " (" + hms + ")";
        l.readable.push_back({from, l.value.size()});
    }

private:
    std::vector<SummaryLine>* lines_;
    bool readable_;
};

// " min 1.0, median 2.0, p95 3.0, max 4.0" of what there is.
std::string stats(const Distribution& d, bool withMin, bool withMax, const char* unit) {
    // Returns before any quantile, minimum or maximum is asked of a distribution that holds no
    // values.
    if (d.count() == 0) return "none";
    // These are the two quantiles settleSummary tells the distributions to keep; asking for
    // another one here means adding it to the list there as well.
    const std::vector<double> q = d.quantiles({0.5, 0.95});
    std::string out;
    const auto put = [&](const char* name, double v) {
        out += name;
        out += strprintf("%.2f", v);
        out += unit;
    };
    if (withMin) put("min ", d.min());
    // The separators are part of the names, so the median has a leading comma only when a minimum
    // stands before it.
    put(withMin ? ", median " : "median ", q[0]);
    put(", p95 ", q[1]);
    if (withMax) put(", max ", d.max());
    return out;
}

std::string counts(const std::map<int64_t, size_t>& counts, bool hex) {
    TextBuffer out;
    bool first = true;
    // The map iterates in ascending order of value, so the list comes out sorted by value and not
    // by how often each occurs.
    for (const auto& c : counts) {
        if (!first) out.append(", ");
        first = false;
        if (hex) {
            out.append("0x");
            appendHex(&out, static_cast<uint64_t>(c.first));
        } else {
            appendInt(&out, c.first);
        }
        out.append(": ");
        appendInt(&out, c.second);
    }
    // Still true after the loop only if the map was empty.
    return first ? std::string("none") : out.str();
}

// Altitude, moving time and the duplicates dropped.
void trackLines(LineWriter* w, const Summary& s, bool dedupe) {
    const Altitudes& a = s.altitude;
    w->line("altitude");
    if (a.have) {
        w->put(
                strprintf("min %.1f m, max %.1f m; gain %.1f m, loss %.1f m (changes of %.0f m or "
                          "more)",
                          a.min, a.max, a.gain, a.loss, kAltitudeThreshold));
    } else {
        w->put("none");
    }
    w->line("moving", " ");
    w->duration(static_cast<double>(s.movingMillis), "%.1f s");
    w->put(", stopped ");
    w->duration(static_cast<double>(s.stoppedMillis), "%.1f s");
    // The constant is in m/s, and the factor 3.6 turns it back into the 1 km/h shown.
    w->put(strprintf(" (between positions, faster than %.0f km/h: moving)", kMovingSpeed * 3.6));
    // The line is left out altogether without the option, whereas the JSON keeps its key and
    // writes null.
    if (dedupe) {
        w->line("duplicates dropped");
        w->put(strprintf("%zu", s.duplicatesDropped));
    }
}

void gapLines(LineWriter* w, const Summary& s, int64_t gapMillis) {
    const double threshold = gapThreshold(gapMillis);
    if (gapMillis > 0) {
        // Every millisecond's digit the gap has: over 2.007 s, not 2.0.
        w->line("gaps over " + secondsOfMillis(gapMillis, 1) + " s");
        w->put(strprintf("%zu", gapCount(s, gapMillis)));
    } else {
        w->line("gaps");
        w->put("none (one segment)");
    }
    for (const Gap& g : s.longestGaps) {
        // The summary collects its longest gaps without knowing the threshold, so the short ones
        // are dropped here. A gap equal to the threshold is not over it: at 2000 ms, a gap of 2000
        // is skipped and one of 2001 is listed.
        if (static_cast<double>(g.to - g.from) <= threshold) continue;
        w->put("; ");
        // Passes a finished figure instead of a "%.1f s" format, to show a gap's milliseconds as
        // the heading shows the threshold's; otherwise 2.007 s would read as 2.0 s.
        w->duration(static_cast<double>(g.to - g.from), secondsOfMillis(g.to - g.from, 1) + " s");
        w->put(" from " + isoTime(g.from));
        // The record and index are those of the fix that ends the gap, while the time written
        // before them is that of the fix that starts it.
        w->put(strprintf(" (before record %zu fix %u)", g.record, g.index));
    }
    w->line("time inside batches", " ");
    w->duration(static_cast<double>(s.millisInBatches), "%.1f s");
    w->put(", between batches ");
    w->duration(static_cast<double>(s.millisBetweenBatches), "%.1f s");
}

}  // namespace

std::string hoursMinutesSeconds(double seconds) {
    // The negated comparisons also turn away NaN, and the upper bound keeps the tenths computed
    // next well within a long long.
    if (!(seconds > 60) || !(seconds < 1e15)) return "";
    // Rounded once, before the split into units, so that a carry reaches the minutes: 119.96 s
    // becomes 1200 tenths and reads "2 min 0 s", never "1 min 60 s".
    const long long tenths = llround(seconds * 10);
    // An hour is 36000 tenths and a minute 600. For 64801 s the 648010 tenths give h = 18, m = 0
    // and t = 10, which reads "18 h 0 min 1 s".
    const long long h = tenths / 36000, m = tenths % 36000 / 600, t = tenths % 600;
    const std::string s =
            t % 10 == 0 ? strprintf("%lld s", t / 10) : strprintf("%lld.%lld s", t / 10, t % 10);
    // Hours are left out when zero, but minutes stay even at zero once there are hours.
    return h > 0 ? strprintf("%lld h %lld min ", h, m) + s : strprintf("%lld min ", m) + s;
}

std::vector<SummaryLine> summaryLines(const Summary& s, int64_t gapMillis, bool dedupe,
                                      bool readable) {
    std::vector<SummaryLine> lines;
    LineWriter w(&lines, readable);
    w.line("records");
    w.put(strprintf("%zu (%zu empty); fixes: %zu (%zu absent entries, %zu with HAS_LAT_LONG)",
                    s.records, s.emptyRecords, s.fixes, s.absentEntries, s.withLatLong));
    // Stays false when no fix was added, as with empty records or absent entries alone; firstTime
    // and lastTime mean nothing then.
    if (s.haveTime) {
        w.line("time");
        w.put(isoTime(s.firstTime) + " to " + isoTime(s.lastTime) + " (");
        // The parenthesis is already open here, so the readable form follows after a comma: "(90.0
        // s, 1 min 30 s)".
        w.duration(millisBetween(s.firstTime, s.lastTime), "%.1f s", true);
        w.put("); median interval ");
        // Only steps forward in time are added to the intervals, so there may be none even with
        // many fixes, if they all share one instant.
        if (s.intervals.count()) {
            w.duration(s.intervals.quantile(0.5), "%.3f s");
        } else {
            w.put("none (no two fixes apart in time)");
        }
    }
    w.line("distance");
    w.put(strprintf("%.1f m along the track (geodesic, WGS84)", s.distanceMetres()));
    trackLines(&w, s, dedupe);
    w.line("speed reported");
    w.put(stats(s.speeds, true, true, " m/s"));
    w.line("speed implied by the positions");
    w.put(stats(s.impliedSpeeds, false, true, " m/s"));
    w.line("horizontal accuracy");
    w.put(stats(s.accuracies, false, true, " m"));
    w.line("vertical accuracy");
    w.put(stats(s.verticalAccuracies, false, false, " m"));
    w.line("present");
    for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
        // The share is of all fixes, absent entries included, although the flags of absent entries
        // are not counted: 8 fixes of which 2 are absent and 6 have the flag give 75.0%. No fixes
        // at all give 0.0 instead of a division by zero.
        w.put(strprintf("%s%s %.1f%%", bit == 0 ? "" : ", ", flagName(bit),
                        s.fixes ? 100.0 * s.flagCounts[bit] / s.fixes : 0.0));
    }
    w.line("quality_type");
    w.put(counts(s.qualityTypes, false));
    w.line("tech_mask");
    w.put(counts(s.techMasks, true));
    gapLines(&w, s, gapMillis);
    w.line("anomalies");
    // The full count, which can exceed the number of lines below it, since the summary stores the
    // first kMaxAnomalies only.
    w.put(strprintf("%zu", s.anomalyCount));
    for (const Anomaly& a : s.anomalies) {
        w.line(a.kind, ": ", 1);
        w.put(strprintf("record %zu fix %u at ", a.record, a.index) + isoTime(a.time));
    }
    return lines;
}

void appendSummaryText(TextBuffer* out, const Summary& s, int64_t gapMillis, bool dedupe) {
    out->append(shownName(s.name));  // the text's heading: to a terminal
    out->push_back('\n');
    // With readable false the values hold no hours and minutes, so they can be written whole
    // without looking at the ranges.
    for (const SummaryLine& l : summaryLines(s, gapMillis, dedupe, false)) {
        // Two spaces for a line of the summary, four for an anomaly under its heading.
        out->append(static_cast<size_t>(2 + 2 * l.depth), ' ');
        out->append(l.name);
        out->append(l.separator);
        out->append(l.value);
        out->push_back('\n');
    }
}

namespace {

void appendJsonNumber(TextBuffer* out, double v) {
    // JSON has no way to write infinity or NaN, so both become null.
    if (!isfinite(v)) {
        out->append("null");
        return;
    }
    // The buffer already holds earlier output, so the place where this number begins is remembered
    // for markAsReal.
    const size_t start = out->size();
    appendShortest(out, v);
    markAsReal(out, start);
}

void appendKey(TextBuffer* out, const char* key) {
    // Opens with a comma, so a member of the same object must already have been written. The key
    // goes out unescaped and has to be plain text.
    out->append(", \"");
    out->append(key);
    out->append("\": ");
}

void appendJsonStats(TextBuffer* out, const char* key, const Distribution& d, bool withMin,
                     bool withMax) {
    appendKey(out, key);
    // The key is written even without values, so a reader finds it in every summary, null where
    // there is nothing to report.
    if (d.count() == 0) {
        out->append("null");
        return;
    }
    const std::vector<double> q = d.quantiles({0.5, 0.95});
    out->push_back('{');
    // The minimum brings its comma after it and the maximum before it, because p50 and p95 between
    // them are always there.
    if (withMin) {
        out->append("\"min\": ");
        appendJsonNumber(out, d.min());
        out->append(", ");
    }
    out->append("\"p50\": ");
    appendJsonNumber(out, q[0]);
    out->append(", \"p95\": ");
    appendJsonNumber(out, q[1]);
    if (withMax) {
        out->append(", \"max\": ");
        appendJsonNumber(out, d.max());
    }
    out->push_back('}');
}

// The presence of each flag, and the quality types and tech masks by value.
void appendJsonPresence(TextBuffer* out, const Summary& s) {
    out->append(", \"presence\": {");
    for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
        out->append(bit == 0 ? "\"" : ", \"");
        out->append(flagName(bit));
        out->append("\": ");
        // A fraction from 0 to 1 here, where the text gives a percentage; the denominator is the
        // same, all fixes.
        appendJsonNumber(out, s.fixes ? static_cast<double>(s.flagCounts[bit]) / s.fixes : 0.0);
    }
    // make_pair turns both literals into const char*, which gives the two pairs the one type the
    // braced list needs.
    for (const auto& [key, counts] : {std::make_pair("quality_type", &s.qualityTypes),
                                      std::make_pair("tech_mask", &s.techMasks)}) {
        // Each round first closes the object before it: presence, then quality_type. The last one,
        // tech_mask, is closed after the loop.
        out->append("}, \"");
        out->append(key);
        out->append("\": {");
        bool first = true;
        for (const auto& c : *counts) {
            out->append(first ? "\"" : ", \"");
            first = false;
            // JSON keys must be strings, hence the quotes around the value; tech masks are in
            // decimal here, though the text shows them in hex.
            appendInt(out, c.first);
            out->append("\": ");
            appendInt(out, c.second);
        }
    }
    out->push_back('}');
}

// The gaps over the threshold, the longest of them, and the time inside
// batches against the time between them.
void appendJsonGaps(TextBuffer* out, const Summary& s, int64_t gapMillis) {
    const double threshold = gapThreshold(gapMillis);
    out->append(", \"gaps\": {\"threshold_s\": ");
    // Null when no threshold was given; the count is then 0 and the list of longest gaps empty.
    appendJsonNumber(out, threshold / kMillisPerSecond);
    out->append(", \"count\": ");
    appendInt(out, gapCount(s, gapMillis));
    out->append(", \"longest\": [");
    bool first = true;
    for (const Gap& g : s.longestGaps) {
        if (static_cast<double>(g.to - g.from) <= threshold) continue;
        out->append(first ? "{\"from\": \"" : ", {\"from\": \"");
        first = false;
        appendIsoTime(out, g.from);
        out->append("\", \"to\": \"");
        appendIsoTime(out, g.to);
        out->append("\", \"seconds\": ");
        appendJsonNumber(out, seconds(g.to - g.from));
        out->append(", \"record\": ");
        appendInt(out, g.record);
        out->append(", \"index\": ");
        appendInt(out, g.index);
        out->push_back('}');
    }
    out->append("], \"time_in_batches_s\": ");
    appendJsonNumber(out, seconds(s.millisInBatches));
    out->append(", \"time_between_batches_s\": ");
    appendJsonNumber(out, seconds(s.millisBetweenBatches));
    out->push_back('}');
}

// Altitude, moving and stopped time, the duplicates dropped.
void appendJsonTrack(TextBuffer* out, const Summary& s, bool dedupe) {
    const Altitudes& a = s.altitude;
    appendKey(out, "altitude_m");
    if (a.have) {
        out->append("{\"min\": ");
        appendJsonNumber(out, a.min);
        out->append(", \"max\": ");
        appendJsonNumber(out, a.max);
        out->append(", \"gain\": ");
        appendJsonNumber(out, a.gain);
        out->append(", \"loss\": ");
        appendJsonNumber(out, a.loss);
        out->append(", \"threshold\": ");
        appendJsonNumber(out, kAltitudeThreshold);
        out->push_back('}');
    } else {
        out->append("null");
    }
    appendKey(out, "moving_s");
    appendJsonNumber(out, seconds(s.movingMillis));
    appendKey(out, "stopped_s");
    appendJsonNumber(out, seconds(s.stoppedMillis));
    appendKey(out, "moving_threshold_mps");
    appendJsonNumber(out, kMovingSpeed);
    appendKey(out, "duplicates_dropped");
    // Null says that duplicates were not looked for, which a 0 would not tell apart from a search
    // that found none.
    if (dedupe) {
        appendInt(out, s.duplicatesDropped);
    } else {
        out->append("null");
    }
}

}  // namespace

void appendSummaryJson(TextBuffer* out, const Summary& s, int64_t gapMillis, bool dedupe) {
    // The name comes first and without a comma, which is what lets every later member start with
    // one.
    out->append("{\"name\": ");
    appendJsonString(out, s.name.c_str());
    const auto count = [&](const char* key, size_t v) {
        appendKey(out, key);
        appendInt(out, v);
    };
    count("records", s.records);
    count("empty_records", s.emptyRecords);
    count("fixes", s.fixes);
    count("absent_entries", s.absentEntries);
    count("with_lat_long", s.withLatLong);
    out->append(", \"first_time\": ");
    // Both times are written in one branch, as they are known or unknown together, and both keys
    // appear either way.
    if (s.haveTime) {
        out->push_back('"');
        appendIsoTime(out, s.firstTime);
        out->append("\", \"last_time\": \"");
        appendIsoTime(out, s.lastTime);
        out->push_back('"');
    } else {
        out->append("null, \"last_time\": null");
    }
    appendKey(out, "duration_s");
    appendJsonNumber(out,
                     s.haveTime ? millisBetween(s.firstTime, s.lastTime) / kMillisPerSecond : 0);
    appendKey(out, "median_interval_s");
    appendJsonNumber(out, s.intervals.quantile(0.5) / kMillisPerSecond);
    appendKey(out, "distance_m");
    // Scaled, rounded and scaled back: 12.34567 m becomes 12346 and is written as 12.346.
    appendJsonNumber(out, round(s.distanceMetres() * 1000) / 1000);  // to the millimetre
    appendJsonTrack(out, s, dedupe);
    appendJsonStats(out, "speed_mps", s.speeds, true, true);
    appendJsonStats(out, "implied_speed_mps", s.impliedSpeeds, false, true);
    appendJsonStats(out, "accuracy_m", s.accuracies, false, true);
    appendJsonStats(out, "vertical_accuracy_m", s.verticalAccuracies, false, false);
    appendJsonPresence(out, s);
    appendJsonGaps(out, s, gapMillis);
    // May be larger than the length of the array that follows, which stops at kMaxAnomalies
    // entries.
    count("anomalies_total", s.anomalyCount);
    out->append(", \"anomalies\": [");
    for (size_t i = 0; i < s.anomalies.size(); ++i) {
        const Anomaly& a = s.anomalies[i];
        out->append(i == 0 ? "{\"kind\": \"" : ", {\"kind\": \"");
        out->append(a.kind);
        out->push_back('"');
        // The count helper starts with a comma, so it can be used inside this object only once the
        // kind has been written.
        count("record", a.record);
        count("index", a.index);
        out->append(", \"time\": \"");
        appendIsoTime(out, a.time);
        out->append("\"}");
    }
    out->append("]}");
}
