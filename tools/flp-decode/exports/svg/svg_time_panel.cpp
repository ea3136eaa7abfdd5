// The SVG's panel of horizontal accuracy and speed against clock time
// (UTC), below the map: a line through the fixes of each stretch between
// gaps (a marker on each while they are few, each pixel column's range
// once they outnumber the columns), every gap shaded and at least a few
// pixels wide, the long ones cut out of the axis as marked breaks, record
// boundaries where they stand apart, empty records and absent entries
// beneath the axis. A series with no value says so.
#include <math.h>

#include <algorithm>
#include <queue>
#include <unordered_set>

#include "exports/svg/svg_parts.h"
#include "views/value_format.h"

namespace svg {

namespace {

// Gaps drawn narrower than this are widened to it, so that each is seen.
constexpr double kMinGapWidth = 2.5;
// Record boundaries closer than this to their neighbours are not drawn.
constexpr double kBatchSpacing = 8;
// The longest gaps the axis may be broken at are taken from these.
constexpr size_t kBreakCandidates = 4 * kMaxBreaks;

bool accuracyOf(const FlpBatchLogEntry& e, double* v) {
    *v = e.accuracy;
    return has(e, HAS_ACCURACY) && isfinite(e.accuracy);
}
bool speedOf(const FlpBatchLogEntry& e, double* v) {
    *v = e.speed;
    return has(e, HAS_SPEED) && isfinite(e.speed);
}

struct TimePanel {
    double left = kMargin, width = kWidth - 2 * kMargin;
    double top = kTitleHeight + kMapHeight + 16, height = kPlotHeight - 80;
    TimeAxis axis;
    double accTop = 1, speedTop = 1;
    std::vector<double> accTicks, speedTicks;
    size_t accValues = 0, speedValues = 0;

    double bottom() const { return top + height; }
    double x(int64_t t) const { return axis.x(t); }
    double yAcc(double v) const { return bottom() - std::min(v, accTop) / accTop * height; }
    double ySpeed(double v) const { return bottom() - std::min(v, speedTop) / speedTop * height; }
};

// The panel fitted to the points: one pass for the values' ranges and the
// longest gaps, then the axis broken at those that need it.
TimePanel fitTimePanel(const TrackPoints& points, int64_t gapMillis) {
    TimePanel p;
    int64_t t0 = timeOf(points.front()), t1 = timeOf(points.back());
    if (millisBetween(t0, t1) < kMillisPerSecond && t0 > INT64_MIN / 2 && t1 < INT64_MAX / 2) {
        t0 -= 30 * kMillisPerSecond;  // a moment: a minute around it, the fixes in its middle
        t1 += 30 * kMillisPerSecond;
    }
    double maxAcc = 0, maxSpeed = 0, v;
    const auto shorter = [](const AxisBreak& a, const AxisBreak& b) {
        return millisBetween(a.from, a.to) > millisBetween(b.from, b.to);
    };
    std::priority_queue<AxisBreak, std::vector<AxisBreak>, decltype(shorter)> longest(shorter);
    StretchReader reader(points, gapMillis);
    for (const TrackPoint* tp = reader.next(); tp != nullptr; tp = reader.next()) {
        if (accuracyOf(tp->entry, &v)) maxAcc = std::max(maxAcc, v), ++p.accValues;
        if (speedOf(tp->entry, &v)) maxSpeed = std::max(maxSpeed, v), ++p.speedValues;
        if (!reader.starts() || reader.index() == 0) continue;
        longest.push(AxisBreak{timeOf(reader.previous()), timeOf(*tp)});
        if (longest.size() > kBreakCandidates) longest.pop();
    }
    std::vector<AxisBreak> gaps;
    for (; !longest.empty(); longest.pop()) gaps.push_back(longest.top());
    p.axis = TimeAxis(p.left, p.width, t0, t1, chooseBreaks(gaps, p.left, p.width, t0, t1));
    double accStep, speedStep;
    p.accTicks = gridLines(0, std::min(1e300, std::max(1.0, maxAcc) * 1.1), 4, &accStep);
    p.speedTicks = gridLines(0, std::min(1e300, std::max(1.0, maxSpeed) * 1.1), 4, &speedStep);
    p.accTop = p.accTicks.back() + accStep;
    p.speedTop = p.speedTicks.back() + speedStep;
    return p;
}

// The value axes, labelled outside the panel, where their series has values.
void drawValueAxes(Output* out, const TimePanel& p) {
    for (double v : p.accTicks) {
        put(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#eee\"/>\n",
            p.left, p.yAcc(v), p.left + p.width, p.yAcc(v));
        if (p.accValues == 0) continue;
        text(out, p.left - 4, std::max(p.top + 8, p.yAcc(v) + 4), strprintf("%.4g m", v),
             " text-anchor=\"end\" font-size=\"11\" fill=\"#4a90d9\"");
    }
    for (double v : p.speedTicks) {
        if (p.speedValues == 0) break;
        text(out, p.left + p.width + 4, std::max(p.top + 8, p.ySpeed(v) + 4),
             strprintf("%.3g m/s", v), " font-size=\"11\" fill=\"#2e7d32\"");
    }
}

// Every gap that is not a break, shaded at least kMinGapWidth wide; gaps
// that fall together are drawn as one.
void drawGaps(Output* out, const TrackPoints& points, const TimePanel& p, int64_t gapMillis) {
    double from = 0, to = -1e9;
    const auto shade = [&]() {
        if (to < from) return;
        put(out,
            "<rect class=\"gap\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
            "fill=\"%s\"/>\n",
            from, p.top + 1, to - from, p.height - 2, kGapColour);
    };
    StretchReader reader(points, gapMillis);
    for (const TrackPoint* tp = reader.next(); tp != nullptr; tp = reader.next()) {
        if (!reader.starts() || reader.index() == 0) continue;
        const int64_t a = timeOf(reader.previous()), b = timeOf(*tp);
        const bool isBreak = std::any_of(p.axis.breaks().begin(), p.axis.breaks().end(),
                                         [&](const AxisBreak& k) { return k.from == a; });
        if (isBreak) continue;
        double x0 = p.x(a), x1 = p.x(b);
        if (x1 - x0 < kMinGapWidth) x0 = (x0 + x1 - kMinGapWidth) / 2, x1 = x0 + kMinGapWidth;
        if (x0 > to + 1) {
            shade();
            from = x0;
        }
        to = std::max(to, x1);
    }
    shade();
}

// Record boundaries, each drawn where its neighbours stand kBatchSpacing
// or more apart from it; the number drawn and the number there are.
void drawBatches(Output* out, const TrackPoints& points, const TimePanel& p, size_t* drawn,
                 size_t* boundaries) {
    double before = -1e9, pending = -1e9;
    bool havePending = false;
    const auto draw = [&](double x) {
        put(out,
            "<line class=\"batch\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
            "stroke-width=\"0.6\" stroke-opacity=\"0.7\"/>\n",
            x, p.top, x, p.bottom(), kBatchColour);
        ++*drawn;
    };
    PointReader reader(points);
    uint32_t record = 0;
    for (const TrackPoint* tp = reader.next(); tp != nullptr; tp = reader.next()) {
        const bool boundary = reader.index() > 0 && tp->recordInRun != record;
        record = tp->recordInRun;
        if (!boundary) continue;
        ++*boundaries;
        const double x = p.x(timeOf(*tp));
        if (havePending && pending - before >= kBatchSpacing && x - pending >= kBatchSpacing) {
            draw(pending);
        }
        if (havePending) before = pending;
        pending = x, havePending = true;
    }
    if (havePending && pending - before >= kBatchSpacing) draw(pending);
}

}  // namespace

namespace {

std::string panelHeading(const TrackPoints& points) {
    const std::string title = "Horizontal accuracy and speed against time";
    if (points.empty()) return title;
    const std::string iso0 = isoTime(timeOf(points.front())), iso1 = isoTime(timeOf(points.back()));
    const std::string d0 = iso0.substr(0, iso0.find('T')), d1 = iso1.substr(0, iso1.find('T'));
    return title + " (UTC, " + (d0 == d1 ? d0 : d0 + " to " + d1) + ")";
}

// Says in the panel which series has no value at all.
void sayNoValues(Output* out, const TimePanel& p) {
    if (p.accValues > 0 && p.speedValues > 0) return;
    const std::string what = p.accValues == 0 && p.speedValues == 0 ? "no accuracy or speed values"
                             : p.accValues == 0                     ? "no accuracy values"
                                                                    : "no speed values";
    const char* colour = p.accValues == 0 && p.speedValues == 0 ? "#555"
                         : p.accValues == 0                     ? kAccuracyColour
                                                                : kSpeedColour;
    text(out, p.left + p.width / 2, p.top + 22, what + " (no fix has one)",
         strprintf(" class=\"no-values\" text-anchor=\"middle\" font-size=\"13\" fill=\"%s\" "
                   "stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"",
                   colour)
                 .c_str());
}

}  // namespace

void drawTimePanel(Output* out, const Track& track, const TrackPoints& points, int64_t gapMillis,
                   bool groupSeries) {
    const TimePanel frame;
    text(out, kMargin, frame.top - 8, panelHeading(points), " font-weight=\"bold\"");
    put(out,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
        "stroke=\"#999\"/>\n",
        frame.left, frame.top, frame.width, frame.height);
    if (points.empty()) return;
    const TimePanel p = fitTimePanel(points, gapMillis);
    drawGaps(out, points, p, gapMillis);
    size_t batchesDrawn = 0, boundaries = 0;
    drawBatches(out, points, p, &batchesDrawn, &boundaries);
    if (groupSeries) out->buffer.append("<g class=\"static-series\">\n");
    drawValueAxes(out, p);
    drawSeries(
            out, points, p.axis, p.left, p.width, gapMillis, accuracyOf,
            [&](double v) { return p.yAcc(v); }, kAccuracyColour, "");
    drawSeries(
            out, points, p.axis, p.left, p.width, gapMillis, speedOf,
            [&](double v) { return p.ySpeed(v); }, kSpeedColour, " stroke-dasharray=\"5,3\"");
    if (groupSeries) out->buffer.append("</g>\n");
    drawBreaks(out, p.axis, p.top, p.bottom());
    drawTimeTicks(out, p.axis, p.bottom());
    drawMarks(out, track, p.axis, p.bottom() - 1);
    if (groupSeries) out->buffer.append("<g class=\"static-series\">\n");
    sayNoValues(out, p);
    if (groupSeries) out->buffer.append("</g>\n");
    drawTimeLegend(out, track, p.bottom() + 46, batchesDrawn, boundaries, !p.axis.breaks().empty(),
                   groupSeries);
}

PanelFrame timePanelFrame(const TrackPoints& points, int64_t gapMillis) {
    const TimePanel p = fitTimePanel(points, gapMillis);
    return PanelFrame{p.left, p.top, p.width, p.height, p.axis};
}

}  // namespace svg
