// The SVG picture of a track: a title, a map of the fixes with their
// accuracy and a legend, a panel of accuracy and speed against time, and a
// caption of what was left out. Each part is drawn by a function of its
// own, in the order the document holds them.
#include <math.h>

#include <algorithm>
#include <vector>

#include "exports.h"
#include "value_format.h"

namespace {

constexpr double kMetresPerDegree = 111320.0;  // on a sphere of the WGS84 equatorial radius
constexpr double kDegreesPerRadian = 180 / M_PI;

constexpr double kWidth = 900;
constexpr double kTitleHeight = 56;
constexpr double kMapHeight = 520;
constexpr double kPlotHeight = 230;
constexpr double kFooterHeight = 30;
// The bands are stacked from the top: 56 + 520 + 230 + 30 gives 836. The drawing functions find
// their tops by adding up the same constants, so a changed height moves what lies below it.
constexpr double kHeight = kTitleHeight + kMapHeight + kPlotHeight + kFooterHeight;
constexpr double kMargin = 60;

// Some label attributes further down spell these colours out ("#4a90d9", "#2e7d32", "#222"), so a
// change here has to be repeated there for labels and marks to match.
const char kTrackColour[] = "#d0021b";
const char kAccuracyColour[] = "#4a90d9";
const char kSpeedColour[] = "#2e7d32";
const char kStartColour[] = "#2e7d32";
const char kEndColour[] = "#222222";

// 1, 2 or 5 times a power of ten, at most |value|.
double roundStep(double value) {
    // |value| must be greater than 0 for the logarithm. p is the power of ten at or below it: for
    // 37, p is 10, 50 is too large, and 20 is returned.
    const double p = pow(10.0, floor(log10(value)));
    for (double m : {5.0, 2.0, 1.0}) {
        if (m * p <= value) return m * p;
    }
    // Reached when rounding in log10 or pow leaves p slightly above |value|.
    return p;
}

// Grid lines at multiples of a round step, about |lines| of them in [lo, hi].
std::vector<double> gridLines(double lo, double hi, int lines, double* step) {
    *step = roundStep(std::max((hi - lo) / lines, 1e-9));
    std::vector<double> out;
    const double first = ceil(lo / *step) * *step;
    // Rounding 4.99 down to 2 can make nearly 2.5 times |lines| steps fit the span. The bound has
    // room for that with the 4 and 6 lines asked for here, but not with 7 or more.
    for (int k = 0; k <= 2 * lines + 2; ++k) {  // bounded: far from 0, a step may not add
        // Multiplying afresh keeps rounding errors from piling up as repeated adding would. The
        // small tolerance below keeps a line that should fall exactly on |hi|.
        const double v = first + k * *step;
        if (v > hi + *step * 1e-9) break;
        out.push_back(v);
    }
    // Callers may count on at least one line: fitTimePanel takes back() of the result without a
    // check.
    if (out.empty()) out.push_back(lo);
    return out;
}

int decimalsFor(double step) {
    // A step of 0.02 has -log10 of about 1.7 and needs 2 decimals; steps of 1 or more need none.
    // The 1e-9 keeps a step such as 0.01 from going up to 3 decimals when its logarithm comes out
    // slightly above 2.
    return std::max(0, static_cast<int>(ceil(-log10(step) - 1e-9)));
}

std::string degrees(double value, int decimals, char positive, char negative) {
    const std::string number = strprintf("%.*f\u00b0", decimals, fabs(value));
    // The printed text is compared, not the value, so that what rounds to zero counts as zero:
    // -0.001 with 2 decimals prints as 0.00° and gets no letter.
    if (number == strprintf("%.*f\u00b0", decimals, 0.0) ||
        number == strprintf("%.*f\u00b0", decimals, 180.0)) {
        return number;  // the equator, the prime meridian, the antimeridian
    }
    return number + (value < 0 ? negative : positive);
}

// From |a| to |b|, in ms: a double, as two times may lie further apart than
// an int64 reaches.
double millisBetween(int64_t a, int64_t b) {
    return static_cast<double>(b) - static_cast<double>(a);
}

std::string duration(double millis) {
    // Whole seconds are taken first so that no part rounds up to 60: 119.7 s gives "1 min 59 s",
    // not "1 min 60 s". Likewise 7384 s is 123 whole minutes, written as "2 h 3 min".
    const double s = floor(millis / kMillisPerSecond);
    if (s < 60) return strprintf("%.1f s", millis / kMillisPerSecond);
    if (s < 3600) return strprintf("%.0f min %.0f s", floor(s / 60), fmod(s, 60));
    if (s < 1e9) return strprintf("%.0f h %.0f min", floor(s / 3600), fmod(floor(s / 60), 60));
    return strprintf("%.3g years", s / (365.2425 * 86400));
}

// |text| is escaped here, so callers pass it plain. |extra| goes into the tag as it is and must be
// ready-made attributes with a leading space. |y| is the baseline of the text, not its top.
void svgText(std::string* svg, double x, double y, const std::string& text,
             const char* extra = "") {
    TextBuffer escaped;
    appendXmlText(&escaped, text);
    *svg += strprintf("<text x=\"%.1f\" y=\"%.1f\"%s>%s</text>\n", x, y, extra,
                      escaped.str().c_str());
}

// Longitudes unwrapped along the track, so that a step across the
// antimeridian is the short way (179.999 then -179.999 is 0.002 degrees).
std::vector<double> unwrappedLongitudes(const std::vector<TrackPoint>& points) {
    std::vector<double> lon;
    for (const TrackPoint& p : points) {
        // The comparison is with the last unwrapped value, not the raw one, so whole turns carry
        // over: 179.999 then -179.999 gives 180.001, and later points stay on that side. Results
        // can therefore lie outside -180 to 180. Each point adds one value, so the indices match
        // those of |points|.
        double l = p.entry.longitude;
        if (!lon.empty()) {
            while (l - lon.back() > 180) l -= 360;
            while (l - lon.back() < -180) l += 360;
        }
        lon.push_back(l);
    }
    return lon;
}

double wrapLongitude(double lon) {
    // fmod keeps the sign of its argument, hence the correction below. 180.001 becomes 0.001 and
    // then -179.999; -190 becomes -10, then 350, then 170. Exactly 180 comes out as -180, which
    // degrees() prints without a letter.
    lon = fmod(lon + 180, 360);
    if (lon < 0) lon += 360;
    return lon - 180;
}

// What the drawing parts share: the points in time order and their
// unwrapped longitudes.
struct SvgTrack {
    // Both references are borrowed, so the track and the sorted points must outlive this struct.
    // lons[i] belongs to points[i], and both must be indexed together.
    const Track& track;
    const std::vector<TrackPoint>& points;
    std::vector<double> lons;
};

// The map's place on the page and its equirectangular projection, fitted
// to the fixes.
struct MapFrame {
    double left, top, width, height;
    double scale;  // pixels per metre
    // One cosine, that of the middle latitude, narrows the degrees of longitude over the whole
    // map, so east-west distances are true to scale there and drift away from it to the north and
    // south.
    double midLon, midLat, cosLat;
    // The longitudes are unwrapped like those of the track and may pass 180; they need
    // wrapLongitude before they are shown.
    double lonAt0, lonAt1, latAt0, latAt1;  // what the map's edges show

    double x(double lon) const {
        return left + width / 2 + (lon - midLon) * kMetresPerDegree * cosLat * scale;
    }
    double y(double lat) const {
        // Subtracted because y grows downwards in SVG while latitude grows to the north.
        return top + height / 2 - (lat - midLat) * kMetresPerDegree * scale;
    }
};

MapFrame fitMap(const SvgTrack& t) {
    MapFrame m;
    m.top = kTitleHeight;
    m.left = kMargin + 30;                      // room for the latitudes
    // 900 - 90 - 60 - 150 leaves a map 600 pixels wide, and the height below comes to 480.
    m.width = kWidth - m.left - kMargin - 150;  // and for the legend
    m.height = kMapHeight - 40;
    // With no fixes these stay 0, and the result is a valid map around 0, 0 that the ground, scale
    // bar and legend can still be drawn on.
    double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
    for (size_t i = 0; i < t.points.size(); ++i) {
        const double lat = t.points[i].entry.latitude;
        if (i == 0 || lat < minLat) minLat = lat;
        if (i == 0 || lat > maxLat) maxLat = lat;
        if (i == 0 || t.lons[i] < minLon) minLon = t.lons[i];
        if (i == 0 || t.lons[i] > maxLon) maxLon = t.lons[i];
    }
    // The floor keeps the cosine away from zero near the poles, where halfLon below divides by it.
    m.cosLat = std::max(0.01, cos((minLat + maxLat) / 2 / kDegreesPerRadian));
    // At least 50 m each way: a single fix, or a track that stood still, has a span of 0, and the
    // scale divides by it.
    const double spanX = std::max(50.0, (maxLon - minLon) * kMetresPerDegree * m.cosLat);
    const double spanY = std::max(50.0, (maxLat - minLat) * kMetresPerDegree);
    // The smaller scale lets both directions fit, and 0.9 leaves a border. A track 1200 m wide and
    // 480 m high gives 0.5 and 1, so 0.45 pixels per metre, and it fills 540 of the 600 pixels.
    m.scale = std::min(m.width / spanX, m.height / spanY) * 0.9;
    m.midLon = (minLon + maxLon) / 2;
    m.midLat = (minLat + maxLat) / 2;
    // The inverse of x() and y(): half the map's pixels turned back into degrees. A change to the
    // projection must be made in both places, or the grid lines no longer fit the frame.
    const double halfLon = m.width / 2 / (kMetresPerDegree * m.cosLat * m.scale);
    const double halfLat = m.height / 2 / (kMetresPerDegree * m.scale);
    m.lonAt0 = m.midLon - halfLon;
    m.lonAt1 = m.midLon + halfLon;
    m.latAt0 = m.midLat - halfLat;
    m.latAt1 = m.midLat + halfLat;
    return m;
}

// The document's start: its size, a white page, the arrow marker.
void drawPage(std::string* svg) {
    *svg += strprintf(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n",
            kWidth, kHeight, kWidth, kHeight);
    *svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    *svg += "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"5\" refY=\"5\" "
            "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" "
            "fill=\"" +
            std::string(kTrackColour) + "\"/></marker></defs>\n";
}

// The title: what, how many, when.
void drawTitle(std::string* svg, const SvgTrack& t) {
    std::string when = "no fixes to plot";
    if (!t.points.empty()) {
        // The points are in time order, so the first and last hold the earliest and latest time.
        // The test above keeps front() and back() from an empty list.
        const int64_t t0 = timeOf(t.points.front()), t1 = timeOf(t.points.back());
        const uint32_t batches = t.track.batches;
        when = strprintf("%zu fixes from %u batch%s, %s to %s (%s)", t.points.size(), batches,
                         batches == 1 ? "" : "es", isoTime(t0).c_str(), isoTime(t1).c_str(),
                         duration(millisBetween(t0, t1)).c_str());
    }
    svgText(svg, kMargin, 24, "FLP batch track", " font-size=\"17\" font-weight=\"bold\"");
    svgText(svg, kMargin, 44, when, " font-size=\"13\"");
}

// The map's background, its clip and the labelled graticule.
void drawMapGround(std::string* svg, const MapFrame& m) {
    *svg += strprintf(
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f7f7f2\" "
            "stroke=\"#999\"/>\n",
            m.left, m.top, m.width, m.height);
    *svg += strprintf(
            "<clipPath id=\"map\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
            "height=\"%.1f\"/></clipPath>\n",
            m.left, m.top, m.width, m.height);
    // A grid label takes as many decimals as its own step needs, so longitudes and latitudes may
    // show different numbers of them.
    double lonStep, latStep;
    const std::vector<double> lonLines = gridLines(m.lonAt0, m.lonAt1, 4, &lonStep);
    const std::vector<double> latLines = gridLines(m.latAt0, m.latAt1, 4, &latStep);
    for (double lon : lonLines) {
        *svg += strprintf(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ccc\"/>\n",
                m.x(lon), m.top, m.x(lon), m.top + m.height);
        // The position uses the unwrapped longitude and the label the wrapped one: across the
        // antimeridian, 180.01 is drawn to the right of 179.99 and labelled 179.99°W.
        svgText(svg, m.x(lon), m.top + m.height + 14,
                degrees(wrapLongitude(lon), decimalsFor(lonStep), 'E', 'W'),
                " text-anchor=\"middle\" font-size=\"11\" fill=\"#555\"");
    }
    for (double lat : latLines) {
        *svg += strprintf(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ccc\"/>\n", m.left,
                m.y(lat), m.left + m.width, m.y(lat));
        svgText(svg, m.left - 4, m.y(lat) + 4, degrees(lat, decimalsFor(latStep), 'N', 'S'),
                " text-anchor=\"end\" font-size=\"11\" fill=\"#555\"");
    }
}

// The fixes on the map, clipped to it: accuracy circles to scale, the line
// in time order with arrows for the direction of travel, a dot per fix,
// the start and the end marked; then the start and end labels, which may
// reach past the map's edge.
void drawTrackOnMap(std::string* svg, const SvgTrack& t, const MapFrame& m) {
    const std::vector<TrackPoint>& points = t.points;
    const auto px = [&](size_t i) { return m.x(t.lons[i]); };
    const auto py = [&](size_t i) { return m.y(points[i].entry.latitude); };
    *svg += "<g clip-path=\"url(#map)\">\n";
    // SVG paints in document order, so the circles come first and stay beneath the line, the dots
    // and the two end marks.
    for (size_t i = 0; i < points.size(); ++i) {
        const FlpBatchLogEntry& e = points[i].entry;
        // Accuracies that are not finite are left out, as they have no radius to print. A usable
        // one becomes pixels through the scale: 20 m at 0.45 pixels per metre is a radius of 9.
        if (has(e, HAS_ACCURACY) && isfinite(e.accuracy) && e.accuracy > 0) {
            *svg += strprintf(
                    "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\" "
                    "fill-opacity=\"0.10\" stroke=\"%s\" stroke-opacity=\"0.45\"/>\n",
                    px(i), py(i), e.accuracy * m.scale, kAccuracyColour, kAccuracyColour);
        }
    }
    if (points.size() > 1) {
        *svg += strprintf("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.8\" points=\"",
                          kTrackColour);
        for (size_t i = 0; i < points.size(); ++i) *svg += strprintf("%.2f,%.2f ", px(i), py(i));
        *svg += "\"/>\n";
        // The direction of travel: an arrow on about a dozen segments.
        const size_t every = std::max<size_t>(1, points.size() / 12);
        // With 120 points |every| is 10 and arrows go on the segments ending at 6, 16 and so on to
        // 116, twelve in all. Below 24 points |every| is 1, and each segment is a candidate. The
        // start is at least 1, so i - 1 is a valid index.
        for (size_t i = every / 2 + 1; i < points.size(); i += every) {
            // marker-mid draws at the inner points of a polyline. The segment is therefore
            // repeated without a stroke and with its midpoint added, which puts one arrow halfway
            // along, turned in the direction of travel.
            const double x0 = px(i - 1), y0 = py(i - 1), x1 = px(i), y1 = py(i);
            // Under half a pixel, the two ends nearly coincide and an arrow would show no useful
            // direction.
            if (hypot(x1 - x0, y1 - y0) < 0.5) continue;
            *svg += strprintf(
                    "<polyline points=\"%.2f,%.2f %.2f,%.2f %.2f,%.2f\" fill=\"none\" "
                    "stroke=\"none\" marker-mid=\"url(#arrow)\"/>\n",
                    x0, y0, (x0 + x1) / 2, (y0 + y1) / 2, x1, y1);
        }
    }
    for (size_t i = 0; i < points.size(); ++i) {
        *svg += strprintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"1.8\" fill=\"%s\"/>\n", px(i), py(i),
                          kTrackColour);
    }
    // The group opened above has to be closed on this way out too, or the document is not well
    // formed. Going on would take the index of a last point that does not exist.
    if (points.empty()) {
        *svg += "</g>\n";
        return;
    }
    // The end mark is drawn after the start mark, so it lies on top where a track returns to its
    // start or has a single fix.
    const size_t last = points.size() - 1;
    *svg += strprintf(
            "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"7\" fill=\"%s\" stroke=\"white\" "
            "stroke-width=\"2\"/>\n",
            px(0), py(0), kStartColour);
    *svg += strprintf(
            "<rect x=\"%.2f\" y=\"%.2f\" width=\"12\" height=\"12\" fill=\"%s\" "
            "stroke=\"white\" stroke-width=\"2\"/>\n",
            px(last) - 6, py(last) - 6, kEndColour);
    *svg += "</g>\n";
    // These come after the group is closed, which frees them from the clip. One label sits above
    // its mark and the other below, so both can be read when the marks coincide.
    svgText(svg, px(0) + 10, py(0) - 8, "start", " font-weight=\"bold\" fill=\"#2e7d32\"");
    svgText(svg, px(last) + 10, py(last) + 16, "end", " font-weight=\"bold\" fill=\"#222\"");
}

void drawScaleBar(std::string* svg, const MapFrame& m) {
    // The bar is a round length of at most a quarter of the map: 600 pixels at 0.45 pixels per
    // metre gives 333 m, rounded down to 200 m and drawn 90 pixels long.
    const double barMetres = roundStep(m.width / 4 / m.scale);
    const double barY = m.top + m.height - 14;
    *svg += strprintf(
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\" "
            "stroke-width=\"3\"/>\n",
            m.left + 12, barY, m.left + 12 + barMetres * m.scale, barY);
    svgText(svg, m.left + 12, barY - 6,
            barMetres >= 1000 ? strprintf("%g km", barMetres / 1000)
                              : strprintf("%g m", barMetres));
}

// The map's legend, to its right.
void drawMapLegend(std::string* svg, const MapFrame& m) {
    // This column lies in the 150 pixels that fitMap keeps free to the right of the map; longer
    // legend texts need more room there.
    const double lx = m.left + m.width + 16, ly = m.top + 10;
    svgText(svg, lx, ly + 8, "Legend", " font-weight=\"bold\"");
    *svg += strprintf("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"7\" fill=\"%s\"/>\n", lx + 8, ly + 30,
                      kStartColour);
    svgText(svg, lx + 24, ly + 34, "start (first fix)");
    *svg += strprintf("<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>\n",
                      lx + 2, ly + 48, kEndColour);
    svgText(svg, lx + 24, ly + 58, "end (last fix)");
    *svg += strprintf(
            "<polyline points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"none\" stroke=\"%s\" "
            "stroke-width=\"1.8\" marker-mid=\"url(#arrow)\"/>\n",
            lx, ly + 78, lx + 8, ly + 78, lx + 16, ly + 78, kTrackColour);
    // The sample above uses the arrow marker from drawPage, with a middle point so that marker-mid
    // has a place to draw. The accuracy sample below has a fixed radius of 9 and does not follow
    // the map's scale.
    svgText(svg, lx + 24, ly + 82, "track, in time order");
    *svg += strprintf(
            "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"9\" fill=\"%s\" fill-opacity=\"0.10\" "
            "stroke=\"%s\" stroke-opacity=\"0.45\"/>\n",
            lx + 8, ly + 104, kAccuracyColour, kAccuracyColour);
    svgText(svg, lx + 24, ly + 102, "horizontal accuracy");
    svgText(svg, lx + 24, ly + 116, "(radius to scale)", " font-size=\"11\" fill=\"#555\"");
}

// Where the time panel puts a time and a value: accuracy on the left
// axis, speed on the right.
struct TimePanel {
    double left, top, width, height;  // the plot's frame; top is below the heading
    int64_t t0, t1;
    double tSpan;             // ms, at least 1
    // Both must be greater than 0, as yAcc and ySpeed divide by them.
    double accTop, speedTop;  // the values at the top of the frame
    std::vector<double> accTicks, speedTicks;

    double x(int64_t t) const { return left + millisBetween(t0, t) / tSpan * width; }
    double yAcc(double v) const { return top + height - v / accTop * height; }
    double ySpeed(double v) const { return top + height - v / speedTop * height; }
};

// |points| must hold at least one point and be in time order; drawTimePanel returns before this
// call when there is none.
TimePanel fitTimePanel(const std::vector<TrackPoint>& points) {
    TimePanel p;
    p.left = kMargin;
    // 56 + 520 + 10 + 6 is 592. The top, width and height repeat the frame that drawTimePanel
    // draws, so a change in one place must be made in the other.
    p.top = kTitleHeight + kMapHeight + 10 + 6;
    p.width = kWidth - 2 * kMargin;
    p.height = kPlotHeight - 50;
    p.t0 = timeOf(points.front());
    p.t1 = timeOf(points.back());
    p.tSpan = std::max<double>(1, millisBetween(p.t0, p.t1));
    double maxAcc = 0, maxSpeed = 0;
    for (const TrackPoint& tp : points) {
        const FlpBatchLogEntry& e = tp.entry;
        // drawTimeSeries makes the same test, so the values that set the axis are those that get
        // plotted. An infinite one would leave no usable scale.
        if (has(e, HAS_ACCURACY) && isfinite(e.accuracy)) {
            maxAcc = std::max<double>(maxAcc, e.accuracy);
        }
        if (has(e, HAS_SPEED) && isfinite(e.speed)) maxSpeed = std::max<double>(maxSpeed, e.speed);
    }
    double accStep, speedStep;
    // The floor of 1 gives an axis even when there are no values or just zeros, and the factor
    // leaves a tenth of headroom.
    p.accTicks = gridLines(0, std::max(1.0, maxAcc) * 1.1, 4, &accStep);
    p.speedTicks = gridLines(0, std::max(1.0, maxSpeed) * 1.1, 4, &speedStep);
    // One step above the last tick is higher than the largest value. For a maximum of 20 m, the
    // range to 22 has a step of 5 and ticks to 20, so the top is 25.
    p.accTop = p.accTicks.back() + accStep;
    p.speedTop = p.speedTicks.back() + speedStep;
    return p;
}

// The two value axes and the time axis, labelled.
void drawTimeAxes(std::string* svg, const TimePanel& p) {
    // Grid lines are drawn for accuracy alone. Speed has its own scale, its ticks may fall at
    // other heights, and it gets labels without lines.
    for (double v : p.accTicks) {
        *svg += strprintf(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#eee\"/>\n", p.left,
                p.yAcc(v), p.left + p.width, p.yAcc(v));
        svgText(svg, p.left - 4, p.yAcc(v) + 4, strprintf("%g m", v),
                " text-anchor=\"end\" font-size=\"11\" fill=\"#4a90d9\"");
    }
    for (double v : p.speedTicks) {
        svgText(svg, p.left + p.width + 4, p.ySpeed(v) + 4, strprintf("%g m/s", v),
                " font-size=\"11\" fill=\"#2e7d32\"");
    }
    double timeStep;
    const std::vector<double> times =
            gridLines(0, millisBetween(p.t0, p.t1) / kMillisPerSecond, 6, &timeStep);
    // Ticks are seconds since the first fix and are turned back into milliseconds for the
    // position. When the fixes share one instant, the range is 0 to 0 and a single "+0 s" stands
    // at the left edge.
    for (double s : times) {
        const double tx = p.left + s * kMillisPerSecond / p.tSpan * p.width;
        svgText(svg, tx, p.top + p.height + 14, strprintf("+%g s", s),
                " text-anchor=\"middle\" font-size=\"11\" fill=\"#555\"");
    }
}

// Accuracy and speed, each batch (record) drawn on its own with its start
// marked, so that the gaps between batches show.
void drawTimeSeries(std::string* svg, const std::vector<TrackPoint>& points, const TimePanel& p) {
    uint32_t batch = points.front().batch;
    std::string acc, speed;
    // Writes out the two lines gathered so far and empties them, so that the next batch starts a
    // polyline of its own. A batch without usable values adds no element.
    const auto flushSeries = [&]() {
        if (!acc.empty()) {
            *svg += strprintf(
                    "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" "
                    "points=\"%s\"/>\n",
                    kAccuracyColour, acc.c_str());
        }
        if (!speed.empty()) {
            *svg += strprintf(
                    "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" "
                    "stroke-dasharray=\"5,3\" points=\"%s\"/>\n",
                    kSpeedColour, speed.c_str());
        }
        acc.clear();
        speed.clear();
    };
    for (size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& tp = points[i];
        const FlpBatchLogEntry& e = tp.entry;
        // A batch ends where the number differs from that of the point before. If two batches
        // overlap in time, a new piece starts at each change between them.
        if (i > 0 && tp.batch != batch) {
            flushSeries();
            // The shading runs from the last fix of the old batch to the first of the new one,
            // whose time the dashed line marks.
            const double gx = p.x(timeOf(tp)), prev = p.x(timeOf(points[i - 1]));
            *svg += strprintf(
                    "<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" "
                    "fill=\"#f0e6d2\"/>\n",
                    prev, p.top + 1, std::max(0.0, gx - prev), p.height - 2);
            *svg += strprintf(
                    "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" "
                    "stroke=\"#b08d57\" stroke-dasharray=\"2,2\"/>\n",
                    gx, p.top, gx, p.top + p.height);
            batch = tp.batch;
        }
        // A fix without a usable value adds no point, so within a batch the line runs straight
        // from the value before it to the one after.
        if (has(e, HAS_ACCURACY) && isfinite(e.accuracy)) {
            acc += strprintf("%.2f,%.2f ", p.x(timeOf(tp)), p.yAcc(e.accuracy));
        }
        if (has(e, HAS_SPEED) && isfinite(e.speed)) {
            speed += strprintf("%.2f,%.2f ", p.x(timeOf(tp)), p.ySpeed(e.speed));
        }
    }
    // The loop flushes when a new batch begins, so the last batch is still waiting here.
    flushSeries();
}

void drawTimeLegend(std::string* svg, const TimePanel& p) {
    // 592 + 180 + 30 is 802, below the time labels and above the caption's baseline at 826.
    const double ky = p.top + p.height + 30;
    *svg += strprintf(
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
            "stroke-width=\"1.5\"/>\n",
            kMargin, ky - 4, kMargin + 24, ky - 4, kAccuracyColour);
    svgText(svg, kMargin + 30, ky, "horizontal accuracy (m, left)");
    *svg += strprintf(
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
            "stroke-width=\"1.5\" stroke-dasharray=\"5,3\"/>\n",
            kMargin + 230, ky - 4, kMargin + 254, ky - 4, kSpeedColour);
    svgText(svg, kMargin + 260, ky, "speed (m/s, right)");
    *svg += strprintf(
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#b08d57\" "
            "stroke-dasharray=\"2,2\"/>\n",
            kMargin + 420, ky - 12, kMargin + 420, ky + 2);
    svgText(svg, kMargin + 428, ky, "a new batch (record); shaded: time between batches");
}

// Horizontal accuracy and speed against time, below the map.
void drawTimePanel(std::string* svg, const SvgTrack& t) {
    const double headingY = kTitleHeight + kMapHeight + 10;
    svgText(svg, kMargin, headingY - 2, "Horizontal accuracy and speed against time",
            " font-weight=\"bold\"");
    *svg += strprintf(
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
            "stroke=\"#999\"/>\n",
            kMargin, headingY + 6, kWidth - 2 * kMargin, kPlotHeight - 50);
    // The heading and the empty frame are already drawn, so a track without fixes keeps the page's
    // layout. What follows needs a first and a last point.
    if (t.points.empty()) return;
    const TimePanel p = fitTimePanel(t.points);
    drawTimeAxes(svg, p);
    drawTimeSeries(svg, t.points, p);
    drawTimeLegend(svg, p);
}

// What was left out.
void drawCaption(std::string* svg, const SvgTrack& t) {
    // The counts of fixes left out come from the track itself; they were taken before the points
    // reached the drawing.
    std::string caption = strprintf("%zu fixes plotted", t.points.size());
    caption += strprintf("; %zu without HAS_LAT_LONG left out", t.track.withoutLatLong);
    caption += strprintf("; %zu with unusable coordinates left out", t.track.unusable);
    svgText(svg, kMargin, kHeight - 10, caption, " font-size=\"12\" fill=\"#333\"");
}

}  // namespace

std::string renderSvg(const Track& track) {
    // inTimeOrder gets this vector to work in and returns a reference. It is declared here,
    // outside the call, so that |points| and the reference in |t| stay valid until the drawing is
    // done.
    std::vector<TrackPoint> scratch;
    const std::vector<TrackPoint>& points = inTimeOrder(track, &scratch);
    const SvgTrack t{track, points, unwrappedLongitudes(points)};
    std::string svg;
    // The order is that of the document and also of painting. drawPage must come first, as it
    // opens the svg element that the return closes, and drawMapGround goes before the track so
    // that the grid lies beneath it.
    drawPage(&svg);
    drawTitle(&svg, t);
    // One frame serves the ground, the track, the scale bar and the legend, so that they agree on
    // position and scale.
    const MapFrame map = fitMap(t);
    drawMapGround(&svg, map);
    drawTrackOnMap(&svg, t, map);
    drawScaleBar(&svg, map);
    drawMapLegend(&svg, map);
    drawTimePanel(&svg, t);
    drawCaption(&svg, t);
    return svg + "</svg>\n";
}
