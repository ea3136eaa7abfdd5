// The track on the SVG's map: its line as the pixels can show it, the
// accuracy circles to scale, the fixes' dots, the start and the end, the
// scale bar where it covers nothing of the track, and the legend. Each is
// a pass over the points; what the picture holds stays bounded.
#include <math.h>

#include <algorithm>
#include <unordered_set>

#include "exports/svg/svg_parts.h"
#include "views/value_format.h"

namespace svg {

namespace {

// What the picture may hold at most, so that it stays a few MB.
constexpr size_t kMaxLinePoints = 40000;
constexpr size_t kMaxCircles = 1500;
constexpr size_t kMaxDots = 4000;

// The steps of the line's simplification, in pixels: the first that keeps
// at most kMaxLinePoints is taken.
constexpr int kLevels = 15;
double levelStep(int level) {
    return 0.75 * static_cast<double>(1 << level);
}

void pixelOf(const MapView& m, const TrackPoint& p, double* x, double* y) {
    m.project(p.entry.latitude, p.entry.longitude, x, y);
}

// The first level whose line keeps at most kMaxLinePoints (the last, else).
int lineLevel(const TrackPoints& points, const MapView& m, int64_t gapMillis) {
    size_t kept[kLevels] = {};
    double lastX[kLevels] = {}, lastY[kLevels] = {};
    StretchReader reader(points, gapMillis);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        double x, y;
        pixelOf(m, *p, &x, &y);
        for (int k = 0; k < kLevels; ++k) {
            if (reader.starts() || reader.ends() ||
                hypot(x - lastX[k], y - lastY[k]) >= levelStep(k)) {
                ++kept[k];
                lastX[k] = x, lastY[k] = y;
            }
        }
    }
    for (int k = 0; k < kLevels; ++k) {
        if (kept[k] <= kMaxLinePoints) return k;
    }
    return kLevels - 1;
}

}  // namespace

MapLine simplifyLine(const TrackPoints& points, const MapView& m, int64_t gapMillis) {
    const double step = levelStep(lineLevel(points, m, gapMillis));
    MapLine line;
    StretchReader reader(points, gapMillis);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        double x, y;
        pixelOf(m, *p, &x, &y);
        if (reader.starts()) ++line.stretches;
        if (line.x.size() >= kMaxLinePoints) continue;  // the cap: a pathological track
        if (reader.starts() && !line.x.empty()) {
            line.gapConnectors.push_back(Box{line.x.back(), line.y.back(), x, y});
        }
        if (reader.starts() || reader.ends() ||
            hypot(x - line.x.back(), y - line.y.back()) >= step) {
            if (reader.starts()) line.starts.push_back(line.x.size());
            line.x.push_back(static_cast<float>(x));
            line.y.push_back(static_cast<float>(y));
        }
    }
    return line;
}

size_t drawCircles(Output* out, const TrackPoints& points, const MapView& m) {
    std::unordered_set<uint64_t> drawn;
    out->buffer.append("<g class=\"accuracy\">\n");
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr && drawn.size() < kMaxCircles;
         p = reader.next()) {
        const FlpBatchLogEntry& e = p->entry;
        if (!has(e, HAS_ACCURACY) || !isfinite(e.accuracy) || e.accuracy <= 0) continue;
        const double r = e.accuracy * m.scale;
        if (r < 1 || r > 4 * (m.width + m.height)) continue;  // hidden by a dot, or all over
        double x, y;
        pixelOf(m, *p, &x, &y);
        // One circle for each few pixels and size: a cell half the radius
        // wide, and sizes a fifth of a doubling apart, so that circles that
        // nearly cover one another are drawn once.
        const double size = std::max(6.0, r / 2);
        const uint64_t cell = (static_cast<uint64_t>(static_cast<uint32_t>(x / size + 1e6)) << 40) ^
                              (static_cast<uint64_t>(static_cast<uint32_t>(y / size + 1e6)) << 16) ^
                              static_cast<uint64_t>(lround(log2(r) * 2) + 1000);
        if (!drawn.insert(cell).second) continue;
        put(out,
            "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\" fill-opacity=\"0.10\" "
            "stroke=\"%s\" stroke-opacity=\"0.45\"/>\n",
            x, y, r, kAccuracyColour, kAccuracyColour);
    }
    out->buffer.append("</g>\n");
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

void drawDots(Output* out, const TrackPoints& points, const MapView& m) {
    std::unordered_set<uint64_t> drawn;
    out->buffer.append("<g class=\"fixes\">\n");
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr && drawn.size() < kMaxDots;
         p = reader.next()) {
        double x, y;
        pixelOf(m, *p, &x, &y);
        const uint64_t cell = (static_cast<uint64_t>(static_cast<uint32_t>(x / 3 + 1e6)) << 32) |
                              static_cast<uint32_t>(y / 3 + 1e6);
        if (!drawn.insert(cell).second) continue;
        put(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"1.8\" fill=\"%s\"/>\n", x, y, kTrackColour);
    }
    out->buffer.append("</g>\n");
}

double lineUnder(const MapLine& line, const Box& b) {
    double n = 0;
    for (size_t s = 0; s < line.starts.size(); ++s) {
        const size_t from = line.starts[s];
        const size_t to = s + 1 < line.starts.size() ? line.starts[s + 1] : line.x.size();
        if (to - from == 1) n += b.contains(line.x[from], line.y[from]);
        for (size_t i = from + 1; i < to; ++i) {
            n += crosses(b, line.x[i - 1], line.y[i - 1], line.x[i], line.y[i]);
        }
    }
    for (const Box& g : line.gapConnectors) n += 0.5 * crosses(b, g.x0, g.y0, g.x1, g.y1);
    return n;
}

Box placeBox(const MapLine& line, const std::vector<Box>& candidates, const MapView& m,
             const std::vector<Box>& taken, double* bestCost) {
    Box best = candidates.front();
    *bestCost = 1e300;
    for (const Box& b : candidates) {
        double cost = lineUnder(line, b.padded(3));
        if (!m.box().contains(b.x0, b.y0) || !m.box().contains(b.x1, b.y1)) cost += 1e6;
        for (const Box& t : taken) cost += t.overlaps(b) ? 1e9 : 0;
        if (cost < *bestCost) best = b, *bestCost = cost;
    }
    return best;
}

}  // namespace svg
