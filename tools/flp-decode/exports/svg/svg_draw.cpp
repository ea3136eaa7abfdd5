// The SVG picture's drawing helpers: formatted pieces, text, boxes, round
// numbers for axes, and time spans in words.
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>

#include "exports/svg/svg_parts.h"
#include "views/value_format.h"

namespace svg {

const char kTrackColour[] = "#d0021b";
const char kAccuracyColour[] = "#4a90d9";
const char kSpeedColour[] = "#2e7d32";
const char kStartColour[] = "#2e7d32";
const char kEndColour[] = "#222222";
const char kGapColour[] = "#ead9b4";
const char kBatchColour[] = "#c8b48a";
const char kEmptyColour[] = "#e67e22";
const char kAbsentColour[] = "#777777";

// Formats into a buffer on the stack and, only when the text does not fit, once more into a string
// of the right size. Nothing is added if formatting fails or gives no text.
void put(Output* out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up |args|, so a second pass needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    const int n = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n > 0 && static_cast<size_t>(n) < sizeof(buffer)) {
        out->buffer.append(buffer, static_cast<size_t>(n));
    } else if (n > 0) {  // a long one
        // |n| leaves out the terminating zero, which vsnprintf writes too: hence one byte more
        // here and only |n| appended.
        std::string long_(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(&long_[0], long_.size(), format, again);
        out->buffer.append(long_.data(), static_cast<size_t>(n));
    }
    va_end(again);
    flushIfFull(out);
}

// |s| is escaped, but |extra| is put in the tag as it is and must begin with a space.
void text(Output* out, double x, double y, const std::string& s, const char* extra) {
    put(out, "<text x=\"%.1f\" y=\"%.1f\"%s>", x, y, extra);
    appendXmlText(&out->buffer, s);
    out->buffer.append("</text>\n");
}

// An estimate, at 0.58 of the font size per character. UTF-8 continuation bytes are skipped, so
// "12°" counts as 3, not 4.
double textWidth(const std::string& s, double size) {
    size_t chars = 0;
    for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
    return 0.58 * size * static_cast<double>(chars);
}

const char* plural(size_t n, const char* many) {
    return n == 1 ? "" : many;
}

namespace {

// |n| with its thousands apart: 1,970.
std::string grouped(double n) {
    std::string digits = strprintf("%.0f", n);
    // Works from the right, so places still to come do not shift: 1234567, 1234,567, 1,234,567.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

// Picks the two largest units that fit, rounding down: 93784 s is "1 d 2 h". From 1000 days on it
// gives years of the mean Gregorian length, so 1000 days are "2.7 years".
std::string duration(double millis) {
    const double s = floor(millis / kMillisPerSecond);
    const double days = floor(s / 86400);
    if (s < 60) return strprintf("%.1f s", millis / kMillisPerSecond);
    if (s < 3600) return strprintf("%.0f min %.0f s", floor(s / 60), fmod(s, 60));
    if (s < 86400) return strprintf("%.0f h %.0f min", floor(s / 3600), fmod(floor(s / 60), 60));
    if (days < 1000) return strprintf("%.0f d %.0f h", days, fmod(floor(s / 3600), 24));
    const double years = s / (365.2425 * 86400);
    return (years < 10 ? strprintf("%.1f", years) : grouped(round(years))) + " years";
}

bool crosses(const Box& b, double x0, double y0, double x1, double y1) {
    if (b.contains(x0, y0) || b.contains(x1, y1)) return true;
    if (std::max(x0, x1) < b.x0 || std::min(x0, x1) > b.x1 || std::max(y0, y1) < b.y0 ||
        std::min(y0, y1) > b.y1) {
        return false;
    }
    // Clipped against the box's sides (Liang-Barsky).
    double t0 = 0, t1 = 1;
    // A point at |t| along the segment is inside where t * p[i] <= q[i] for all four sides. For a
    // box from 0 to 10 both ways and a segment from (-5, 5) to (15, 5), t0 becomes 0.25 and t1
    // 0.75, so it crosses.
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - b.x0, b.x1 - x0, y0 - b.y0, b.y1 - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: either wholly beyond it or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        if (p[i] > 0) t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

// The largest of 1, 2 or 5 times a power of ten that is not above |value|, which must be positive:
// 37 gives 20.
double roundStep(double value) {
    const double p = pow(10.0, floor(log10(value)));
    for (double m : {5.0, 2.0, 1.0}) {
        if (m * p <= value) return m * p;
    }
    return p;
}

// The step is rounded down, so there can be more than |lines| lines: 0 to 9 with 4 gives step 2
// and five lines. The floor of 1e-9 keeps the step positive when |lo| equals |hi|.
std::vector<double> gridLines(double lo, double hi, int lines, double* step) {
    *step = roundStep(std::max((hi - lo) / lines, 1e-9));
    std::vector<double> out;
    const double first = ceil(lo / *step) * *step;
    for (int k = 0; k <= 2 * lines + 2; ++k) {  // bounded: far from 0, a step may not add
        const double v = first + k * *step;
        // The slack keeps a line that rounding has put just past |hi|.
        if (v > hi + *step * 1e-9) break;
        out.push_back(v);
    }
    if (out.empty()) out.push_back(lo);
    return out;
}

// 0.05 needs 2 decimals and 20 needs none; the 1e-9 stops a rounding error in the logarithm from
// adding one.
int decimalsFor(double step) {
    return std::min(8, std::max(0, static_cast<int>(ceil(-log10(step) - 1e-9))));
}

}  // namespace svg
