// The SVG's map: a tangent-plane projection (GeographicLib's
// LocalCartesian) centred on the track, true to the ground near the track
// wherever it lies, at a pole and across the antimeridian alike; and its
// labelled graticule. The points are projected again in each pass, never
// kept.
#include <math.h>

#include <algorithm>

#include "exports/svg/svg_parts.h"
#include "views/value_format.h"

namespace svg {

namespace {

constexpr double kDegreesPerRadian = 180 / M_PI;
constexpr double kEarthRadius = 6371008.8;  // the mean radius, for the graticule's extent only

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

// The track's centre: the mean of the fixes' directions from the Earth's
// centre, so that it is right across the antimeridian and at the poles.
void centreOf(const TrackPoints& points, double* lat, double* lon) {
    double x = 0, y = 0, z = 0;
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        const double phi = p->entry.latitude / kDegreesPerRadian;
        const double lambda = p->entry.longitude / kDegreesPerRadian;
        x += cos(phi) * cos(lambda);
        y += cos(phi) * sin(lambda);
        z += sin(phi);
    }
    const double r = sqrt(x * x + y * y + z * z);
    if (points.empty() || r < 1e-9 * static_cast<double>(points.size())) {
        const TrackPoint first = points.empty() ? TrackPoint{} : points.front();
        *lat = first.entry.latitude;
        *lon = first.entry.longitude;
        return;
    }
    *lat = asin(std::max(-1.0, std::min(1.0, z / r))) * kDegreesPerRadian;
    *lon = atan2(y, x) * kDegreesPerRadian;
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

// A polyline of the graticule through the projected points from (lat0,
// lon0) to (lat1, lon1); where it first crosses the line x == |edge|
// (vertical) or y == |edge|; and its points well within the map, where a
// line that crosses no edge (a parallel around a pole) is labelled.
struct GridLine {
    std::string points;
    bool crossed = false;
    double at = 0;  // y where it crosses x == edge, or x where it crosses y == edge
    std::vector<std::pair<double, double>> inside;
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
        if (m.box().padded(-20).contains(x, y)) g.inside.emplace_back(x, y);
        px = x, py = y, havePrevious = true;
    }
    return g;
}

struct GridLabel {
    std::vector<std::pair<double, double>> at;  // where it may be anchored, the best first
    std::string text;
    const char* anchor;  // "end" beside the map, "middle" below it or on a line
};

// Writes |l| at the first of its places where it overlaps none of
// |labels| and, inside the map (with a halo), covers nothing of |line|.
void drawGridLabel(Output* out, const GridLabel& l, bool inMap, const MapLine& line,
                   std::vector<Box>* labels) {
    const double w = textWidth(l.text, 11);
    for (const auto& xy : l.at) {
        const double x0 = l.anchor[0] == 'e' ? xy.first - w : xy.first - w / 2;
        const Box b{x0, xy.second - 10, x0 + w, xy.second + 3};
        bool free = true;
        for (const Box& o : *labels) free = free && !o.overlaps(b);
        if (!free || (inMap && lineUnder(line, b.padded(2)) > 0)) continue;
        labels->push_back(b);
        text(out, xy.first, xy.second, l.text,
             strprintf(" text-anchor=\"%s\" font-size=\"11\" fill=\"#555\"%s", l.anchor,
                       inMap ? " stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"" : "")
                     .c_str());
        return;
    }
}

// The graticule's lines, and their labels: meridians where they leave the
// map's foot, parallels where they leave its left side (or, around a pole,
// at their lowest point on the map).
void drawGraticule(Output* out, const MapView& m, std::vector<GridLabel>* outside,
                   std::vector<GridLabel>* inside) {
    double latLo, latHi, dLo, dHi, latStep, lonStep;
    mapExtent(m, &latLo, &latHi, &dLo, &dHi);
    const std::vector<double> lats = gridLines(latLo, latHi, 4, &latStep);
    const std::vector<double> lons = gridLines(m.lon0 + dLo, m.lon0 + dHi, 4, &lonStep);
    const double bottom = m.top + m.height;
    out->buffer.append("<g clip-path=\"url(#map)\" fill=\"none\" stroke=\"#ccc\">\n");
    for (double lon : lons) {
        if (dHi - dLo >= 360 - 1e-9 && lon >= m.lon0 + dHi - 1e-9) continue;  // the same meridian
        const GridLine g = drawGridLine(m, std::max(latLo, -90.0), lon, std::min(latHi, 90.0), lon,
                                        false, bottom);
        put(out, "<polyline points=\"%s\"/>\n", g.points.c_str());
        const std::string label = degrees(wrapLongitude(lon), decimalsFor(lonStep), 'E', 'W');
        if (g.crossed && g.at >= m.left && g.at <= m.left + m.width) {
            outside->push_back(GridLabel{{{g.at, bottom + 14}}, label, "middle"});
        }
    }
    for (double lat : lats) {
        if (fabs(lat) >= 90) continue;  // a pole is a point, not a line
        const GridLine g = drawGridLine(m, lat, m.lon0 + dLo, lat, m.lon0 + dHi, true, m.left);
        put(out, "<polyline points=\"%s\"/>\n", g.points.c_str());
        const std::string label = degrees(lat, decimalsFor(latStep), 'N', 'S');
        if (g.crossed && g.at >= m.top + 6 && g.at <= bottom - 2) {
            outside->push_back(GridLabel{{{m.left - 4, g.at + 4}}, label, "end"});
        } else if (!g.inside.empty()) {  // below the line, its lowest places first
            GridLabel l{g.inside, label, "middle"};
            std::sort(l.at.begin(), l.at.end(),
                      [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
                          return a.second > b.second;
                      });
            for (auto& xy : l.at) xy.second += 13;
            inside->push_back(l);
        }
    }
    out->buffer.append("</g>\n");
}

}  // namespace

bool MapView::project(double lat, double lon, double* x, double* y) const {
    double e, n, u;
    plane.Forward(lat, lon, 0, e, n, u);
    toPixels(e, n, x, y);
    return u > -kEarthRadius;
}

MapView fitMap(const TrackPoints& points) {
    MapView m;
    centreOf(points, &m.lat0, &m.lon0);
    m.plane.Reset(m.lat0, m.lon0, 0);
    double minE = 0, maxE = 0, minN = 0, maxN = 0;
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        double e, n, u;
        m.plane.Forward(p->entry.latitude, p->entry.longitude, 0, e, n, u);
        const bool first = reader.index() == 0;
        minE = first ? e : std::min(minE, e);
        maxE = first ? e : std::max(maxE, e);
        minN = first ? n : std::min(minN, n);
        maxN = first ? n : std::max(maxN, n);
    }
    const double spanE = std::max(50.0, maxE - minE), spanN = std::max(50.0, maxN - minN);
    m.scale = std::min(m.width / spanE, m.height / spanN) * 0.9;
    m.midE = (minE + maxE) / 2;
    m.midN = (minN + maxN) / 2;
    return m;
}

void drawMapGround(Output* out, const MapView& m, const MapLine& line, std::vector<Box>* labels) {
    put(out,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f7f7f2\" "
        "stroke=\"#999\"/>\n",
        m.left, m.top, m.width, m.height);
    put(out,
        "<clipPath id=\"map\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>"
        "</clipPath>\n",
        m.left, m.top, m.width, m.height);
    std::vector<GridLabel> outside, inside;
    drawGraticule(out, m, &outside, &inside);
    for (const GridLabel& l : outside) drawGridLabel(out, l, false, line, labels);
    for (const GridLabel& l : inside) drawGridLabel(out, l, true, line, labels);
}

}  // namespace svg
