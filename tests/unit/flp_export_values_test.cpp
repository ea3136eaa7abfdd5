// flp-decode's track formats at their bounds: what each value may be and
// where it stands (GPX 1.0's order, the antimeridian either way, a course
// of exactly 360, altitudes of an airliner and of nothing), lone fixes as
// points every reader keeps, ids of their own; and the track's points
// spilled to a file and sorted in bounded memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "export_fixes.h"
#include "exports/exports.h"
#include "model/track.h"
#include "string_forms.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using export_fixes::fixAt;
using export_fixes::kT0;
using export_fixes::trackOf;

// Gives the first capture group of each match, not the match itself. A caller that only counts
// must therefore still put its pattern in parentheses.
std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        out.push_back((*it)[1].str());
    }
    return out;
}

std::string report(ExportWriter write, const Track& track, const ExportOptions& options,
                   ExportReport* r) {
    // Calls the writer itself, so that the test also sees the counts in |r|. The output is
    // gathered through |keep| in |text|, which must outlive the write.
    std::string text;
    Output out;
    out.keep = &text;
    write(track, options, &out, r);
    return text;
}

TEST(FlpExportValues, AcrossTheAntimeridianEitherWayEveryLongitudeKeepsItsSign) {
    for (bool westward : {false, true}) {
        SCOPED_TRACE(westward ? "westward" : "eastward");
        std::vector<FlpBatchLogEntry> fixes;
        std::vector<double> want;
        for (int i = 0; i < 9; ++i) {
            // Steps of 0.0001 degrees from 179.9996 reach 180 at the fifth point and go on to
            // 180.0004, which the next line turns into -179.9996. Westward runs through the same
            // points backwards.
            double lon = 179.9996 + 0.0001 * (westward ? 8 - i : i);
            if (lon > 180) lon -= 360;
            fixes.push_back(fixAt(kT0 + 1000 * i, -16.8, lon));
            // GPX allows longitudes from -180 up to but not including 180, so 180 itself is
            // expected under its other name, -180.
            want.push_back(lon == 180 ? -180 : lon);
        }
        for (bool gpx10 : {false, true}) {
            ExportOptions options;
            options.gpx10 = gpx10;
            const std::vector<std::string> lons =
                    matches(renderGpx(trackOf(fixes), options), "lon=\"([-0-9.e]+)\"");
            ASSERT_EQ(want.size(), lons.size());
            for (size_t i = 0; i < want.size(); ++i) {
                // Compared for exact equality: the text must hold enough digits to read back as
                // the very same double.
                EXPECT_EQ(want[i], std::stod(lons[i])) << "point " << i;
            }
        }
        // KML and GeoJSON keep 180 as it is.
        const std::vector<std::string> kml =
                matches(renderKml(trackOf(fixes)), "<coordinates>([-0-9.e]+),");
        ASSERT_EQ(want.size(), kml.size());
        for (size_t i = 0; i < want.size(); ++i) {
            // Compared with the fix's own longitude here, not with |want|, since 180 needs no
            // other name in these formats.
            EXPECT_EQ(fixes[i].longitude, std::stod(kml[i])) << "point " << i;
        }
    }
}

TEST(FlpExportValues, ACourseOfExactly360IsLeftOutAndCounted) {
    std::vector<FlpBatchLogEntry> fixes;
    // The limit, a value just under it and zero: only the first may go, and 0 must not be taken
    // for a missing course.
    for (float bearing : {360.0f, 359.9f, 0.0f}) {
        fixes.push_back(fixAt(kT0 + 1000 * static_cast<int64_t>(fixes.size()), 47, 8));
        fixes.back().bearing = bearing;
    }
    for (bool gpx10 : {false, true}) {
        ExportOptions options;
        options.gpx10 = gpx10;
        // A new report for each pass, so that the count checked is that of one export.
        ExportReport r;
        const std::string gpx = report(writeGpx, trackOf(fixes), options, &r);
        // GPX 1.0 has an element of its own for the course, while the 1.1 export puts the bearing
        // in an extension, so each version needs its own pattern.
        const std::vector<std::string> courses =
                matches(gpx, gpx10 ? "<course>([^<]*)</course>" : "<flp:bearing>([^<]*)<");
        EXPECT_EQ((std::vector<std::string>{"359.9", "0.0"}), courses);
        EXPECT_EQ(1u, r.bearings);
    }
    ExportReport r;
    const std::string kml = report(writeKml, trackOf(fixes), {}, &r);
    EXPECT_EQ((std::vector<std::string>{"359.9", "0.0"}),
              matches(kml, "<SimpleData name=\"bearing_deg\">([^<]*)<"));
    EXPECT_EQ(1u, r.bearings);
}

TEST(FlpExportValues, AnAirlinersAltitudeIsKeptAndOnlyTheImpossibleLeftOut) {
    std::vector<FlpBatchLogEntry> fixes;
    // A cruising height, a place below sea level, a number no altitude can be though it is finite,
    // and a large one that must still pass. Refusing only NaN and infinity would let 1e300
    // through.
    for (double alt : {12000.0, -430.0, 1e300, 9999999.0}) {
        fixes.push_back(fixAt(kT0 + 1000 * static_cast<int64_t>(fixes.size()), 47, 8));
        fixes.back().altitude = alt;
    }
    ExportReport r;
    const std::string gpx = report(writeGpx, trackOf(fixes), {}, &r);
    EXPECT_EQ((std::vector<std::string>{"12000", "-430", "9999999"}),
              matches(gpx, "<ele>([^<]*)</ele>"));
    // One value is left out and counted, but its fix stays in the track without an elevation.
    EXPECT_EQ(1u, r.altitudes);
    const std::string kml = renderKml(trackOf(fixes));
    EXPECT_THAT(kml, HasSubstr(",12000</coordinates></Point>"));
    EXPECT_THAT(renderGeoJson(trackOf(fixes)), HasSubstr("[8.0, 47.0, 12000.0]"));
}

TEST(FlpExportValues, ANaNAltitudeLeavesTheLineWithoutAltitudes) {
    std::vector<FlpBatchLogEntry> fixes;
    for (int i = 0; i < 4; ++i) fixes.push_back(fixAt(kT0 + 1000 * i, 47, 8 + 1e-4 * i));
    const std::string whole = renderKml(trackOf(fixes));
    EXPECT_THAT(whole, HasSubstr("<LineString><tessellate>1</tessellate><altitudeMode>absolute"));
    // NAN and INFINITY are float constants; the braces make them double, so that the list has a
    // single type.
    for (double bad : {double{NAN}, double{INFINITY}, 1e300}) {
        SCOPED_TRACE(bad);
        // The same fix is spoilt each time, so the other three keep good altitudes throughout.
        fixes[2].altitude = bad;
        const std::string kml = renderKml(trackOf(fixes));
        // In absolute mode every coordinate of a line needs a height, so one bad value takes the
        // altitudes from the whole line rather than giving that point a false one.
        EXPECT_THAT(kml, HasSubstr("<LineString><tessellate>1</tessellate><coordinates>"));
        EXPECT_THAT(kml, Not(HasSubstr("nan")));
        EXPECT_THAT(kml, Not(HasSubstr("inf")));
        EXPECT_THAT(kml, Not(HasSubstr("e+300")));
        // The Points stand for themselves: of the four, only the spoilt one loses its altitude
        // mode.
        EXPECT_EQ(3u, matches(kml, "(<altitudeMode>absolute)").size()) << "the other fixes' Points";
    }
}

TEST(FlpExportValues, Gpx10HasCourseThenSpeedAndNothingOfAnotherNamespace) {
    ExportOptions options;
    options.gpx10 = true;
    const std::string gpx =
            renderGpx(trackOf({fixAt(kT0, 47, 8), fixAt(kT0 + 1000, 47, 8.001)}), options);
    // The pattern has course, speed and the point's end tag directly after each other, so a wrong
    // order or an element between them breaks the match. GPX 1.0 fixes that order in its schema.
    EXPECT_EQ(2u, matches(gpx, "(<course>90.0</course><speed>10.0</speed></trkpt>)").size());
    // The extension prefix must not appear at all, not even as a namespace declaration.
    EXPECT_THAT(gpx, Not(HasSubstr("flp:")));
    EXPECT_THAT(gpx, Not(HasSubstr("accuracy")));
}

TEST(FlpExportValues, ALoneFixIsAPointEveryReaderKeeps) {
    std::vector<FlpBatchLogEntry> fixes;
    for (int i = 0; i < 3; ++i) fixes.push_back(fixAt(kT0 + 1000 * i, 48.85, 2.29 + 1e-4 * i));
    fixes.push_back(fixAt(kT0 + 60000, 48.85, 2.30));  // alone between two gaps
    for (int i = 0; i < 3; ++i) fixes.push_back(fixAt(kT0 + 120000 + 1000 * i, 48.85, 2.31));
    ExportOptions options;
    options.gapMillis = 3000;
    ExportReport r;
    const std::string gpx = report(writeGpx, trackOf(fixes), options, &r);
    // The lone fix still counts as a segment in the report, though the file has only the two
    // <trkseg> checked below.
    EXPECT_EQ(3u, r.segments);
    EXPECT_EQ((std::vector<std::string>{"2.3"}),
              matches(gpx, "<wpt lat=\"48.85\" lon=\"([^\"]*)\""));
    EXPECT_THAT(gpx, HasSubstr("<name>record 0 fix 3</name>"));
    // Six of the seven fixes are track points; the lone one is not written a second time among
    // them.
    EXPECT_EQ(6u, matches(gpx, "(<trkpt )").size());
    EXPECT_EQ(2u, matches(gpx, "(<trkseg>)").size());
    // The GPX schema wants every waypoint ahead of the tracks, so a lone fix found midway must
    // still be written first.
    EXPECT_LT(gpx.find("<wpt"), gpx.find("<trk>")) << "waypoints before the track";

    const std::string kml = renderKml(trackOf(fixes), options);
    const size_t multi = kml.find("<MultiGeometry>");
    const std::string line = kml.substr(multi, kml.find("</MultiGeometry>") - multi);
    EXPECT_EQ(2u, matches(line, "(<LineString>)").size());
    EXPECT_EQ(1u, matches(line, "(<Point>)").size());
    // The dot does not match a line break, so the first part of the pattern stays on the line of
    // its tag, while the coordinates themselves may run over many lines.
    for (const std::string& coordinates : matches(line, "<LineString>.*?<coordinates>([^<]*)<")) {
        // Each coordinate starts on a new indented line, so counting those line starts counts the
        // coordinates.
        EXPECT_GE(matches(coordinates, "(\\n   )").size(), 2u) << "a line of one coordinate";
    }

    // One fix alone: a waypoint, and a KML Point in the track's place.
    const Track one = trackOf({fixAt(kT0, 48.85, 2.29)});
    EXPECT_EQ(1u, matches(renderGpx(one), "(<wpt )").size());
    EXPECT_EQ(0u, matches(renderGpx(one), "(<trkpt )").size());
    EXPECT_THAT(renderKml(one), HasSubstr("<MultiGeometry>\n  <Point>"));
}

TEST(FlpExportValues, EachKmlFixNamesItsRecordAndIndex) {
    std::vector<FlpBatchLogEntry> fixes;
    // 23 fixes at 20 a record make a full record 0 and a record 1 of three, so the last is record
    // 1 fix 2 and the index is seen to start again.
    for (int i = 0; i < 23; ++i) fixes.push_back(fixAt(kT0 + 1000 * i, 47, 8 + 1e-4 * i));
    const std::string kml = renderKml(trackOf(fixes));
    const std::vector<std::string> records = matches(kml, "<SimpleData name=\"record\">([^<]*)<");
    const std::vector<std::string> indexes = matches(kml, "<SimpleData name=\"index\">([^<]*)<");
    ASSERT_EQ(23u, records.size());
    ASSERT_EQ(23u, indexes.size());
    for (size_t i = 0; i < fixes.size(); ++i) {
        EXPECT_EQ(std::to_string(i / 20), records[i]);
        EXPECT_EQ(std::to_string(i % 20), indexes[i]);
    }
    EXPECT_THAT(kml, HasSubstr("<name>record 1 fix 2</name>"));
}

TEST(FlpExportValues, EveryIdOfAKmlIsItsOwn) {
    const std::string kml = renderKml(trackOf({fixAt(kT0, 1, 2), fixAt(kT0 + 1000, 1, 2.1)}));
    const std::vector<std::string> ids = matches(kml, " id=\"([^\"]*)\"");
    EXPECT_EQ(3u, ids.size());
    // A set drops repeats, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(ids.size(), std::set<std::string>(ids.begin(), ids.end()).size());
    // Every style or schema reference must lead to an id in the same document. The '#' is left out
    // of the capture to compare like with like.
    for (const std::string& url : matches(kml, "(?:styleUrl>|schemaUrl=\")#([-a-z]+)")) {
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), url)) << url;
    }
}

// Empty where |xml| is well-formed as far as its tags go: each opened
// element closed, in order, and one root; else where it is not.
std::string tagsUnbalanced(const std::string& xml) {
    // The names of the elements still open, innermost last; a closing tag has to match the last of
    // them.
    std::vector<std::string> open;
    size_t roots = 0;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const size_t end = xml.find('>', at);
        if (end == std::string::npos) return "a tag without its end at " + std::to_string(at);
        const std::string tag = xml.substr(at + 1, end - at - 1);
        // Declarations and comments open no element.
        if (tag[0] == '?' || tag[0] == '!') continue;
        // For "/trk" this gives "trk", and for "wpt lat=..." it gives "wpt". The search starts at
        // 1 so that a closing tag's own slash does not end its name.
        const std::string name =
                tag.substr(tag[0] == '/', tag.find_first_of(" />", 1) - (tag[0] == '/'));
        if (tag[0] == '/') {
            if (open.empty() || open.back() != name)
                return "</" + name + "> at " + std::to_string(at);
            open.pop_back();
        } else if (tag.back() != '/') {
            // An element opened while none is open is a root. Empty text comes out as "0 roots",
            // so an export that writes nothing fails as well.
            if (open.empty()) ++roots;
            open.push_back(name);
        }
    }
    if (!open.empty()) return "<" + open.back() + "> never closed";
    return roots == 1 ? "" : std::to_string(roots) + " roots";
}

TEST(FlpExportValues, EveryExportIsWellFormed) {
    // No fixes and a single fix come first, as there the formats have no line to draw and could
    // leave a container open.
    std::vector<std::vector<FlpBatchLogEntry>> tracks = {{}, {fixAt(kT0, 48.85, 2.29)}};
    std::vector<FlpBatchLogEntry> lone;
    for (int i = 0; i < 3; ++i) lone.push_back(fixAt(kT0 + 1000 * i, 48.85, 2.29 + 1e-4 * i));
    lone.push_back(fixAt(kT0 + 60000, 48.85, 2.30));
    for (int i = 0; i < 3; ++i) lone.push_back(fixAt(kT0 + 120000 + 1000 * i, 48.85, 2.31));
    // The third track has a lone fix between gaps, a NaN altitude and, in its last stretch, a fix
    // with only a position, so the branches that leave values out are run too.
    lone[2].altitude = NAN;
    lone[5].flags = HAS_LAT_LONG;
    tracks.push_back(lone);
    ExportOptions options;
    options.gapMillis = 3000;
    for (size_t t = 0; t < tracks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const Track track = trackOf(tracks[t]);
        EXPECT_EQ("", tagsUnbalanced(renderGpx(track, options))) << "GPX 1.1";
        // A copy, so that the KML and SVG below still get the options as they were.
        ExportOptions gpx10 = options;
        gpx10.gpx10 = true;
        EXPECT_EQ("", tagsUnbalanced(renderGpx(track, gpx10))) << "GPX 1.0";
        EXPECT_EQ("", tagsUnbalanced(renderKml(track, options))) << "KML";
        EXPECT_EQ("", tagsUnbalanced(renderSvg(track, options))) << "SVG";
    }
}

TEST(FlpTrackPoints, ManyPointsSpillAndSortInTimeOrderWhole) {
    // A fixed seed gives the same points on every run, so a failure can be repeated.
    std::mt19937_64 rng(27);
    TrackPoints points;
    // More than three times what is held in memory, and not a whole multiple, so that a last,
    // partly filled portion is sorted as well.
    const size_t n = 3 * kMemoryPoints + 17;
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        TrackPoint p{};
        // Times fall at random within 1000 s, so equal ones can occur and the order must then come
        // from the record and the index.
        p.entry.timestamp = kT0 + rng() % 1000000;
        p.recordInRun = static_cast<uint32_t>(i / 20);
        p.index = static_cast<uint32_t>(i % 20);
        // The sum does not depend on the order, so it can be compared after the sort to show a
        // lost, doubled or altered point. Unsigned overflow would wrap alike on both sides.
        sum += p.entry.timestamp * 7 + p.recordInRun * 20 + p.index;
        points.push_back(p);
    }
    EXPECT_TRUE(points.spilled());
    // Taken before the sort to show that a copy shares no later change with the track, even though
    // its points have been spilled.
    const TrackPoints unsorted = points;
    Track track;
    track.points = points;
    track.inOrder = false;
    putInTimeOrder(&track);
    ASSERT_EQ(n, track.points.size());
    PointReader reader(track.points);
    TrackPoint last{};
    uint64_t sorted = 0;
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        if (reader.index() > 0) {
            // Strictly ascending by time, then record, then index. Two equal points in a row fail
            // as well, so a duplicate is caught where it stands.
            ASSERT_TRUE(last.entry.timestamp < p->entry.timestamp ||
                        (last.entry.timestamp == p->entry.timestamp &&
                         (last.recordInRun < p->recordInRun ||
                          (last.recordInRun == p->recordInRun && last.index < p->index))))
                    << "at " << reader.index();
        }
        sorted += p->entry.timestamp * 7 + p->recordInRun * 20 + p->index;
        // Kept by value, so the comparison does not rely on the reader's pointer staying good
        // after the next call.
        last = *p;
    }
    EXPECT_EQ(sum, sorted) << "every point, once";
    // The copy taken before the sort is as it was; one added to is its own.
    EXPECT_EQ(points[12345].recordInRun, unsorted[12345].recordInRun);
    TrackPoints grown = unsorted;
    // One more than fits in memory, so the copy has to spill again on its own; the original must
    // keep its length and its last point.
    for (size_t i = 0; i < kMemoryPoints + 1; ++i) grown.push_back(TrackPoint{});
    EXPECT_EQ(n, unsorted.size());
    EXPECT_EQ(n + kMemoryPoints + 1, grown.size());
    EXPECT_EQ(unsorted[n - 1].index, grown[n - 1].index);
    // The very last point is one of the zeroed ones just added, which shows that the new points
    // follow the old.
    EXPECT_EQ(0u, grown[n + kMemoryPoints].index);
}

}  // namespace
