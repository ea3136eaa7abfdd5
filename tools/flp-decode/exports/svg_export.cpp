// The SVG picture of a track: a title, a map of the fixes with their
// accuracy and a legend, a panel of accuracy and speed against time, and a
// caption of what was drawn and left out. Each part is drawn by a function
// of its own, in the order the document holds them.
//
// The map is a tangent-plane projection (GeographicLib's LocalCartesian)
// centred on the track, true to the ground near the track wherever it lies:
// at a pole and across the antimeridian alike. Whatever the track's length
// the picture stays a few MB: the line keeps only what its pixels can show,
// accuracy circles and fix dots are thinned to one per few pixels, and the
// time panel is drawn per pixel column once there are more fixes than
// columns.
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "exports/exports.h"
#include "views/value_format.h"

namespace {

constexpr double kDegreesPerRadian = 180 / M_PI;
constexpr double kEarthRadius = 6371008.8;  // the mean radius, for the graticule's extent only

constexpr double kWidth = 900;
constexpr double kTitleHeight = 56;
constexpr double kMapHeight = 520;
constexpr double kPlotHeight = 230;
constexpr double kFooterHeight = 30;
constexpr double kHeight = kTitleHeight + kMapHeight + kPlotHeight + kFooterHeight;
constexpr double kMargin = 60;

const char kTrackColour[] = "#d0021b";
const char kAccuracyColour[] = "#4a90d9";
const char kSpeedColour[] = "#2e7d32";
const char kStartColour[] = "#2e7d32";
const char kEndColour[] = "#222222";
const char kGapColour[] = "#f0e6d2";
const char kBatchColour[] = "#c8b48a";
const char kEmptyColour[] = "#e67e22";
const char kAbsentColour[] = "#777777";

// What the picture may hold at most, so that it stays a few MB.
constexpr size_t kMaxLinePoints = 40000;
constexpr size_t kMaxCircles = 1500;
constexpr size_t kMaxDots = 4000;

// --- drawing ---

void put(Output* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void put(Output* out, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n > 0 && static_cast<size_t>(n) < sizeof(text)) {
        out->buffer.append(text, static_cast<size_t>(n));
    } else if (n > 0) {  // a long one: the points of a line
        std::string long_(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(&long_[0], long_.size(), format, again);
        out->buffer.append(long_.data(), static_cast<size_t>(n));
    }
    va_end(again);
    flushIfFull(out);
}

void svgText(Output* out, double x, double y, const std::string& text, const char* extra = "") {
    put(out, "<text x=\"%.1f\" y=\"%.1f\"%s>", x, y, extra);
    appendXmlText(&out->buffer, text);
    out->buffer.append("</text>\n");
}

// About how wide |text| is at |size| px of sans-serif.
double textWidth(const std::string& text, double size = 12) {
    size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return 0.58 * size * static_cast<double>(chars);
}

struct Box {
    double x0, y0, x1, y1;
    bool overlaps(const Box& b) const { return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
    bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// --- numbers for axes ---

// 1, 2 or 5 times a power of ten, at most |value|.
double roundStep(double value) {
    const double p = pow(10.0, floor(log10(value)));
    for (double m : {5.0, 2.0, 1.0}) {
        if (m * p <= value) return m * p;
    }
    return p;
}

// Grid lines at multiples of a round step, about |lines| of them in [lo, hi].
std::vector<double> gridLines(double lo, double hi, int lines, double* step) {
    *step = roundStep(std::max((hi - lo) / lines, 1e-9));
    std::vector<double> out;
    const double first = ceil(lo / *step) * *step;
    for (int k = 0; k <= 2 * lines + 2; ++k) {  // bounded: far from 0, a step may not add
        const double v = first + k * *step;
        if (v > hi + *step * 1e-9) break;
        out.push_back(v);
    }
    if (out.empty()) out.push_back(lo);
    return out;
}

int decimalsFor(double step) {
    return std::min(8, std::max(0, static_cast<int>(ceil(-log10(step) - 1e-9))));
}

std::string degrees(double value, int decimals, char positive, char negative) {
    const std::string number = strprintf("%.*f\u00b0", decimals, fabs(value));
    if (number == strprintf("%.*f\u00b0", decimals, 0.0) ||
        number == strprintf("%.*f\u00b0", decimals, 180.0)) {
        return number;  // the equator, the prime meridian, the antimeridian
    }
    return number + (value < 0 ? negative : positive);
}

double wrapLongitude(double lon) {
    lon = fmod(lon + 180, 360);
    if (lon < 0) lon += 360;
    return lon - 180;
}

std::string duration(double millis) {
    const double s = floor(millis / kMillisPerSecond);
    if (s < 60) return strprintf("%.1f s", millis / kMillisPerSecond);
    if (s < 3600) return strprintf("%.0f min %.0f s", floor(s / 60), fmod(s, 60));
    if (s < 1e9) return strprintf("%.0f h %.0f min", floor(s / 3600), fmod(floor(s / 60), 60));
    return strprintf("%.3g years", s / (365.2425 * 86400));
}

// --- the map ---

// The map's place on the page and its projection: a plane tangent to the
// ellipsoid at the track's centre, scaled to fit the fixes.
struct MapView {
    double left = kMargin + 30;  // room for the latitudes
    double top = kTitleHeight;
    double width = kWidth - (kMargin + 30) - kMargin - 150;  // and for the legend
    double height = kMapHeight - 40;
    double lat0 = 0, lon0 = 0;  // the tangent point
    GeographicLib::LocalCartesian plane;
    double midE = 0, midN = 0;  // the plane's point at the map's centre
    double scale = 1;           // pixels per metre

    void toPixels(double e, double n, double* x, double* y) const {
        *x = left + width / 2 + (e - midE) * scale;
        *y = top + height / 2 - (n - midN) * scale;
    }
    // False for a point on the far side of the Earth from the centre.
    bool project(double lat, double lon, double* x, double* y) const {
        double e, n, u;
        plane.Forward(lat, lon, 0, e, n, u);
        toPixels(e, n, x, y);
        return u > -kEarthRadius;
    }
    Box box() const { return Box{left, top, left + width, top + height}; }
};

// The track's centre: the mean of the fixes' directions from the Earth's
// centre, so that it is right across the antimeridian and at the poles.
void centreOf(const TrackPoints& points, double* lat, double* lon) {
    double x = 0, y = 0, z = 0;
    for (const TrackPoint& p : points) {
        const double phi = p.entry.latitude / kDegreesPerRadian;
        const double lambda = p.entry.longitude / kDegreesPerRadian;
        x += cos(phi) * cos(lambda);
        y += cos(phi) * sin(lambda);
        z += sin(phi);
    }
    const double r = sqrt(x * x + y * y + z * z);
    if (points.empty() || r < 1e-9 * static_cast<double>(points.size())) {
        *lat = points.empty() ? 0 : points.front().entry.latitude;
        *lon = points.empty() ? 0 : points.front().entry.longitude;
        return;
    }
    *lat = asin(std::max(-1.0, std::min(1.0, z / r))) * kDegreesPerRadian;
    *lon = atan2(y, x) * kDegreesPerRadian;
}

// The fixes on the plane, in metres east and north of the centre.
struct Projected {
    std::vector<float> e, n;
};

MapView fitMap(const TrackPoints& points, Projected* xy) {
    MapView m;
    centreOf(points, &m.lat0, &m.lon0);
    m.plane.Reset(m.lat0, m.lon0, 0);
    double minE = 0, maxE = 0, minN = 0, maxN = 0;
    xy->e.resize(points.size());
    xy->n.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        double e, n, u;
        m.plane.Forward(points[i].entry.latitude, points[i].entry.longitude, 0, e, n, u);
        xy->e[i] = static_cast<float>(e);
        xy->n[i] = static_cast<float>(n);
        minE = i == 0 ? e : std::min(minE, e);
        maxE = i == 0 ? e : std::max(maxE, e);
        minN = i == 0 ? n : std::min(minN, n);
        maxN = i == 0 ? n : std::max(maxN, n);
    }
    const double spanE = std::max(50.0, maxE - minE), spanN = std::max(50.0, maxN - minN);
    m.scale = std::min(m.width / spanE, m.height / spanN) * 0.9;
    m.midE = (minE + maxE) / 2;
    m.midN = (minN + maxN) / 2;
    return m;
}

// The latitude and longitude of a pixel, on a sphere: enough to know which
// lines of the graticule the map shows. False off the globe.
bool pixelToLatLon(const MapView& m, double x, double y, double* lat, double* lon) {
    const double e = (x - m.left - m.width / 2) / m.scale + m.midE;
    const double n = -(y - m.top - m.height / 2) / m.scale + m.midN;
    const double rho = hypot(e, n);
    const double phi0 = m.lat0 / kDegreesPerRadian;
    if (rho > kEarthRadius) return false;
    if (rho == 0) {
        *lat = m.lat0;
        *lon = m.lon0;
        return true;
    }
    const double c = asin(rho / kEarthRadius);
    *lat = asin(cos(c) * sin(phi0) + n * sin(c) * cos(phi0) / rho) * kDegreesPerRadian;
    *lon = m.lon0 +
           atan2(e * sin(c), rho * cos(phi0) * cos(c) - n * sin(phi0) * sin(c)) * kDegreesPerRadian;
    return true;
}

// The stretch of latitude and of longitude (from the centre's) the map
// shows, from its edges; a pole in view brings every longitude.
void mapExtent(const MapView& m, double* latLo, double* latHi, double* dLonLo, double* dLonHi) {
    *latLo = 90, *latHi = -90, *dLonLo = 180, *dLonHi = -180;
    constexpr int kSteps = 24;
    for (int i = 0; i <= kSteps; ++i) {
        for (int edge = 0; edge < 4; ++edge) {
            const double f = static_cast<double>(i) / kSteps;
            const double x = edge < 2 ? m.left + f * m.width : m.left + (edge - 2) * m.width;
            const double y = edge < 2 ? m.top + edge * m.height : m.top + f * m.height;
            double lat, lon;
            if (!pixelToLatLon(m, x, y, &lat, &lon)) continue;
            const double d = wrapLongitude(lon - m.lon0);
            *latLo = std::min(*latLo, lat), *latHi = std::max(*latHi, lat);
            *dLonLo = std::min(*dLonLo, d), *dLonHi = std::max(*dLonHi, d);
        }
    }
    for (double pole : {90.0, -90.0}) {
        double x, y;
        if (m.project(pole, 0, &x, &y) && m.box().contains(x, y)) {
            (pole > 0 ? *latHi : *latLo) = pole;
            *dLonLo = -180, *dLonHi = 180;
        }
    }
    if (*latLo > *latHi) *latLo = *latHi = m.lat0;
    if (*dLonLo > *dLonHi) *dLonLo = *dLonHi = 0;
    // A little beyond the edges, so that every line the map shows crosses
    // them and can be labelled there.
    const double latPad = (*latHi - *latLo) * 0.1, lonPad = (*dLonHi - *dLonLo) * 0.1;
    *latLo = std::max(-90.0, *latLo - latPad), *latHi = std::min(90.0, *latHi + latPad);
    if (*dLonHi - *dLonLo < 360) {
        *dLonLo = std::max(-180.0, *dLonLo - lonPad), *dLonHi = std::min(180.0, *dLonHi + lonPad);
    }
}

// A polyline through the projected |lats| and |lons|, and where it first
// crosses the line x == |atX| (vertical) or y == |atY| (horizontal).
struct GridLine {
    std::string points;
    bool crossed = false;
    double at = 0;  // y where it crosses x == atX, or x where it crosses y == atY
};

GridLine drawGridLine(const MapView& m, double lat0, double lon0, double lat1, double lon1,
                      bool vertical, double edge) {
    GridLine g;
    constexpr int kSteps = 64;
    double px = 0, py = 0;
    bool havePrevious = false;
    for (int i = 0; i <= kSteps; ++i) {
        const double f = static_cast<double>(i) / kSteps;
        double x, y;
        if (!m.project(lat0 + f * (lat1 - lat0), lon0 + f * (lon1 - lon0), &x, &y)) {
            havePrevious = false;
            continue;
        }
        g.points += strprintf("%.1f,%.1f ", x, y);
        const double a = vertical ? px - edge : py - edge, b = vertical ? x - edge : y - edge;
        if (havePrevious && !g.crossed && (a <= 0) != (b <= 0) && a != b) {
            const double t = a / (a - b);
            g.at = vertical ? py + t * (y - py) : px + t * (x - px);
            g.crossed = true;
        }
        px = x, py = y, havePrevious = true;
    }
    return g;
}

// The map's background, its clip and the labelled graticule: meridians
// labelled where they leave the map's foot, parallels where they leave its
// left side.
void drawMapGround(Output* out, const MapView& m, std::vector<Box>* labels) {
    put(out,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f7f7f2\" "
        "stroke=\"#999\"/>\n",
        m.left, m.top, m.width, m.height);
    put(out,
        "<clipPath id=\"map\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>"
        "</clipPath>\n",
        m.left, m.top, m.width, m.height);
    double latLo, latHi, dLo, dHi, latStep, lonStep;
    mapExtent(m, &latLo, &latHi, &dLo, &dHi);
    const std::vector<double> lats = gridLines(latLo, latHi, 4, &latStep);
    const std::vector<double> lons = gridLines(m.lon0 + dLo, m.lon0 + dHi, 4, &lonStep);
    const double bottom = m.top + m.height;
    out->buffer.append("<g clip-path=\"url(#map)\" fill=\"none\" stroke=\"#ccc\">\n");
    std::vector<std::pair<double, std::string>> lonLabels, latLabels;
    for (double lon : lons) {
        if (dHi - dLo >= 360 - 1e-9 && lon >= m.lon0 + dHi - 1e-9) continue;  // the same meridian
        const GridLine g = drawGridLine(m, std::max(latLo, -90.0), lon, std::min(latHi, 90.0), lon,
                                        false, bottom);
        put(out, "<polyline points=\"%s\"/>\n", g.points.c_str());
        if (g.crossed) {
            lonLabels.emplace_back(g.at,
                                   degrees(wrapLongitude(lon), decimalsFor(lonStep), 'E', 'W'));
        }
    }
    for (double lat : lats) {
        if (fabs(lat) >= 90) continue;  // a pole is a point, not a line
        const GridLine g = drawGridLine(m, lat, m.lon0 + dLo, lat, m.lon0 + dHi, true, m.left);
        put(out, "<polyline points=\"%s\"/>\n", g.points.c_str());
        if (g.crossed) latLabels.emplace_back(g.at, degrees(lat, decimalsFor(latStep), 'N', 'S'));
    }
    out->buffer.append("</g>\n");
    for (const auto& l : lonLabels) {
        const double w = textWidth(l.second, 11);
        const Box b{l.first - w / 2, bottom + 3, l.first + w / 2, bottom + 16};
        if (l.first < m.left || l.first > m.left + m.width) continue;
        if (std::any_of(labels->begin(), labels->end(),
                        [&](const Box& o) { return o.overlaps(b); }))
            continue;
        labels->push_back(b);
        svgText(out, l.first, bottom + 14, l.second,
                " text-anchor=\"middle\" font-size=\"11\" fill=\"#555\"");
    }
    for (const auto& l : latLabels) {
        const Box b{m.left - 4 - textWidth(l.second, 11), l.first - 6, m.left - 4, l.first + 6};
        if (l.first < m.top + 6 || l.first > bottom - 2) continue;
        if (std::any_of(labels->begin(), labels->end(),
                        [&](const Box& o) { return o.overlaps(b); }))
            continue;
        labels->push_back(b);
        svgText(out, m.left - 4, l.first + 4, l.second,
                " text-anchor=\"end\" font-size=\"11\" fill=\"#555\"");
    }
}

// The line of the track as its pixels can show it: a point where it has
// moved |step| pixels or more, a new line at each gap.
struct MapLine {
    std::vector<float> x, y;         // the points kept
    std::vector<size_t> starts;      // where each line of the gaps begins, in x and y
    std::vector<Box> gapConnectors;  // from the end of one line to the start of the next
};

MapLine simplifyLine(const TrackPoints& points, const Projected& xy, const MapView& m,
                     int64_t gapMillis) {
    MapLine line;
    for (double step = 0.75;; step *= 2) {
        line = MapLine();
        for (size_t i = 0; i < points.size(); ++i) {
            double x, y;
            m.toPixels(xy.e[i], xy.n[i], &x, &y);
            const bool start = startsSegment(points, i, gapMillis);
            if (start && i > 0) {
                line.gapConnectors.push_back(Box{line.x.back(), line.y.back(),
                                                 static_cast<float>(x), static_cast<float>(y)});
            }
            if (start || hypot(x - line.x.back(), y - line.y.back()) >= step ||
                i + 1 == points.size() || startsSegment(points, i + 1, gapMillis)) {
                if (start) line.starts.push_back(line.x.size());
                line.x.push_back(static_cast<float>(x));
                line.y.push_back(static_cast<float>(y));
            }
        }
        if (line.x.size() <= kMaxLinePoints || step > 1e4) return line;
    }
}

// The accuracy circles, one for each few pixels and size, under the line.
size_t drawCircles(Output* out, const TrackPoints& points, const Projected& xy, const MapView& m) {
    std::unordered_set<uint64_t> drawn;
    for (size_t i = 0; i < points.size() && drawn.size() < kMaxCircles; ++i) {
        const FlpBatchLogEntry& e = points[i].entry;
        if (!has(e, HAS_ACCURACY) || !isfinite(e.accuracy) || e.accuracy <= 0) continue;
        const double r = e.accuracy * m.scale;
        if (r < 1 || r > 4 * (m.width + m.height)) continue;  // hidden by a dot, or all over
        double x, y;
        m.toPixels(xy.e[i], xy.n[i], &x, &y);
        const uint64_t cell = (static_cast<uint64_t>(static_cast<uint32_t>(x / 6)) << 40) ^
                              (static_cast<uint64_t>(static_cast<uint32_t>(y / 6)) << 16) ^
                              static_cast<uint64_t>(lround(log2(r) * 3) + 1000);
        if (!drawn.insert(cell).second) continue;
        put(out,
            "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"%s\" fill-opacity=\"0.10\" "
            "stroke=\"%s\" stroke-opacity=\"0.45\"/>\n",
            x, y, r, kAccuracyColour, kAccuracyColour);
    }
    return drawn.size();
}

void drawLine(Output* out, const MapLine& line) {
    for (const Box& g : line.gapConnectors) {
        put(out,
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
            "stroke-width=\"1\" stroke-dasharray=\"2,3\"/>\n",
            g.x0, g.y0, g.x1, g.y1, kTrackColour);
    }
    for (size_t s = 0; s < line.starts.size(); ++s) {
        const size_t from = line.starts[s];
        const size_t to = s + 1 < line.starts.size() ? line.starts[s + 1] : line.x.size();
        if (to - from < 2) continue;
        put(out, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.8\" points=\"",
            kTrackColour);
        for (size_t i = from; i < to; ++i) put(out, "%.1f,%.1f ", line.x[i], line.y[i]);
        out->buffer.append("\"/>\n");
    }
    // The direction of travel: an arrow on about a dozen of its steps.
    const size_t every = std::max<size_t>(1, line.x.size() / 12);
    for (size_t i = every / 2 + 1; i < line.x.size(); i += every) {
        const double x0 = line.x[i - 1], y0 = line.y[i - 1], x1 = line.x[i], y1 = line.y[i];
        if (hypot(x1 - x0, y1 - y0) < 0.5 ||
            std::find(line.starts.begin(), line.starts.end(), i) != line.starts.end()) {
            continue;
        }
        put(out,
            "<polyline points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"none\" stroke=\"none\" "
            "marker-mid=\"url(#arrow)\"/>\n",
            x0, y0, (x0 + x1) / 2, (y0 + y1) / 2, x1, y1);
    }
}

// A dot for each fix, one for each few pixels.
void drawDots(Output* out, const TrackPoints& points, const Projected& xy, const MapView& m) {
    std::unordered_set<uint64_t> drawn;
    for (size_t i = 0; i < points.size() && drawn.size() < kMaxDots; ++i) {
        double x, y;
        m.toPixels(xy.e[i], xy.n[i], &x, &y);
        const uint64_t cell = (static_cast<uint64_t>(static_cast<uint32_t>(x / 3 + 1e6)) << 32) |
                              static_cast<uint32_t>(y / 3 + 1e6);
        if (!drawn.insert(cell).second) continue;
        put(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"1.8\" fill=\"%s\"/>\n", x, y, kTrackColour);
    }
}

// How many of the line's points a box covers: a label's cost.
size_t pointsUnder(const MapLine& line, const Box& b) {
    size_t n = 0;
    for (size_t i = 0; i < line.x.size(); ++i) n += b.contains(line.x[i], line.y[i]);
    return n;
}

// The place for a box of |w| by |h| near (x, y), or in one of |candidates|,
// that covers the fewest of the line's points and none of |taken|.
Box placeLabel(const MapLine& line, const std::vector<Box>& candidates, const MapView& m,
               const std::vector<Box>& taken) {
    Box best = candidates.front();
    double bestCost = 1e300;
    for (const Box& b : candidates) {
        double cost =
                static_cast<double>(pointsUnder(line, Box{b.x0 - 3, b.y0 - 3, b.x1 + 3, b.y1 + 3}));
        if (!m.box().contains(b.x0, b.y0) || !m.box().contains(b.x1, b.y1)) cost += 1e6;
        for (const Box& t : taken) cost += t.overlaps(b) ? 1e9 : 0;
        if (cost < bestCost) best = b, bestCost = cost;
    }
    return best;
}

// A label beside the point (x, y), where it covers least.
Box labelBeside(const MapLine& line, double x, double y, double w, const MapView& m,
                const std::vector<Box>& taken) {
    const double h = 14;
    std::vector<Box> c;
    for (double dy : {-20.0, 6.0, -7.0}) {
        for (double dx : {10.0, -10.0 - w, -w / 2}) {
            if (dx == -w / 2 && dy == -7.0) continue;  // on the point itself
            c.push_back(Box{x + dx, y + dy, x + dx + w, y + dy + h});
        }
    }
    return placeLabel(line, c, m, taken);
}

// The start and end markers, then their labels where they cover least.
void drawEnds(Output* out, const MapLine& line, const MapView& m, std::vector<Box>* taken) {
    const double sx = line.x.front(), sy = line.y.front(), ex = line.x.back(), ey = line.y.back();
    put(out,
        "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"7\" fill=\"%s\" stroke=\"white\" "
        "stroke-width=\"2\"/>\n",
        sx, sy, kStartColour);
    put(out,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\" stroke=\"white\" "
        "stroke-width=\"2\"/>\n",
        ex - 6, ey - 6, kEndColour);
    taken->push_back(Box{sx - 8, sy - 8, sx + 8, sy + 8});
    taken->push_back(Box{ex - 7, ey - 7, ex + 7, ey + 7});
    const Box start = labelBeside(line, sx, sy, textWidth("start") + 4, m, *taken);
    taken->push_back(start);
    const Box end = labelBeside(line, ex, ey, textWidth("end") + 4, m, *taken);
    taken->push_back(end);
    svgText(out, start.x0 + 2, start.y1 - 3, "start", " font-weight=\"bold\" fill=\"#2e7d32\"");
    svgText(out, end.x0 + 2, end.y1 - 3, "end", " font-weight=\"bold\" fill=\"#222\"");
}

// The scale bar, in the corner of the map the line leaves most free.
void drawScaleBar(Output* out, const MapLine& line, const MapView& m, std::vector<Box>* taken) {
    const double barMetres = roundStep(m.width / 4 / m.scale);
    const double barPixels = barMetres * m.scale;
    const std::string label =
            barMetres >= 1000 ? strprintf("%g km", barMetres / 1000) : strprintf("%g m", barMetres);
    const double w = std::max(barPixels, textWidth(label)) + 8, h = 26;
    const double l = m.left + 8, r = m.left + m.width - 8 - w;
    const double t = m.top + 8, b = m.top + m.height - 8 - h;
    const Box place = placeLabel(line,
                                 {Box{l, b, l + w, b + h}, Box{r, b, r + w, b + h},
                                  Box{l, t, l + w, t + h}, Box{r, t, r + w, t + h}},
                                 m, *taken);
    taken->push_back(place);
    put(out,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"white\" "
        "fill-opacity=\"0.7\"/>\n",
        place.x0, place.y0, w, h);
    put(out,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\" "
        "stroke-width=\"3\"/>\n",
        place.x0 + 4, place.y1 - 6, place.x0 + 4 + barPixels, place.y1 - 6);
    svgText(out, place.x0 + 4, place.y1 - 12, label);
}

// The map's legend, to its right.
void drawMapLegend(Output* out, const MapView& m) {
    const double lx = m.left + m.width + 16, ly = m.top + 10;
    svgText(out, lx, ly + 8, "Legend", " font-weight=\"bold\"");
    put(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"7\" fill=\"%s\"/>\n", lx + 8, ly + 30,
        kStartColour);
    svgText(out, lx + 24, ly + 34, "start (first fix)");
    put(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>\n", lx + 2,
        ly + 48, kEndColour);
    svgText(out, lx + 24, ly + 58, "end (last fix)");
    put(out,
        "<polyline points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"none\" stroke=\"%s\" "
        "stroke-width=\"1.8\" marker-mid=\"url(#arrow)\"/>\n",
        lx, ly + 78, lx + 8, ly + 78, lx + 16, ly + 78, kTrackColour);
    svgText(out, lx + 24, ly + 82, "track, in time order");
    put(out,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
        "stroke-dasharray=\"2,3\"/>\n",
        lx, ly + 100, lx + 16, ly + 100, kTrackColour);
    svgText(out, lx + 24, ly + 104, "a gap between fixes");
    put(out,
        "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"9\" fill=\"%s\" fill-opacity=\"0.10\" "
        "stroke=\"%s\" stroke-opacity=\"0.45\"/>\n",
        lx + 8, ly + 126, kAccuracyColour, kAccuracyColour);
    svgText(out, lx + 24, ly + 124, "horizontal accuracy");
    svgText(out, lx + 24, ly + 138, "(radius to scale)", " font-size=\"11\" fill=\"#555\"");
}

// --- the time panel ---

struct TimePanel {
    double left = kMargin, width = kWidth - 2 * kMargin;
    double top = kTitleHeight + kMapHeight + 16, height = kPlotHeight - 70;
    int64_t t0 = 0, t1 = 0;
    double tSpan = 1;  // ms, at least 1
    double accTop = 1, speedTop = 1;
    std::vector<double> accTicks, speedTicks;

    double x(int64_t t) const { return left + millisBetween(t0, t) / tSpan * width; }
    double yAcc(double v) const { return top + height - std::min(v, accTop) / accTop * height; }
    double ySpeed(double v) const {
        return top + height - std::min(v, speedTop) / speedTop * height;
    }
};

bool accuracyOf(const FlpBatchLogEntry& e, double* v) {
    *v = e.accuracy;
    return has(e, HAS_ACCURACY) && isfinite(e.accuracy);
}
bool speedOf(const FlpBatchLogEntry& e, double* v) {
    *v = e.speed;
    return has(e, HAS_SPEED) && isfinite(e.speed);
}

TimePanel fitTimePanel(const TrackPoints& points) {
    TimePanel p;
    p.t0 = timeOf(points.front());
    p.t1 = timeOf(points.back());
    if (millisBetween(p.t0, p.t1) < kMillisPerSecond && p.t0 > INT64_MIN / 2 &&
        p.t1 < INT64_MAX / 2) {
        p.t0 -= 30 * kMillisPerSecond;  // a moment: a minute around it, the fixes in its middle
        p.t1 += 30 * kMillisPerSecond;
    }
    p.tSpan = std::max<double>(1, millisBetween(p.t0, p.t1));
    double maxAcc = 0, maxSpeed = 0, v;
    for (const TrackPoint& tp : points) {
        if (accuracyOf(tp.entry, &v)) maxAcc = std::max(maxAcc, v);
        if (speedOf(tp.entry, &v)) maxSpeed = std::max(maxSpeed, v);
    }
    double accStep, speedStep;
    p.accTicks = gridLines(0, std::min(1e300, std::max(1.0, maxAcc) * 1.1), 4, &accStep);
    p.speedTicks = gridLines(0, std::min(1e300, std::max(1.0, maxSpeed) * 1.1), 4, &speedStep);
    p.accTop = p.accTicks.back() + accStep;
    p.speedTop = p.speedTicks.back() + speedStep;
    return p;
}

// A round step of clock time for about |ticks| ticks over |span| ms.
int64_t timeStep(double span, int ticks) {
    static const int64_t kSteps[] = {1,        2,        5,        10,        20,       50,
                                     100,      200,      500,      1000,      2000,     5000,
                                     10000,    15000,    30000,    60000,     120000,   300000,
                                     600000,   900000,   1800000,  3600000,   7200000,  10800000,
                                     21600000, 43200000, 86400000, 172800000, 604800000};
    for (int64_t s : kSteps) {
        if (span / static_cast<double>(s) <= ticks) return s;
    }
    const double days = span / ticks / 86400000.0;
    const double d = roundStep(std::max(1.0, days)) * 2;
    return d * 86400000.0 < 9e18 ? static_cast<int64_t>(d * 86400000.0) : INT64_MAX / 4;
}

// The label of a tick at |t| for ticks |step| apart: the clock time, with
// the date once the ticks are days apart.
std::string clockLabel(int64_t t, int64_t step) {
    const std::string iso = isoTime(t);  // YYYY-MM-DDTHH:MM:SS.mmmZ, the year maybe longer
    const size_t tee = iso.find('T');
    if (step >= 86400000) return iso.substr(0, tee);
    if (step >= 60000) return iso.substr(tee + 1, 5);
    if (step >= 1000) return iso.substr(tee + 1, 8);
    return iso.substr(tee + 1, 12);
}

// The value axes, labelled inside the page, and the clock-time axis (UTC).
void drawTimeAxes(Output* out, const TimePanel& p) {
    for (double v : p.accTicks) {
        put(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#eee\"/>\n",
            p.left, p.yAcc(v), p.left + p.width, p.yAcc(v));
        svgText(out, p.left - 4, std::max(p.top + 8, p.yAcc(v) + 4), strprintf("%.4g m", v),
                " text-anchor=\"end\" font-size=\"11\" fill=\"#4a90d9\"");
    }
    for (double v : p.speedTicks) {
        svgText(out, p.left + p.width + 4, std::max(p.top + 8, p.ySpeed(v) + 4),
                strprintf("%.3g m/s", v), " font-size=\"11\" fill=\"#2e7d32\"");
    }
    const int64_t step = timeStep(p.tSpan, 6);
    const double first = ceil(static_cast<double>(p.t0) / static_cast<double>(step));
    double lastRight = -1e9;
    for (int k = 0; k < 40; ++k) {
        const double t = (first + k) * static_cast<double>(step);
        if (t > static_cast<double>(p.t1) || t > 9.2e18) break;
        const int64_t tick = static_cast<int64_t>(t);
        const double x = p.x(tick);
        const std::string label = clockLabel(tick, step);
        const double w = textWidth(label, 11);
        const double cx = std::min(p.left + p.width - w / 2, std::max(p.left + w / 2, x));
        put(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#999\"/>\n", x,
            p.top + p.height, x, p.top + p.height + 4);
        if (cx - w / 2 < lastRight + 6) continue;
        lastRight = cx + w / 2;
        svgText(out, cx, p.top + p.height + 15, label,
                " text-anchor=\"middle\" font-size=\"11\" fill=\"#555\"");
    }
}

// Gaps wider than a few pixels shaded; batch boundaries drawn lightly, as
// many as stand apart.
void drawGapsAndBatches(Output* out, const TrackPoints& points, const TimePanel& p,
                        int64_t gapMillis) {
    double lastBatchX = -1e9;
    for (size_t i = 1; i < points.size(); ++i) {
        const double x0 = p.x(timeOf(points[i - 1])), x1 = p.x(timeOf(points[i]));
        if (startsSegment(points, i, gapMillis) && x1 - x0 >= 3) {
            put(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
                x0, p.top + 1, x1 - x0, p.height - 2, kGapColour);
        }
        if (points[i].recordInRun != points[i - 1].recordInRun && x1 - lastBatchX >= 10) {
            put(out,
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                "stroke-width=\"0.6\" stroke-opacity=\"0.7\"/>\n",
                x1, p.top, x1, p.top + p.height, kBatchColour);
            lastBatchX = x1;
        }
    }
}

// One series against time: a line per stretch between gaps with a marker
// on each fix while the fixes are few; once they outnumber the pixel
// columns, each column's lowest and highest value.
void drawSeries(Output* out, const TrackPoints& points, const TimePanel& p, int64_t gapMillis,
                bool (*valueOf)(const FlpBatchLogEntry&, double*),
                double (TimePanel::*y)(double) const, const char* colour, const char* dash) {
    const size_t columns = static_cast<size_t>(p.width);
    double v;
    if (points.size() > columns) {
        std::vector<double> lo(columns + 1, 1e308), hi(columns + 1, -1e308);
        for (const TrackPoint& tp : points) {
            if (!valueOf(tp.entry, &v)) continue;
            const size_t c =
                    std::min(columns, static_cast<size_t>(std::max(0.0, p.x(timeOf(tp)) - p.left)));
            lo[c] = std::min(lo[c], v), hi[c] = std::max(hi[c], v);
        }
        put(out, "<path fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\" d=\"", colour);
        for (size_t c = 0; c <= columns; ++c) {
            if (lo[c] > hi[c]) continue;
            const double x = p.left + static_cast<double>(c) + 0.5;
            put(out, "M%.1f %.1fV%.1f", x, (p.*y)(hi[c]) - 0.5, (p.*y)(lo[c]) + 0.5);
        }
        out->buffer.append("\"/>\n");
        return;
    }
    const bool markers = points.size() <= 200;
    std::string line;
    size_t inLine = 0;
    double lastX = 0, lastY = 0;
    const auto flushLine = [&]() {
        if (inLine >= 2) {
            put(out,
                "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"%s points=\"%s\"/>\n",
                colour, dash, line.c_str());
        } else if (inLine == 1 && !markers) {  // a lone fix between gaps
            put(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.2\" fill=\"%s\"/>\n", lastX, lastY,
                colour);
        }
        line.clear();
        inLine = 0;
    };
    for (size_t i = 0; i < points.size(); ++i) {
        if (startsSegment(points, i, gapMillis)) flushLine();
        if (!valueOf(points[i].entry, &v)) continue;
        const double x = p.x(timeOf(points[i])), yy = (p.*y)(v);
        line += strprintf("%.1f,%.1f ", x, yy);
        ++inLine;
        lastX = x, lastY = yy;
        if (markers) {
            put(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.2\" fill=\"%s\"/>\n", x, yy, colour);
        }
    }
    flushLine();
}

// Empty records and absent entries (null or failed), beneath the time axis.
void drawMarks(Output* out, const Track& track, const TimePanel& p) {
    std::unordered_set<int> drawn;
    const double y = p.top + p.height - 1;
    for (const TrackMark& mark : track.marks) {
        const int64_t t = mark.timeKnown ? std::min(p.t1, std::max(p.t0, mark.time)) : p.t0;
        const double x = p.x(t);
        const int column = static_cast<int>(x) * 2 + (mark.kind == TrackMark::EmptyRecord);
        if (!drawn.insert(column).second) continue;
        if (mark.kind == TrackMark::EmptyRecord) {
            put(out, "<path d=\"M%.1f %.1fl-4 -7h8z\" fill=\"%s\"/>\n", x, y, kEmptyColour);
        } else {
            put(out, "<path d=\"M%.1f %.1fl6 -6m0 6l-6 -6\" stroke=\"%s\" stroke-width=\"1.5\"/>\n",
                x - 3, y, kAbsentColour);
        }
    }
}

void drawTimeLegend(Output* out, const Track& track, const TimePanel& p) {
    const double ky = p.top + p.height + 34;
    put(out,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
        "stroke-width=\"1.5\"/>\n",
        kMargin, ky - 4, kMargin + 20, ky - 4, kAccuracyColour);
    svgText(out, kMargin + 24, ky, "horizontal accuracy (m, left)");
    put(out,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
        "stroke-width=\"1.5\" stroke-dasharray=\"5,3\"/>\n",
        kMargin + 205, ky - 4, kMargin + 225, ky - 4, kSpeedColour);
    svgText(out, kMargin + 229, ky, "speed (m/s, right)");
    put(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n",
        kMargin + 350, ky - 12, kMargin + 350, ky + 2, kBatchColour);
    svgText(out, kMargin + 356, ky, "new batch");
    put(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"14\" height=\"12\" fill=\"%s\"/>\n",
        kMargin + 430, ky - 11, kGapColour);
    svgText(out, kMargin + 448, ky, "gap");
    put(out, "<path d=\"M%.1f %.1fl-4 -7h8z\" fill=\"%s\"/>\n", kMargin + 494, ky, kEmptyColour);
    svgText(out, kMargin + 502, ky, strprintf("empty record (%zu)", track.emptyRecords));
    put(out, "<path d=\"M%.1f %.1fl6 -6m0 6l-6 -6\" stroke=\"%s\" stroke-width=\"1.5\"/>\n",
        kMargin + 620, ky, kAbsentColour);
    svgText(out, kMargin + 632, ky, strprintf("null/failed entry (%zu)", track.absentEntries));
}

// Horizontal accuracy and speed against time, below the map.
void drawTimePanel(Output* out, const Track& track, const TrackPoints& points, int64_t gapMillis) {
    const TimePanel frame;
    const std::string heading =
            points.empty() ? "Horizontal accuracy and speed against time"
                           : "Horizontal accuracy and speed against time (UTC, " +
                                     isoTime(timeOf(points.front()))
                                             .substr(0, isoTime(timeOf(points.front())).find('T')) +
                                     ")";
    svgText(out, kMargin, frame.top - 8, heading, " font-weight=\"bold\"");
    put(out,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
        "stroke=\"#999\"/>\n",
        frame.left, frame.top, frame.width, frame.height);
    if (points.empty()) return;
    const TimePanel p = fitTimePanel(points);
    drawGapsAndBatches(out, points, p, gapMillis);
    drawTimeAxes(out, p);
    drawSeries(out, points, p, gapMillis, accuracyOf, &TimePanel::yAcc, kAccuracyColour, "");
    drawSeries(out, points, p, gapMillis, speedOf, &TimePanel::ySpeed, kSpeedColour,
               " stroke-dasharray=\"5,3\"");
    drawMarks(out, track, p);
    drawTimeLegend(out, track, p);
}

// --- the page ---

// The document's start: its size, a white page, the arrow marker.
void drawPage(Output* out) {
    put(out,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
        "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n",
        kWidth, kHeight, kWidth, kHeight);
    out->buffer.append("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    put(out,
        "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"5\" refY=\"5\" "
        "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" "
        "fill=\"%s\"/></marker></defs>\n",
        kTrackColour);
}

// The title: what, how many, when.
void drawTitle(Output* out, const Track& track, const TrackPoints& points) {
    std::string when = "no fixes to plot";
    if (!points.empty()) {
        const int64_t t0 = timeOf(points.front()), t1 = timeOf(points.back());
        when = strprintf("%zu fix%s from %u record%s, %s to %s (%s)", points.size(),
                         points.size() == 1 ? "" : "es", track.records,
                         track.records == 1 ? "" : "s", isoTime(t0).c_str(), isoTime(t1).c_str(),
                         duration(millisBetween(t0, t1)).c_str());
    }
    svgText(out, kMargin, 24, "FLP batch track", " font-size=\"17\" font-weight=\"bold\"");
    svgText(out, kMargin, 44, when, " font-size=\"13\"");
}

// What was drawn and what was left out.
void drawCaption(Output* out, const Track& track, size_t plotted, size_t linePoints, size_t circles,
                 size_t segments) {
    svgText(out, kMargin, kHeight - 22,
            strprintf("%zu fix%s plotted (the line through %zu of them, in %zu stretch%s between "
                      "gaps; %zu accuracy circles drawn)",
                      plotted, plotted == 1 ? "" : "es", linePoints, segments,
                      segments == 1 ? "" : "es", circles),
            " font-size=\"12\" fill=\"#333\"");
    svgText(out, kMargin, kHeight - 7,
            strprintf("%zu without HAS_LAT_LONG left out; %zu with unusable coordinates left "
                      "out; %zu empty records, %zu absent entries",
                      track.withoutLatLong, track.unusable, track.emptyRecords,
                      track.absentEntries),
            " font-size=\"12\" fill=\"#333\"");
}

}  // namespace

void writeSvg(const Track& track, const ExportOptions& options, Output* out, ExportReport* report) {
    TrackPoints scratch;
    const TrackPoints& points = inTimeOrder(track, &scratch);
    drawPage(out);
    drawTitle(out, track, points);
    Projected xy;
    const MapView map = fitMap(points, &xy);
    std::vector<Box> taken;
    drawMapGround(out, map, &taken);
    MapLine line;
    size_t circles = 0;
    if (!points.empty()) {
        line = simplifyLine(points, xy, map, options.gapMillis);
        out->buffer.append("<g clip-path=\"url(#map)\">\n");
        circles = drawCircles(out, points, xy, map);
        drawLine(out, line);
        drawDots(out, points, xy, map);
        out->buffer.append("</g>\n");
        drawEnds(out, line, map, &taken);
        report->segments = line.starts.size();
    }
    drawScaleBar(out, line, map, &taken);
    drawMapLegend(out, map);
    drawTimePanel(out, track, points, options.gapMillis);
    drawCaption(out, track, points.size(), line.x.size(), circles, line.starts.size());
    out->buffer.append("</svg>\n");
    flush(out);
}
