#include "flp_track.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>

namespace {

constexpr double kMetresPerDegree = 111320.0;  // on a sphere of the WGS84 equatorial radius
constexpr double kWidth = 800, kHeight = 600, kMargin = 40, kCaption = 30;

std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string strprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}

// 1, 2 or 5 times a power of ten, at most |metres|.
double roundScale(double metres) {
    const double p = pow(10.0, floor(log10(metres)));
    for (double m : {5.0, 2.0, 1.0}) {
        if (m * p <= metres) return m * p;
    }
    return p;
}

float presentOr(bool present, float value) {
    return present && isfinite(value) ? value : NAN;
}

}  // namespace

void addToTrack(Track* track, const DecodedRecord& record) {
    for (uint32_t i = 0; i < record.count; ++i) {
        const FlpBatchLogEntry& e = record.entries[i];
        const double lat = e.latitude, lon = e.longitude;
        if (!(e.flags & HAS_LAT_LONG)) {
            ++track->withoutLatLong;
        } else if (!isfinite(lat) || !isfinite(lon) || fabs(lat) > 90 || fabs(lon) > 180) {
            ++track->unusable;
        } else {
            const double alt = e.altitude;
            track->points.push_back(TrackPoint{
                    static_cast<int64_t>(e.timestamp), lat, lon,
                    (e.flags & HAS_ALTITUDE) && isfinite(alt) ? alt : NAN,
                    presentOr(e.flags & HAS_ACCURACY, e.accuracy),
                    presentOr(e.flags & HAS_SPEED, e.speed),
                    presentOr(e.flags & HAS_BEARING, e.bearing), e.flags, track->records});
        }
    }
    ++track->records;
}

std::string renderSvg(const Track& track) {
    const std::vector<TrackPoint>& points = track.points;
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (const TrackPoint& p : points) {
        minLat = std::min(minLat, p.latitude);
        maxLat = std::max(maxLat, p.latitude);
        minLon = std::min(minLon, p.longitude);
        maxLon = std::max(maxLon, p.longitude);
    }
    if (points.empty()) minLat = maxLat = minLon = maxLon = 0;
    const double cosLat = std::max(0.01, cos((minLat + maxLat) / 2 * M_PI / 180));
    const double spanX = std::max(50.0, (maxLon - minLon) * kMetresPerDegree * cosLat);
    const double spanY = std::max(50.0, (maxLat - minLat) * kMetresPerDegree);
    const double plotW = kWidth - 2 * kMargin, plotH = kHeight - 2 * kMargin - kCaption;
    const double scale = std::min(plotW / spanX, plotH / spanY);  // pixels per metre
    // Centre the box in the plot area.
    const double offX =
            kMargin + (plotW - (maxLon - minLon) * kMetresPerDegree * cosLat * scale) / 2;
    const double offY = kMargin + (plotH - (maxLat - minLat) * kMetresPerDegree * scale) / 2;
    auto x = [&](double lon) { return offX + (lon - minLon) * kMetresPerDegree * cosLat * scale; };
    auto y = [&](double lat) { return offY + (maxLat - lat) * kMetresPerDegree * scale; };

    std::string svg =
            strprintf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                      "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"13\">\n",
                      kWidth, kHeight, kWidth, kHeight);
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (const TrackPoint& p : points) {
        if (p.accuracy > 0) {
            svg += strprintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"#4a90d9\" "
                             "fill-opacity=\"0.12\" stroke=\"#4a90d9\" stroke-opacity=\"0.5\"/>\n",
                             x(p.longitude), y(p.latitude), p.accuracy * scale);
        }
    }
    if (points.size() > 1) {
        svg += "<polyline fill=\"none\" stroke=\"#d0021b\" stroke-width=\"1.5\" points=\"";
        for (const TrackPoint& p : points) {
            svg += strprintf("%.2f,%.2f ", x(p.longitude), y(p.latitude));
        }
        svg += "\"/>\n";
    }
    for (const TrackPoint& p : points) {
        svg += strprintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"2.5\" fill=\"#d0021b\"/>\n",
                         x(p.longitude), y(p.latitude));
    }

    const double barMetres = roundScale(plotW / 4 / scale);
    const double barY = kHeight - kMargin - kCaption + 10;
    svg += strprintf("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"black\" "
                     "stroke-width=\"3\"/>\n",
                     kMargin, barY, kMargin + barMetres * scale, barY);
    svg += strprintf("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", kMargin, barY - 6,
                     barMetres >= 1000 ? strprintf("%g km", barMetres / 1000).c_str()
                                       : strprintf("%g m", barMetres).c_str());
    std::string caption = strprintf("%zu fixes plotted", points.size());
    if (track.withoutLatLong > 0) {
        caption += strprintf("; %zu without HAS_LAT_LONG left out", track.withoutLatLong);
    }
    if (track.unusable > 0) {
        caption += strprintf("; %zu with unusable coordinates left out", track.unusable);
    }
    svg += strprintf("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", kMargin, kHeight - kMargin / 2,
                     caption.c_str());
    return svg + "</svg>\n";
}
