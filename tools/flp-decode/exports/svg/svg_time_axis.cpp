// The time panel's axis of clock time (UTC), broken at long gaps: each
// long gap is drawn as a marked break of fixed width, so that the stretches
// of fixes either side keep the width their time needs, and a stretch too
// short for the scale (a lone fix) still gets room for its marker. Ticks
// are round clock times within each piece, the date beneath them where it
// changes.
#include <math.h>

#include <algorithm>

#include "exports/svg/svg_parts.h"
#include "views/value_format.h"

namespace svg {

namespace {

// The least a piece of the axis is given: room for a lone fix's marker.
constexpr double kMinPieceWidth = 24;
// Pixels between the ticks a piece is given.
constexpr double kTickSpacing = 110;

double span(int64_t a, int64_t b) {
    return std::max(0.0, millisBetween(a, b));
}

// A round step of clock time for about |ticks| ticks over |ms|.
int64_t timeStep(double ms, int ticks) {
    static const int64_t kSteps[] = {1,        2,        5,        10,        20,       50,
                                     100,      200,      500,      1000,      2000,     5000,
                                     10000,    15000,    30000,    60000,     120000,   300000,
                                     600000,   900000,   1800000,  3600000,   7200000,  10800000,
                                     21600000, 43200000, 86400000, 172800000, 604800000};
    for (int64_t s : kSteps) {
        if (ms / static_cast<double>(s) <= ticks) return s;
    }
    const double days = ms / ticks / 86400000.0;
    const double d = roundStep(std::max(1.0, days)) * 2;
    return d * 86400000.0 < 9e18 ? static_cast<int64_t>(d * 86400000.0) : INT64_MAX / 4;
}

// The label of a tick at |t| for ticks |step| apart: the clock time, or
// the date once the ticks are days apart.
std::string clockLabel(int64_t t, int64_t step) {
    const std::string iso = isoTime(t);  // YYYY-MM-DDTHH:MM:SS.mmmZ, the year maybe longer
    const size_t tee = iso.find('T');
    if (step >= 86400000) return iso.substr(0, tee);
    if (step >= 60000) return iso.substr(tee + 1, 5);
    if (step >= 1000) return iso.substr(tee + 1, 8);
    return iso.substr(tee + 1, 12);
}

std::string dateOf(int64_t t) {
    const std::string iso = isoTime(t);
    return iso.substr(0, iso.find('T'));
}

}  // namespace

TimeAxis::TimeAxis(double left, double width, int64_t t0, int64_t t1, std::vector<AxisBreak> breaks)
    : breaks_(std::move(breaks)) {
    std::sort(breaks_.begin(), breaks_.end(),
              [](const AxisBreak& a, const AxisBreak& b) { return a.from < b.from; });
    from_.push_back(t0);
    for (const AxisBreak& b : breaks_) {
        to_.push_back(b.from);
        from_.push_back(b.to);
    }
    to_.push_back(t1);
    layOut(left, width);
}

// Each piece as wide as its time at one scale, those that would be
// narrower than kMinPieceWidth given that much and the scale taken again.
void TimeAxis::layOut(double left, double width) {
    const size_t n = from_.size();
    const double room = width - kBreakWidth * static_cast<double>(n - 1);
    std::vector<bool> narrow(n, false);
    for (size_t round = 0; round <= n; ++round) {
        double time = 0, fixed = 0;
        for (size_t i = 0; i < n; ++i) {
            if (narrow[i])
                fixed += kMinPieceWidth;
            else
                time += span(from_[i], to_[i]);
        }
        scale_ = time > 0 ? std::max(0.0, room - fixed) / time : 0;
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            if (!narrow[i] && span(from_[i], to_[i]) * scale_ < kMinPieceWidth && n > 1) {
                narrow[i] = changed = true;
            }
        }
        if (!changed) break;
    }
    double x = left;
    for (size_t i = 0; i < n; ++i) {
        const double drawn = span(from_[i], to_[i]) * scale_;
        left_.push_back(x);
        width_.push_back(narrow[i] ? kMinPieceWidth : drawn);
        pad_.push_back((width_.back() - drawn) / 2);
        x += width_.back() + kBreakWidth;
    }
}

double TimeAxis::x(int64_t t) const {
    // The piece that holds t, or the break after it.
    const size_t i = static_cast<size_t>(std::max<ptrdiff_t>(
            0, std::upper_bound(from_.begin(), from_.end(), t) - from_.begin() - 1));
    if (i + 1 < from_.size() && t > to_[i]) {
        return left_[i] + width_[i] +
               kBreakWidth * millisBetween(to_[i], t) / millisBetween(to_[i], from_[i + 1]);
    }
    return left_[i] + pad_[i] + millisBetween(from_[i], t) * scale_;
}

std::vector<AxisBreak> chooseBreaks(std::vector<AxisBreak> gaps, double left, double width,
                                    int64_t t0, int64_t t1) {
    std::sort(gaps.begin(), gaps.end(), [](const AxisBreak& a, const AxisBreak& b) {
        return span(a.from, a.to) > span(b.from, b.to);
    });
    const double wide = std::max(3 * kBreakWidth, width / 12);
    std::vector<AxisBreak> chosen;
    for (const AxisBreak& g : gaps) {
        if (chosen.size() == kMaxBreaks) break;
        const TimeAxis axis(left, width, t0, t1, chosen);
        // As wide as the axis draws it now, between its fixes.
        if (axis.x(g.to) - axis.x(g.from) > wide) chosen.push_back(g);
    }
    return chosen;
}

void drawTimeTicks(Output* out, const TimeAxis& axis, double bottom) {
    const bool days = dateOf(axis.t0()) != dateOf(axis.t1());
    double lastRight = -1e9, lastDateRight = -1e9;
    std::string lastDate;
    for (size_t i = 0; i < axis.pieces(); ++i) {
        const int64_t from = axis.pieceFrom(i), to = axis.pieceTo(i);
        const int ticks = std::max(1, static_cast<int>(axis.pieceWidth(i) / kTickSpacing));
        const int64_t step = timeStep(std::max(1.0, span(from, to)), ticks);
        std::vector<int64_t> at;
        const double first = ceil(static_cast<double>(from) / static_cast<double>(step));
        for (int k = 0; k < 40; ++k) {
            const double t = (first + k) * static_cast<double>(step);
            if (t > static_cast<double>(to) || t > 9.2e18) break;
            at.push_back(static_cast<int64_t>(t));
        }
        // A piece too short for a round tick: its middle, to the second.
        const bool middle = at.empty() || span(from, to) < kMillisPerSecond;
        if (middle) at.clear();
        if (middle) at.push_back(from + static_cast<int64_t>(span(from, to) / 2));
        for (int64_t tick : at) {
            const double x = axis.x(tick);
            const std::string label = clockLabel(tick, middle ? 1000 : step);
            const double w = textWidth(label, 11);
            put(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#999\"/>\n", x,
                bottom, x, bottom + 4);
            if (x - w / 2 < lastRight + 6) continue;
            lastRight = x + w / 2;
            text(out, x, bottom + 15, label,
                 " text-anchor=\"middle\" font-size=\"11\" fill=\"#555\"");
            const std::string date = dateOf(tick);
            if (!days || step >= 86400000 || date == lastDate || x - 32 < lastDateRight + 6) {
                continue;
            }
            lastDate = date;
            lastDateRight = x + 32;
            text(out, x, bottom + 28, date,
                 " text-anchor=\"middle\" font-size=\"10\" fill=\"#333\" class=\"date\"");
        }
    }
}

void drawBreaks(Output* out, const TimeAxis& axis, double top, double bottom) {
    for (const AxisBreak& b : axis.breaks()) {
        const double x0 = axis.x(b.from), x1 = x0 + kBreakWidth, mid = (x0 + x1) / 2;
        put(out,
            "<g class=\"axis-break\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
            "fill=\"white\"/>",
            x0, top - 1, kBreakWidth, bottom - top + 10);
        for (double x : {x0 + 2, x1 - 2}) {  // the break's two wavy edges
            std::string d = strprintf("M%.1f %.1f", x, top - 1);
            for (double y = top - 1; y < bottom + 6; y += 8) {
                d += strprintf("q3 2 0 4q-3 2 0 4");
            }
            put(out, "<path d=\"%s\" fill=\"none\" stroke=\"#888\"/>", d.c_str());
        }
        const std::string label = duration(span(b.from, b.to)) + " gap";
        put(out,
            "<text transform=\"rotate(-90 %.1f %.1f)\" x=\"%.1f\" y=\"%.1f\" "
            "text-anchor=\"middle\" font-size=\"9\" fill=\"#555\">",
            mid, (top + bottom) / 2, mid, (top + bottom) / 2 + 3);
        appendXmlText(&out->buffer, label);
        out->buffer.append("</text></g>\n");
    }
}

}  // namespace svg
