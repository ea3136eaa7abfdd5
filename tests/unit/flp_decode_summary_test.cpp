// flp-decode's summary: exact percentiles in memory and spilled, parts
// merged as one summary, the steps between positions, the filters.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pipeline/filters.h"
#include "reports/distribution.h"
#include "reports/geocentric.h"
#include "reports/summary.h"

namespace {

// numpy.percentile(values, 100 q), its default method, by hand.
double numpyLinear(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double h = q * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(floor(h)), hi = std::min(lo + 1, v.size() - 1);
    const double t = h - static_cast<double>(lo), diff = v[hi] - v[lo];
    return t >= 0.5 ? v[hi] - diff * (1 - t) : v[lo] + diff * t;
}

TEST(FlpSummaryPercentiles, TwoValuesMeetHalfWay) {
    Distribution d;
    d.add(2);
    d.add(1);
    EXPECT_EQ(1.5, d.quantile(0.5));
    EXPECT_EQ(1.95, d.quantile(0.95));
    EXPECT_EQ(1, d.quantile(0));
    EXPECT_EQ(2, d.quantile(1));
    Distribution one;
    one.add(7);
    EXPECT_EQ(7, one.quantile(0.5));
    EXPECT_TRUE(isnan(Distribution().quantile(0.5)));
}

// Spilled past a small memory, with runs of equal values, negatives and
// zeros: the same figures as numpy's, at every count.
TEST(FlpSummaryPercentiles, SpilledValuesGiveTheExactPercentiles) {
    std::mt19937_64 rng(11);
    for (size_t n : {1u, 2u, 3u, 49u, 50u, 51u, 1000u, 4097u, 20000u}) {
        SCOPED_TRACE("n " + std::to_string(n));
        Distribution d(50);  // spilled every 50 values, buckets sorted from 50
        std::vector<double> values;
        for (size_t i = 0; i < n; ++i) {
            const int kind = static_cast<int>(rng() % 4);
            const double v = kind == 0 ? 5.0
                             : kind == 1
                                     ? -std::ldexp(1.0 + (rng() % 7), -static_cast<int>(rng() % 3))
                             : kind == 2 ? 0.0
                                         : std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
            values.push_back(v);
            d.add(v);
        }
        ASSERT_EQ(0, d.error());
        EXPECT_EQ(n, d.count());
        for (double q : {0.0, 0.05, 0.25, 0.5, 0.95, 1.0}) {
            EXPECT_EQ(numpyLinear(values, q), d.quantile(q)) << "q " << q;
        }
        for (double bound : {-1.0, 0.0, 5.0, 1e5}) {
            EXPECT_EQ(static_cast<size_t>(std::count_if(values.begin(), values.end(),
                                                        [&](double v) { return v > bound; })),
                      d.countAbove(bound));
        }
        Distribution merged(50);
        merged.merge(d);
        merged.merge(d);
        std::vector<double> twice = values;
        twice.insert(twice.end(), values.begin(), values.end());
        EXPECT_EQ(numpyLinear(twice, 0.95), merged.quantile(0.95));
    }
}

// Settled, a distribution keeps the quantiles asked for, and the counts.
TEST(FlpSummaryPercentiles, SettledKeepsWhatIsAsked) {
    Distribution d(10), whole(10);
    std::vector<double> values;
    for (int i = 0; i < 3000; ++i) {
        const double v = (i * 7919) % 2003 + 0.5 * (i % 3);
        d.add(v), whole.add(v), values.push_back(v);
    }
    const std::vector<double> asked = {0.5, 0.95};
    d.settle(&asked);
    EXPECT_EQ(numpyLinear(values, 0.5), d.quantile(0.5));
    EXPECT_EQ(whole.quantile(0.95), d.quantile(0.95));
    EXPECT_TRUE(isnan(d.quantile(0.25)));
    EXPECT_EQ(3000u, d.count());
    EXPECT_EQ(0u, d.bytesInMemory());
    const size_t before = whole.bytesInMemory();
    whole.settle(nullptr);  // spilled, still whole
    EXPECT_LT(whole.bytesInMemory(), before);
    EXPECT_LE(whole.bytesInMemory(),
              2 * Distribution::kDistinct * 16 + 512 * 16);  // the table, the blocks
    EXPECT_EQ(numpyLinear(values, 0.25), whole.quantile(0.25));
    EXPECT_EQ(static_cast<size_t>(std::count_if(values.begin(), values.end(),
                                                [](double v) { return v > 1000; })),
              whole.countAbove(1000));
}

// 2,049 values of 1 and 2,049 of 1e6: the median is half way, whatever the
// count (a bucketed median once gave 1.0 here).
TEST(FlpSummaryPercentiles, TheMedianOfTwoEqualHalvesIsHalfWay) {
    Distribution d;
    for (int i = 0; i < 2049; ++i) d.add(1), d.add(1e6);
    EXPECT_EQ(500000.5, d.quantile(0.5));
}

FlpBatchLogEntry fix(int64_t t, double lat, double lon, uint16_t flags) {
    FlpBatchLogEntry e{};
    e.size = FLP_BATCH_ENTRY_SIZE;
    e.flags = flags;
    e.timestamp = static_cast<uint64_t>(t);
    e.latitude = lat, e.longitude = lon;
    return e;
}

DecodedRecord record(size_t number, const std::vector<FlpBatchLogEntry>& entries) {
    DecodedRecord r{};
    r.number = number;
    r.version = 1;
    r.count = static_cast<uint32_t>(entries.size());
    r.empty = entries.empty();
    for (size_t i = 0; i < entries.size(); ++i) {
        r.entries[i] = entries[i];
        r.entryIndex[i] = static_cast<uint8_t>(i);
    }
    return r;
}

// Fixes 1 s apart along a meridian at |speed| m/s, every |holeEvery|-th
// with a position (the others without HAS_LAT_LONG), without a speed.
std::vector<DecodedRecord> track(double speed, int fixes, int holeEvery) {
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    std::vector<DecodedRecord> out;
    std::vector<FlpBatchLogEntry> entries;
    for (int i = 0; i < fixes; ++i) {
        double lat, lon;
        wgs84.Direct(48, 11, 0, speed * i, lat, lon);
        const uint16_t flags = i % holeEvery == 0 ? HAS_LAT_LONG | HAS_ACCURACY : HAS_ACCURACY;
        entries.push_back(fix(1766400000000 + 1000 * i, lat, lon, flags));
        if (entries.size() == FLP_BATCH_MAX_ENTRIES) {
            out.push_back(record(out.size(), entries));
            entries.clear();
        }
    }
    if (!entries.empty()) out.push_back(record(out.size(), entries));
    return out;
}

size_t count(const Summary& s, const std::string& kind) {
    return static_cast<size_t>(std::count_if(s.anomalies.begin(), s.anomalies.end(),
                                             [&](const Anomaly& a) { return kind == a.kind; }));
}

// Ten fixes without a position between two with one: the distance between
// the two over the 11 s between them, not over the last second.
TEST(FlpSummarySteps, TheImpliedSpeedSpansTheTimeBetweenThePositions) {
    Summary s;
    for (const DecodedRecord& r : track(11.1, 56, 11)) addToSummary(&s, r);
    ASSERT_EQ(5u, s.impliedSpeeds.count());
    EXPECT_NEAR(11.1, s.impliedSpeeds.max(), 1e-6);
    EXPECT_NEAR(11.1, s.impliedSpeeds.min(), 1e-6);
    EXPECT_EQ(0u, count(s, "jump"));
    EXPECT_EQ(55000, s.movingMillis);
    EXPECT_EQ(0, s.stoppedMillis);
}

// Fast, with no speed reported: a jump only past both 100 m/s and 3 times
// the speed reported (none: 0).
TEST(FlpSummarySteps, AJumpIsFasterThanACarAndThanTheSpeedReported) {
    Summary slow, fast;
    for (const DecodedRecord& r : track(11, 40, 1)) addToSummary(&slow, r);
    EXPECT_EQ(0u, count(slow, "jump"));
    for (const DecodedRecord& r : track(150, 3, 1)) addToSummary(&fast, r);
    EXPECT_EQ(2u, count(fast, "jump"));
    Summary over, under;  // either side of 100 m/s
    for (const DecodedRecord& r : track(100.5, 2, 1)) addToSummary(&over, r);
    for (const DecodedRecord& r : track(99.5, 2, 1)) addToSummary(&under, r);
    EXPECT_EQ(1u, count(over, "jump"));
    EXPECT_EQ(0u, count(under, "jump"));
    Summary reported;  // 150 m/s with 60 m/s reported: not 3 times faster
    for (DecodedRecord r : track(150, 3, 1)) {
        for (uint32_t i = 0; i < r.count; ++i)
            r.entries[i].flags |= HAS_SPEED, r.entries[i].speed = 60;
        addToSummary(&reported, r);
    }
    EXPECT_EQ(0u, count(reported, "jump"));
}

// The time span is the earliest and latest fix, whichever record holds them.
TEST(FlpSummarySteps, TheFirstTimeIsTheEarliestNotTheFirstRecords) {
    Summary s;
    addToSummary(&s, record(0, {fix(1766400010000, 48, 11, HAS_LAT_LONG)}));
    addToSummary(&s, record(1, {fix(1766400000000, 48, 11, HAS_LAT_LONG)}));
    EXPECT_EQ(1766400000000, s.firstTime);
    EXPECT_EQ(1766400010000, s.lastTime);
    EXPECT_EQ(1u, count(s, "backwards_across_batches"));
}

// Altitudes through the dead band: noise under 5 m is no climb; a climb
// and a descent are counted from where they last counted.
TEST(FlpSummarySteps, AltitudeGainAndLossPassOverNoise) {
    Summary s;
    std::vector<FlpBatchLogEntry> entries;
    const double altitudes[] = {100, 102, 98, 101, 99, 105, 110, 112, 104, 100, 101};
    for (size_t i = 0; i < sizeof(altitudes) / sizeof(altitudes[0]); ++i) {
        FlpBatchLogEntry e =
                fix(1766400000000 + 1000 * static_cast<int64_t>(i), 48, 11, HAS_ALTITUDE);
        e.altitude = altitudes[i];
        entries.push_back(e);
    }
    addToSummary(&s, record(0, entries));
    ASSERT_TRUE(s.altitude.have);
    EXPECT_EQ(98, s.altitude.min);
    EXPECT_EQ(112, s.altitude.max);
    EXPECT_EQ(10, s.altitude.gain);  // 100 -> 105 -> 110
    EXPECT_EQ(6, s.altitude.loss);   // 110 -> 104; 104 -> 100 is under 5 m
}

// Random records, summarised whole and in parts merged in order: the same
// text and JSON, byte for byte.
TEST(FlpSummaryMerge, PartsMergedAreTheWhole) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<DecodedRecord> records;
        int64_t t = 1766400000000;
        double lat = 48, lon = 11;
        for (int r = 0; r < 40; ++r) {
            std::vector<FlpBatchLogEntry> entries;
            const int n = static_cast<int>(rng() % 21);
            for (int i = 0; i < n; ++i) {
                const int k = static_cast<int>(rng() % 10);
                t += k == 0 ? -3000 : k == 1 ? 0 : k == 2 ? 60000 : 1000;
                if (k > 3) lat += 1e-4 * static_cast<double>(rng() % 5);
                FlpBatchLogEntry e = fix(
                        t, lat, lon,
                        static_cast<uint16_t>(0xfff & ~(rng() % 2) & ~(rng() % 3 == 0 ? 2 : 0)));
                e.altitude = static_cast<double>(rng() % 30),
                e.speed = static_cast<float>(rng() % 40);
                e.accuracy = static_cast<float>(rng() % 9),
                e.qualityType = static_cast<int32_t>(rng() % 3);
                if (k == 9) e = FlpBatchLogEntry{};  // absent
                entries.push_back(e);
            }
            records.push_back(record(static_cast<size_t>(r), entries));
        }
        Summary whole, merged;
        for (const DecodedRecord& r : records) addToSummary(&whole, r);
        for (size_t at = 0; at < records.size();) {
            const size_t n = 1 + rng() % 7;
            Summary part;
            part.partial = true;
            for (size_t k = at; k < std::min(records.size(), at + n); ++k)
                addToSummary(&part, records[k]);
            mergeSummary(&merged, part);
            at += n;
        }
        for (bool json : {false, true}) {
            TextBuffer a, b;
            (json ? appendSummaryJson : appendSummaryText)(&a, whole, 3000, false);
            (json ? appendSummaryJson : appendSummaryText)(&b, merged, 3000, false);
            EXPECT_EQ(a.str(), b.str());
        }
    }
}

// The text summary's lines as rows: the readable ones, the parts the text
// has not taken out, are the text's lines, "  NAME" SEPARATOR VALUE; each
// part taken out is the hours, minutes and seconds of the seconds before it.
TEST(FlpSummaryLines, TheRowsAreTheTextsLinesWithTheDurationsReadable) {
    Summary s;
    s.name = "drive";
    std::vector<DecodedRecord> records = track(2, 100, 1);  // 99 s
    std::vector<FlpBatchLogEntry> later = {fix(1766400000000 + 3700000, 48.1, 11, HAS_LAT_LONG)};
    records.push_back(record(records.size(), later));  // and a gap of 3601 s
    for (const DecodedRecord& r : records) addToSummary(&s, r);
    settleSummary(&s);
    TextBuffer text;
    appendSummaryText(&text, s, 3000, false);
    std::string joined = "drive\n";
    std::vector<std::string> readable;
    for (const SummaryLine& l : summaryLines(s, 3000, false, true)) {
        std::string value;
        size_t at = 0;
        for (const auto& [from, to] : l.readable) {
            value += l.value.substr(at, from - at);
            readable.push_back(l.value.substr(from, to - from));
            at = to;
        }
        joined += std::string(2 + 2 * l.depth, ' ') + l.name + l.separator + value +
                  l.value.substr(at) + "\n";
    }
    EXPECT_EQ(text.str(), joined);
    // The track's 3700 s, its moving time (all of it), the gap; the time
    // inside its six records (5 of 20 fixes 1 s apart: 95 s) and between
    // them (4 s and the gap). Not the median interval (1 s).
    EXPECT_EQ((std::vector<std::string>{", 1 h 1 min 40 s", " (1 h 1 min 40 s)", " (1 h 0 min 1 s)",
                                        " (1 min 35 s)", " (1 h 0 min 5 s)"}),
              readable);
    const std::vector<SummaryLine> plain = summaryLines(s, 3000, false, false);
    EXPECT_TRUE(std::all_of(plain.begin(), plain.end(),
                            [](const SummaryLine& l) { return l.readable.empty(); }));
}

struct DurationCase {
    const char* name;
    double seconds;
    const char* readable;
};

class FlpSummaryDurations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FlpSummaryDurations, OverAMinuteInHoursMinutesAndSeconds) {
    EXPECT_EQ(GetParam().readable, hoursMinutesSeconds(GetParam().seconds));
}

const DurationCase kDurations[] = {
        {"AMinute", 60, ""},
        {"UnderAMinute", 59.9, ""},
        {"NotANumber", NAN, ""},
        {"JustOverAMinute", 61, "1 min 1 s"},
        {"Tenths", 118.5, "1 min 58.5 s"},
        {"RoundedToTheTenth", 119.96, "2 min 0 s"},
        {"AnHour", 3600, "1 h 0 min 0 s"},
        {"Hours", 64801, "18 h 0 min 1 s"},
        {"Days", 2591820, "719 h 57 min 0 s"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FlpSummaryDurations, ::testing::ValuesIn(kDurations),
                         [](const ::testing::TestParamInfo<DurationCase>& info) {
                             return std::string(info.param.name);
                         });

// --until, like --since, leaves out absent entries, which have no time;
// --has twice needs both flags; --max-accuracy is inclusive.
TEST(FlpSummaryFilters, WindowsHasAndAccuracy) {
    FlpBatchLogEntry absent{};
    absent.size = FLP_BATCH_ENTRY_SIZE;
    FlpBatchLogEntry a = fix(1766400000000, 48, 11, HAS_LAT_LONG | HAS_SPEED | HAS_ACCURACY);
    FlpBatchLogEntry b = fix(1766400001000, 48, 11, HAS_LAT_LONG | HAS_ACCURACY);
    a.accuracy = 5, b.accuracy = 5.5f;
    const DecodedRecord in = record(0, {absent, a, b});
    DecodedRecord out;
    Filters until;
    until.until = true, until.untilMillis = 1766400005000;
    ASSERT_TRUE(applyFilters(until, in, &out));
    EXPECT_EQ(2u, out.count);
    EXPECT_EQ(1u, out.indexOf(0));
    Filters both;
    both.has = HAS_SPEED | HAS_ACCURACY;
    ASSERT_TRUE(applyFilters(both, in, &out));
    EXPECT_EQ(1u, out.count);
    Filters accuracy;
    accuracy.maxAccuracy = true, accuracy.maxAccuracyMetres = 5;
    ASSERT_TRUE(applyFilters(accuracy, in, &out));
    ASSERT_EQ(1u, out.count);
    EXPECT_EQ(1u, out.indexOf(0));
}

// --dedupe: a fix of the time and position of the position before it, in
// the track's order, across records too; counted.
TEST(FlpSummaryFilters, DedupeDropsTheSameTimeAndPosition) {
    const FlpBatchLogEntry a = fix(1766400000000, 48, 11, HAS_LAT_LONG);
    const FlpBatchLogEntry b = fix(1766400001000, 48, 11, HAS_LAT_LONG);
    const FlpBatchLogEntry elsewhere = fix(1766400001000, 48.001, 11, HAS_LAT_LONG);
    Dedupe d;
    DecodedRecord r0 = record(0, {b, a, a}), r1 = record(1, {b, elsewhere, b});
    EXPECT_EQ(1u, dropDuplicates(&d, &r0));  // a, a, b in time order: the second a
    EXPECT_EQ(2u, r0.count);
    EXPECT_EQ(0u, r0.indexOf(0));
    EXPECT_EQ(1u, r0.indexOf(1));
    EXPECT_EQ(1u, dropDuplicates(&d, &r1));  // b again, then elsewhere, then b
    EXPECT_EQ(2u, r1.count);
    EXPECT_EQ(2u, d.dropped);
}

}  // namespace

// The summary's geocentric positions are GeographicLib's, bit for bit, at
// every kind of angle: each exact quarter, half and third of a quarter
// turn, the edges of each reduction (45, 135 and their neighbours), both
// zeros, the poles and the antimeridian, a grid, and random angles.
TEST(FlpSummaryGeocentric, BitForBitGeographicLib) {
    std::vector<double> angles = {0.0,
                                  -0.0,
                                  180.0,
                                  -180.0,
                                  90.0,
                                  -90.0,
                                  1e-300,
                                  -1e-300,
                                  5e-324,
                                  179.99999999999997,
                                  -179.99999999999997};
    for (int k = -12; k <= 12; ++k) {  // every 15 degrees, and the doubles next to them
        const double v = 15.0 * k;
        angles.insert(angles.end(), {v, nextafter(v, 1e9), nextafter(v, -1e9)});
    }
    for (double v = -180; v <= 180; v += 0.25) angles.push_back(v);
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> uniform(-180, 180), tiny(-1e-9, 1e-9);
    for (int i = 0; i < 20000; ++i) angles.push_back(uniform(rng));
    for (int i = 0; i < 2000; ++i) angles.push_back(tiny(rng));
    const auto same = [](double a, double b) { return memcmp(&a, &b, sizeof(a)) == 0; };
    size_t checked = 0;
    for (size_t i = 0; i < angles.size(); ++i) {
        const double lon = angles[i];
        // Each longitude with two latitudes: a listed one folded into the
        // globe, and another drawn at random.
        for (double lat : {fmod(angles[(i * 7919) % angles.size()], 90.0), uniform(rng) / 2}) {
            double want[3], got[3];
            GeographicLib::Geocentric::WGS84().Forward(lat, lon, 0, want[0], want[1], want[2]);
            geocentricOf(lat, lon, got);
            for (int c = 0; c < 3; ++c) {
                ASSERT_TRUE(same(want[c], got[c])) << "lat " << lat << " lon " << lon << " axis "
                                                   << c << ": " << want[c] << " != " << got[c];
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 40000u);
}
