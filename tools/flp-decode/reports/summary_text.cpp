// The summary written out: a text block, or one JSON object.
#include <math.h>

#include "model/times.h"
#include "reports/summary.h"

namespace {

// Intervals over |gapMillis| are gaps; 0: none is (one segment).
double gapThreshold(int64_t gapMillis) {
    return gapMillis > 0 ? static_cast<double>(gapMillis) : INFINITY;
}

// The gaps: intervals over the threshold, counted on the exact intervals.
size_t gapCount(const Summary& s, int64_t gapMillis) {
    return gapMillis > 0 ? s.intervals.countAbove(gapThreshold(gapMillis)) : 0;
}

double seconds(int64_t millis) {
    return static_cast<double>(millis) / kMillisPerSecond;
}

// " min 1.0, median 2.0, p95 3.0, max 4.0" of what there is.
void appendStats(TextBuffer* out, const Distribution& d, bool withMin, bool withMax,
                 const char* unit) {
    if (d.count() == 0) {
        out->append(" none");
        return;
    }
    const std::vector<double> q = d.quantiles({0.5, 0.95});
    const auto put = [&](const char* name, double v) {
        out->append(name);
        out->append(strprintf("%.2f", v));
        out->append(unit);
    };
    if (withMin) put(" min ", d.min());
    put(withMin ? ", median " : " median ", q[0]);
    put(", p95 ", q[1]);
    if (withMax) put(", max ", d.max());
}

void appendCounts(TextBuffer* out, const std::map<int64_t, size_t>& counts, bool hex) {
    bool first = true;
    for (const auto& c : counts) {
        out->append(first ? " " : ", ");
        first = false;
        if (hex) {
            out->append("0x");
            appendHex(out, static_cast<uint64_t>(c.first));
        } else {
            appendInt(out, c.first);
        }
        out->append(": ");
        appendInt(out, c.second);
    }
    if (first) out->append(" none");
}

// Altitude, moving time and the duplicates dropped.
void appendTrackText(TextBuffer* out, const Summary& s, bool dedupe) {
    const Altitudes& a = s.altitude;
    if (a.have) {
        out->append(
                strprintf("  altitude: min %.1f m, max %.1f m; gain %.1f m, loss %.1f m "
                          "(changes of %.0f m or more)\n",
                          a.min, a.max, a.gain, a.loss, kAltitudeThreshold));
    } else {
        out->append("  altitude: none\n");
    }
    out->append(
            strprintf("  moving %.1f s, stopped %.1f s (between positions, faster than "
                      "%.0f km/h: moving)\n",
                      seconds(s.movingMillis), seconds(s.stoppedMillis), kMovingSpeed * 3.6));
    if (dedupe) out->append(strprintf("  duplicates dropped: %zu\n", s.duplicatesDropped));
}

void appendGapsText(TextBuffer* out, const Summary& s, int64_t gapMillis) {
    const double threshold = gapThreshold(gapMillis);
    if (gapMillis > 0) {
        // Every millisecond's digit the gap has: over 2.007 s, not 2.0.
        out->append(strprintf("\n  gaps over %s s: %zu", secondsOfMillis(gapMillis, 1).c_str(),
                              gapCount(s, gapMillis)));
    } else {
        out->append("\n  gaps: none (one segment)");
    }
    for (const Gap& g : s.longestGaps) {
        if (static_cast<double>(g.to - g.from) <= threshold) continue;
        out->append("; " + secondsOfMillis(g.to - g.from, 1) + " s from ");
        appendIsoTime(out, g.from);
        out->append(strprintf(" (before record %zu fix %u)", g.record, g.index));
    }
    out->append(strprintf("\n  time inside batches %.1f s, between batches %.1f s\n",
                          seconds(s.millisInBatches), seconds(s.millisBetweenBatches)));
}

}  // namespace

void appendSummaryText(TextBuffer* out, const Summary& s, int64_t gapMillis, bool dedupe) {
    out->append(s.name);
    out->append(
            strprintf("\n  records: %zu (%zu empty); fixes: %zu (%zu absent entries, "
                      "%zu with HAS_LAT_LONG)\n",
                      s.records, s.emptyRecords, s.fixes, s.absentEntries, s.withLatLong));
    if (s.haveTime) {
        const std::string interval =
                s.intervals.count()
                        ? strprintf("%.3f s", s.intervals.quantile(0.5) / kMillisPerSecond)
                        : std::string("none (no two fixes apart in time)");
        out->append(strprintf("  time: %s to %s (%.1f s); median interval %s\n",
                              isoTime(s.firstTime).c_str(), isoTime(s.lastTime).c_str(),
                              millisBetween(s.firstTime, s.lastTime) / kMillisPerSecond,
                              interval.c_str()));
    }
    out->append(strprintf("  distance: %.1f m along the track (geodesic, WGS84)\n",
                          s.distanceMetres()));
    appendTrackText(out, s, dedupe);
    out->append("  speed reported:");
    appendStats(out, s.speeds, true, true, " m/s");
    out->append("\n  speed implied by the positions:");
    appendStats(out, s.impliedSpeeds, false, true, " m/s");
    out->append("\n  horizontal accuracy:");
    appendStats(out, s.accuracies, false, true, " m");
    out->append("\n  vertical accuracy:");
    appendStats(out, s.verticalAccuracies, false, false, " m");
    out->append("\n  present:");
    for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
        out->append(strprintf("%s %s %.1f%%", bit == 0 ? "" : ",", flagName(bit),
                              s.fixes ? 100.0 * s.flagCounts[bit] / s.fixes : 0.0));
    }
    out->append("\n  quality_type:");
    appendCounts(out, s.qualityTypes, false);
    out->append("\n  tech_mask:");
    appendCounts(out, s.techMasks, true);
    appendGapsText(out, s, gapMillis);
    out->append(strprintf("  anomalies: %zu\n", s.anomalyCount));
    for (const Anomaly& a : s.anomalies) {
        out->append(strprintf("    %s: record %zu fix %u at ", a.kind, a.record, a.index));
        appendIsoTime(out, a.time);
        out->push_back('\n');
    }
}

namespace {

void appendJsonNumber(TextBuffer* out, double v) {
    if (!isfinite(v)) {
        out->append("null");
        return;
    }
    const size_t start = out->size();
    appendShortest(out, v);
    markAsReal(out, start);
}

void appendKey(TextBuffer* out, const char* key) {
    out->append(", \"");
    out->append(key);
    out->append("\": ");
}

void appendJsonStats(TextBuffer* out, const char* key, const Distribution& d, bool withMin,
                     bool withMax) {
    appendKey(out, key);
    if (d.count() == 0) {
        out->append("null");
        return;
    }
    const std::vector<double> q = d.quantiles({0.5, 0.95});
    out->push_back('{');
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
        appendJsonNumber(out, s.fixes ? static_cast<double>(s.flagCounts[bit]) / s.fixes : 0.0);
    }
    for (const auto& [key, counts] : {std::make_pair("quality_type", &s.qualityTypes),
                                      std::make_pair("tech_mask", &s.techMasks)}) {
        out->append("}, \"");
        out->append(key);
        out->append("\": {");
        bool first = true;
        for (const auto& c : *counts) {
            out->append(first ? "\"" : ", \"");
            first = false;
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
    if (dedupe) {
        appendInt(out, s.duplicatesDropped);
    } else {
        out->append("null");
    }
}

}  // namespace

void appendSummaryJson(TextBuffer* out, const Summary& s, int64_t gapMillis, bool dedupe) {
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
    appendJsonNumber(out, round(s.distanceMetres() * 1000) / 1000);  // to the millimetre
    appendJsonTrack(out, s, dedupe);
    appendJsonStats(out, "speed_mps", s.speeds, true, true);
    appendJsonStats(out, "implied_speed_mps", s.impliedSpeeds, false, true);
    appendJsonStats(out, "accuracy_m", s.accuracies, false, true);
    appendJsonStats(out, "vertical_accuracy_m", s.verticalAccuracies, false, false);
    appendJsonPresence(out, s);
    appendJsonGaps(out, s, gapMillis);
    count("anomalies_total", s.anomalyCount);
    out->append(", \"anomalies\": [");
    for (size_t i = 0; i < s.anomalies.size(); ++i) {
        const Anomaly& a = s.anomalies[i];
        out->append(i == 0 ? "{\"kind\": \"" : ", {\"kind\": \"");
        out->append(a.kind);
        out->push_back('"');
        count("record", a.record);
        count("index", a.index);
        out->append(", \"time\": \"");
        appendIsoTime(out, a.time);
        out->append("\"}");
    }
    out->append("]}");
}
