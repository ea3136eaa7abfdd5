// flp-decode's exports measured: the SVG's geometry through its own scale
// bar (a known distance, a circle's radius against its fix's accuracy),
// its time axis at any shape of time and its words at the edges; the
// values the track formats may carry; the points spilled and sorted in
// bounded memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "export_fixes.h"
#include "exports/exports.h"
#include "exports/svg/svg_parts.h"
#include "model/track.h"
#include "string_forms.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using export_fixes::fixAt;
using export_fixes::kT0;
using export_fixes::trackOf;

// |n| fixes from (lat, lon) |step| metres apart along |azimuth|, 1 s apart.
std::vector<FlpBatchLogEntry> drive(int64_t t0, double lat, double lon, int n, double azimuth,
                                    double step = 10) {
    // Each position is solved from the start, not from the one before it, so rounding does not
    // build up along the drive. The first fix lies exactly at (lat, lon), and |n| fixes span n - 1
    // steps.
    std::vector<FlpBatchLogEntry> fixes;
    for (int i = 0; i < n; ++i) {
        double lat2, lon2;
        GeographicLib::Geodesic::WGS84().Direct(lat, lon, azimuth, step * i, lat2, lon2);
        fixes.push_back(fixAt(t0 + 1000 * i, lat2, lon2));
    }
    return fixes;
}

// The space put before the name keeps "x" from matching inside "cx". Where the attribute is
// missing the test is marked failed but runs on, and the NAN returned makes later comparisons fail
// too instead of passing by chance.
double attribute(const std::string& element, const char* name) {
    const std::regex re(std::string(" ") + name + "=\"([-0-9.e+]+)\"");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(element, m, re)) << name << " in " << element;
    return m.empty() ? NAN : std::stod(m[1].str());
}

// The first element of |svg| that holds |marker| (an id or a class).
std::string element(const std::string& svg, const std::string& marker, size_t from = 0) {
    // The marker may stand anywhere in the tag: the search goes back to the nearest '<' and on to
    // the next '>'. A marker that itself starts with '<' is found in place. The result is empty
    // when nothing matches from |from| on.
    const size_t at = svg.find(marker, from);
    if (at == std::string::npos) return "";
    const size_t start = svg.rfind('<', at);
    return svg.substr(start, svg.find('>', at) - start + 1);
}

// Pixels per metre, read off the scale bar: its line and its label.
double pixelsPerMetre(const std::string& svg) {
    // Looking from the bar's group onwards keeps other lines and texts of the drawing out. A bar
    // 100 px long labelled "200 m" gives 0.5 px per metre; "1 km" is first turned into 1000 m.
    const size_t bar = svg.find("<g id=\"scale-bar\">");
    EXPECT_NE(std::string::npos, bar) << "no scale bar";
    const std::string line = element(svg, "<line", bar);
    const std::regex label(">([0-9.]+) (k?m)</text>");
    std::smatch m;
    const std::string rest = svg.substr(bar, 2000);
    EXPECT_TRUE(std::regex_search(rest, m, label)) << rest;
    const double metres = std::stod(m[1].str()) * (m[2].str() == "km" ? 1000 : 1);
    return (attribute(line, "x2") - attribute(line, "x1")) / metres;
}

// Where a track starts and its heading, in degrees clockwise from north; the name goes into the
// failure trace.
struct Place {
    const char* name;
    double lat, lon, azimuth;
};

TEST(FlpSvgGeometry, AKnownDistanceMeasuresTrueThroughItsScaleBar) {
    // The places are where a naive projection goes wrong. From 89.99 N the pole is about 1.1 km
    // off, so 1500 m northwards runs over it and down the other side. From -179.999 the line of
    // 180 degrees is about 107 m away, so the longitude's sign flips early in the drive.
    const Place places[] = {
            {"equator, eastwards", 0.0, 10.0, 90},
            {"60 N, northwards", 60.0, 24.9, 0},
            {"near the pole, across it", 89.99, 0.0, 0},
            {"across the antimeridian, westwards", -16.8, -179.999, 280},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        // 151 fixes make 150 steps of 10 m, hence the 1500 m checked below.
        const std::vector<FlpBatchLogEntry> fixes = drive(kT0, p.lat, p.lon, 151, p.azimuth);
        const std::string svg = renderSvg(trackOf(fixes));
        const double perMetre = pixelsPerMetre(svg);
        const std::string start = element(svg, "id=\"start\""), end = element(svg, "id=\"end\"");
        const double sx = attribute(start, "cx"), sy = attribute(start, "cy");
        // The end marker is placed by x and y, not by a centre as the start is; 6 px added to each
        // gives the point it marks.
        const double ex = attribute(end, "x") + 6, ey = attribute(end, "y") + 6;
        double metres;
        // The true distance is measured on the ellipsoid from the fixes themselves, so the drawing
        // is compared with a value that owes nothing to the renderer.
        GeographicLib::Geodesic::WGS84().Inverse(fixes.front().latitude, fixes.front().longitude,
                                                 fixes.back().latitude, fixes.back().longitude,
                                                 metres);
        EXPECT_NEAR(1500, metres, 1);
        // Pixels between the markers divided by pixels per metre give metres again; 2 % of 1500 m
        // allows 30 m for the rounding of the coordinates and for the projection.
        EXPECT_NEAR(metres, hypot(ex - sx, ey - sy) / perMetre, 0.02 * metres);
        // North is up, east to the right, wherever the track lies.
        const double east = sin(p.azimuth * M_PI / 180), north = cos(p.azimuth * M_PI / 180);
        // A direction is checked only where the heading has a clear share of it. At 280 degrees
        // the eastward part is -0.98 and the northward 0.17, so only east and west are compared.
        if (fabs(east) > 0.5) {
            EXPECT_EQ(east > 0, ex > sx) << sx << " to " << ex;
        }
        if (fabs(north) > 0.5) {
            // SVG's y grows downwards, so a track that goes north must end at a smaller y than it
            // began.
            EXPECT_EQ(north > 0, ey < sy) << sy << " to " << ey;
        }
    }
}

TEST(FlpSvgGeometry, AccuracyCirclesAreTheirFixesAccuracyToScale) {
    std::vector<FlpBatchLogEntry> fixes = drive(kT0, 48.85, 2.29, 20, 90, 50);
    // Two accuracies in turn, so that a renderer with one radius for all, or with the values mixed
    // up, cannot give the set expected below.
    for (size_t i = 0; i < fixes.size(); ++i) fixes[i].accuracy = i % 2 ? 25.0f : 60.0f;
    const std::string svg = renderSvg(trackOf(fixes));
    const double perMetre = pixelsPerMetre(svg);
    const size_t group = svg.find("<g class=\"accuracy\">");
    ASSERT_NE(std::string::npos, group);
    // Cut at the group's end, so that circles drawn elsewhere, such as the start marker, are not
    // counted.
    const std::string circles = svg.substr(group, svg.find("</g>", group) - group);
    std::set<long> radii;
    size_t n = 0;
    for (size_t at = circles.find("<circle"); at != std::string::npos;
         at = circles.find("<circle", at + 1), ++n) {
        // Dividing by the scale turns the radius back into metres: 12.5 px at 0.5 px per metre is
        // 25. Rounding to whole metres absorbs the decimals lost in the SVG's text.
        radii.insert(lround(attribute(element(circles, "<circle", at), "r") / perMetre));
    }
    // Not every one of the 20 fixes has to have its circle, but half of them must, or the
    // comparison of radii would rest on too few.
    EXPECT_GE(n, 10u);
    EXPECT_EQ((std::set<long>{25, 60}), radii) << "each circle's radius is its fix's accuracy";
}

TEST(FlpSvgGeometry, TheScaleBarAndLabelsStandOffTheTrack) {
    // A 1 km square: the line runs along every edge of the map.
    std::vector<FlpBatchLogEntry> fixes;
    double lat = 60.17, lon = 24.94;
    // East, north, west, south: each side starts where the last one ended, so the square closes on
    // its first corner.
    for (double azimuth : {90.0, 0.0, 270.0, 180.0}) {
        const std::vector<FlpBatchLogEntry> side = drive(
                kT0 + 100000 * static_cast<int64_t>(fixes.size() / 100), lat, lon, 101, azimuth);
        // The last fix of a side is also the first of the next, so it is dropped. That leaves 100
        // fixes a side and 400 in all, with no corner twice.
        fixes.insert(fixes.end(), side.begin(), side.end() - 1);
        lat = side.back().latitude, lon = side.back().longitude;
    }
    for (size_t i = 0; i < fixes.size(); ++i) fixes[i].timestamp = kT0 + 1000 * i;
    const std::string svg = renderSvg(trackOf(fixes));
    const size_t bar = svg.find("<g id=\"scale-bar\">");
    const std::string box = element(svg, "<rect", bar);
    const double x0 = attribute(box, "x"), y0 = attribute(box, "y");
    const double x1 = x0 + attribute(box, "width"), y1 = y0 + attribute(box, "height");
    // Every point of the line, from its polyline.
    const std::string line = element(svg, "stroke-width=\"1.8\" points=");
    const std::regex point("([0-9.]+),([0-9.]+)");
    std::vector<std::pair<double, double>> xy;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), point);
         it != std::sregex_iterator(); ++it) {
        xy.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
    }
    // Without enough points the loop below would check nothing and pass.
    ASSERT_GE(xy.size(), 4u);
    // The line may cross a wide stretch between two points, so testing the points alone could miss
    // a box that lies between them.
    for (size_t i = 1; i < xy.size(); ++i) {
        // Sampled along each step: no point of the line in the bar's box.
        for (double f = 0; f <= 1; f += 0.05) {
            const double x = xy[i - 1].first + f * (xy[i].first - xy[i - 1].first);
            const double y = xy[i - 1].second + f * (xy[i].second - xy[i - 1].second);
            EXPECT_FALSE(x >= x0 && x <= x1 && y >= y0 && y <= y1)
                    << "the scale bar covers the track at " << x << "," << y;
        }
    }
}

TEST(FlpSvgGeometry, AFoldedTrackOfManyStretchesIsDrawnWhole) {
    // 36 and a quarter times around a circle of 500 m, a point every half
    // pixel, in stretches of 5 fixes between gaps: the line must be thinned
    // to its stretches' ends to fit, and still end at the last fix.
    constexpr int kAround = 2714, kFixes = 36 * kAround + kAround / 4 + 1;
    const double lat0 = 48, lon0 = 11, radius = 500;
    std::vector<FlpBatchLogEntry> fixes;
    for (int i = 0; i < kFixes; ++i) {
        const double azimuth = 360.0 * (i % kAround) / kAround;
        double lat, lon;
        GeographicLib::Geodesic::WGS84().Direct(lat0, lon0, azimuth, radius, lat, lon);
        // Within a stretch the fixes are 1 s apart. Every fifth step adds 10 s more, and those 11
        // s exceed the gap of 3 s set below, so the track breaks there.
        fixes.push_back(fixAt(kT0 + 1000LL * i + 10000LL * (i / 5), lat, lon, 0));
    }
    ExportOptions options;
    options.gapMillis = 3000;
    const std::string svg = renderSvg(trackOf(fixes), options);
    EXPECT_THAT(svg, HasSubstr("in 19677 stretches between gaps"));
    const double r = radius * pixelsPerMetre(svg);
    const svg::MapView map;
    // The track goes right round its circle, so its extent is even on all sides and the circle's
    // centre must fall on the middle of the map area.
    const double cx = map.left + map.width / 2, cy = map.top + map.height / 2;
    // The last fix is 678 steps into its round, at about 89.9 degrees, nearly due east of the
    // centre. The angle is in radians here, for sin and cos.
    const double azimuth = 2 * M_PI * ((kFixes - 1) % kAround) / kAround;
    const std::string end = element(svg, "id=\"end\"");
    EXPECT_NEAR(cx + r * sin(azimuth), attribute(end, "x") + 6, 2) << "the line stops short";
    EXPECT_NEAR(cy - r * cos(azimuth), attribute(end, "y") + 6, 2) << "the line stops short";
}

TEST(FlpSvgGeometry, LabelsAreKeptClearOfSegmentsThatCrossTheirBox) {
    // The box is known in numbers, so each answer can be worked out by hand. The segments are
    // given as x, y of one end and then of the other.
    const svg::Box b{0, 0, 10, 10};
    const svg::Box p = b.padded(3);
    EXPECT_EQ(-3, p.x0);
    EXPECT_EQ(-3, p.y0);
    EXPECT_EQ(13, p.x1);
    EXPECT_EQ(13, p.y1);
    EXPECT_TRUE(svg::crosses(b, -5, 5, 15, 5)) << "through it";
    EXPECT_TRUE(svg::crosses(b, 5, 5, 50, 50)) << "from inside";
    // Both ends lie outside the box, yet the line y = x + 1 enters it at (0, 1) and leaves at (9,
    // 10), so looking at the ends alone is not enough.
    EXPECT_TRUE(svg::crosses(b, -5, -4, 14, 15)) << "a diagonal across a corner";
    EXPECT_FALSE(svg::crosses(b, -5, 12, 20, 12)) << "beneath it";
    EXPECT_FALSE(svg::crosses(b, -1, 5, -10, -20)) << "beside it";
    // The segment's own bounding box overlaps this one, but the line is still at y of about -9
    // when it passes x = 10. A test of bounding boxes alone would wrongly say yes.
    EXPECT_FALSE(svg::crosses(b, 9, -10, 25, 5)) << "past its corner";
    EXPECT_FALSE(svg::crosses(b, 11, -1, 11, 20)) << "along its side, outside";
}

// The x extent of each accuracy polyline of the time panel.
std::vector<std::pair<double, double>> seriesExtents(const std::string& svg) {
    std::vector<std::pair<double, double>> out;
    // The stroke colour tells the accuracy series from other polylines. The marker starts at the
    // tag itself, so each search finds one polyline, and a series broken at gaps gives one extent
    // for each piece.
    const std::string mark = "<polyline fill=\"none\" stroke=\"#4a90d9\"";
    for (size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        const std::string e = element(svg, mark, at);
        const std::regex point("([0-9.]+),[0-9.]+");
        double lo = 1e9, hi = -1e9;
        for (auto it = std::sregex_iterator(e.begin(), e.end(), point);
             it != std::sregex_iterator(); ++it) {
            lo = std::min(lo, std::stod((*it)[1].str())),
            hi = std::max(hi, std::stod((*it)[1].str()));
        }
        out.emplace_back(lo, hi);
    }
    return out;
}

size_t count(const std::string& s, const std::string& what) {
    // Each search resumes one character after the last hit, so hits that overlap would count
    // separately.
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(FlpSvgTime, ALongGapIsABreakOfFixedWidthAndEachDriveKeepsItsWidth) {
    std::vector<FlpBatchLogEntry> fixes = drive(kT0, 40.41, -3.70, 100, 60);
    const std::vector<FlpBatchLogEntry> later =
            drive(kT0 + 6 * 3600000 + 100000, 40.42, -3.69, 100, 240);
    fixes.insert(fixes.end(), later.begin(), later.end());
    ExportOptions options;
    options.gapMillis = 3000;
    const std::string svg = renderSvg(trackOf(fixes), options);
    EXPECT_EQ(1u, count(svg, "class=\"axis-break\"")) << "one break, at the 6-hour gap";
    EXPECT_THAT(svg, HasSubstr(">6 h 0 min gap</text>"));
    const auto drives = seriesExtents(svg);
    ASSERT_EQ(2u, drives.size());
    // On an unbroken axis 99 s out of six hours would get under 4 px of the panel's 780, so 300 px
    // each shows that the gap's time was taken out.
    for (const auto& d : drives) EXPECT_GE(d.second - d.first, 300) << "a drive squeezed";
    EXPECT_GT(drives[1].first - drives[0].second, 15) << "the break stands between them";
    EXPECT_LT(drives[1].first - drives[0].second, 40) << "the break is of fixed width";
}

// Among more short gaps than the panel weighs (64 and more), the long one
// is still its break, wherever it falls in the track.
TEST(FlpSvgTime, ALongGapAmongManyShortOnesIsStillABreak) {
    // With 100 stretches there are 99 gaps, so 0, 40 and 98 put the long one first, in the middle
    // and last.
    for (const int longAfter : {0, 40, 98}) {
        std::vector<FlpBatchLogEntry> fixes;
        int64_t t = kT0;
        for (int d = 0; d < 100; ++d) {
            const std::vector<FlpBatchLogEntry> stretch = drive(t, 40.41 + d * 1e-3, -3.70, 5, 20);
            fixes.insert(fixes.end(), stretch.begin(), stretch.end());
            // The next stretch starts 10 s after this one's end, over the 3 s gap limit, so every
            // join is a gap; only one of them lasts six hours.
            t = fixes.back().timestamp + (d == longAfter ? 6 * 3600000 : 10000);
        }
        ExportOptions options;
        options.gapMillis = 3000;
        const std::string svg = renderSvg(trackOf(fixes), options);
        EXPECT_EQ(1u, count(svg, "class=\"axis-break\""))
                << "the 6-hour gap after stretch " << longAfter;
        EXPECT_THAT(svg, HasSubstr(">6 h 0 min gap</text>")) << longAfter;
    }
}

TEST(FlpSvgTime, ALoneFixBetweenGapsKeepsRoomForItsMarker) {
    std::vector<FlpBatchLogEntry> fixes = drive(kT0, 48.85, 2.29, 30, 90);
    // The fix comes 61 s after the first drive and 60 s before the second, so it belongs to
    // neither.
    fixes.push_back(fixAt(kT0 + 90000, 48.85, 2.30));
    const std::vector<FlpBatchLogEntry> after = drive(kT0 + 150000, 48.85, 2.31, 30, 90);
    fixes.insert(fixes.end(), after.begin(), after.end());
    ExportOptions options;
    options.gapMillis = 3000;
    const std::string svg = renderSvg(trackOf(fixes), options);
    EXPECT_EQ(2u, count(svg, "class=\"axis-break\""));
    const auto drives = seriesExtents(svg);
    // The lone fix has no polyline of its own, so the two extents are those of the drives on
    // either side of it.
    ASSERT_EQ(2u, drives.size());
    // Two breaks of 22 px and 20 px for the marker between them: at least 64 px from one drive to
    // the other.
    EXPECT_GT(drives[1].first - drives[0].second, 2 * 22 + 20) << "room for the lone fix";
    EXPECT_EQ(2u, count(svg, "stroke-width=\"1.8\" points=")) << "a line on the map for each drive";
    // The value axes' grid lines cross the panel, each from side to side.
    const std::regex grid(
            "<line x1=\"60.0\" y1=\"([0-9.]+)\" x2=\"840.0\" y2=\"\\1\" stroke=\"#eee\"/>");
    EXPECT_GE(std::distance(std::sregex_iterator(svg.begin(), svg.end(), grid),
                            std::sregex_iterator()),
              3);
}

TEST(FlpSvgTime, DaysOnTheAxisEveryGapSeenBatchLinesApart) {
    // Ten days of a fix a minute, an hour without fixes at noon each day.
    std::vector<FlpBatchLogEntry> fixes;
    for (int64_t t = kT0; t < kT0 + 10 * 86400000LL; t += 60000) {
        // Leaves out the second hour of each day counted from kT0, so each day has one gap of 61
        // minutes, from minute 59 to minute 120, and 1380 fixes.
        if ((t - kT0) % 86400000 >= 3600000 && (t - kT0) % 86400000 < 7200000) continue;
        fixes.push_back(fixAt(t, 59.33 + 1e-6 * static_cast<double>(fixes.size() % 1000), 18.07));
    }
    ExportOptions options;
    options.gapMillis = 180000;
    const std::string svg = renderSvg(trackOf(fixes), options);
    EXPECT_THAT(svg, HasSubstr("(UTC, 2025-12-22 to 2026-01-01)"));
    EXPECT_THAT(svg, HasSubstr(">2025-12-24</text>")) << "days apart: the dates";
    EXPECT_EQ(0u, count(svg, "class=\"axis-break\"")) << "hour-long gaps in ten days: no break";
    EXPECT_EQ(10u, count(svg, "class=\"gap\"")) << "each hour-long gap shaded";
    for (size_t at = svg.find("class=\"gap\""); at != std::string::npos;
         at = svg.find("class=\"gap\"", at + 1)) {
        // An hour in ten days is only about 3.25 px of a 780 px panel, so the shading must not be
        // lost to rounding.
        EXPECT_GE(attribute(element(svg, "class=\"gap\"", at), "width"), 2.5);
    }
    // The 13800 fixes make 690 records of 20, little more than a pixel apart on such a panel, so a
    // note takes the lines' place.
    EXPECT_EQ(0u, count(svg, "class=\"batch\"")) << "a record every 20 minutes: far too close";
    EXPECT_THAT(svg, HasSubstr(">batches: too close to draw<"));
    // With dates: a date beneath the clock where the day changes.
    std::vector<FlpBatchLogEntry> twoDays;
    for (int64_t t = kT0; t < kT0 + 40 * 3600000LL; t += 60000) twoDays.push_back(fixAt(t, 1, 1));
    EXPECT_THAT(renderSvg(trackOf(twoDays)), HasSubstr("class=\"date\">2025-12-23</text>"));
    // A drive of 99 s within one day needs no date beneath its clock times.
    EXPECT_THAT(renderSvg(trackOf(drive(kT0, 1, 1, 100, 0))), Not(HasSubstr("class=\"date\"")));
}

TEST(FlpSvgTime, BatchLinesThatStandApartAreDrawn) {
    const std::string svg = renderSvg(trackOf(drive(kT0, 51.5, -0.12, 100, 30)));
    // Only the joins between records get a line, not the track's own start or end.
    EXPECT_EQ(4u, count(svg, "class=\"batch\"")) << "5 records of 20 fixes: 4 boundaries";
    EXPECT_THAT(svg, HasSubstr(">new batch<"));
}

TEST(FlpSvgWords, OneFixAStationaryDeviceAPoleAndTimesBefore1970) {
    const std::string one = renderSvg(trackOf({fixAt(kT0, 48.8583, 2.2945, 25)}));
    EXPECT_THAT(one, HasSubstr("1 accuracy circle drawn)"));
    EXPECT_THAT(one, HasSubstr(">the one fix<"));
    // SVG paints in document order, so with both markers on the same point the later one is seen.
    EXPECT_LT(one.find("id=\"end\""), one.find("id=\"start\"")) << "the start on top of the end";
    EXPECT_THAT(one, HasSubstr("1 fix from 1 record,"));

    std::vector<FlpBatchLogEntry> still;
    for (int i = 0; i < 100; ++i) {
        still.push_back(fixAt(kT0 + 5000 * i, 35.68, 139.76, 8, HAS_LAT_LONG | HAS_ACCURACY));
    }
    EXPECT_THAT(renderSvg(trackOf(still)), HasSubstr(">no speed values (no fix has one)<"));
    // The accuracy values are still in the entries; only the flags are gone. A value without its
    // flag must count as absent.
    for (FlpBatchLogEntry& e : still) e.flags = HAS_LAT_LONG;
    EXPECT_THAT(renderSvg(trackOf(still)), HasSubstr(">no accuracy or speed values"));

    // Around the pole the parallels are circles: labelled on the map.
    std::vector<FlpBatchLogEntry> pole;
    // A full turn of longitudes about 1 km from the pole, so the pole lies inside the track.
    for (int i = 0; i < 360; ++i) pole.push_back(fixAt(kT0 + 1000 * i, 89.991, i - 180.0));
    EXPECT_THAT(renderSvg(trackOf(pole)), HasSubstr("\u00b0N</text>"));

    // The time is negative, in milliseconds before 1970. The 240 fixes span 239 s, hence the 3 min
    // 59 s.
    const std::string moon = renderSvg(trackOf(drive(-14182940000, 28.57, -80.65, 240, 60)));
    EXPECT_THAT(moon,
                HasSubstr("1969-07-20T20:17:40.000Z to 1969-07-20T20:21:39.000Z (3 min 59 s)"));
    // From the start of the year 1 to 1970 is 1969 years. The second check keeps a span this long
    // from being written with an exponent.
    const std::string ages = renderSvg(trackOf({fixAt(-62135596800000, 1, 1), fixAt(0, 1, 1)}));
    EXPECT_THAT(ages, HasSubstr("(1,969 years)"));
    EXPECT_THAT(ages, Not(HasSubstr("e+")));
}

}  // namespace
