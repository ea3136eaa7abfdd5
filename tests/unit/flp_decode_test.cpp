// flp-decode's record decoding: round trip through the library, validation,
// absent values, times.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "committed_record.h"
#include "decode/record_decoder.h"
#include "diag_native.h"
#include "doors/file_kinds.h"
#include "exercise_decoder.h"
#include "exports/exports.h"
#include "library_test.h"
#include "osmet_control.h"
#include "pipeline/gap.h"
#include "reports/summary.h"
#include "string_forms.h"
#include "views/columns.h"
#include "views/text_output.h"
#include "views/text_views.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::vector<FakeLocation> knownFixes() {
    std::vector<FakeLocation> fixes;
    for (int i = 0; i < 5; ++i) {
        FakeLocation l;
        l.time = 1766400000000 + 1000 * i;
        l.latitude = 51.5007 + i * 1e-5;
        l.longitude = -0.1246 - i * 1e-5;
        l.altitude = i == 2 ? 0.0 : 21.5 + i;
        l.speed = 1.25f * i;
        l.bearing = 90.5f;
        l.accuracy = 4.0f;
        l.verticalAccuracy = 6.5f;
        l.speedAccuracy = 0.5f;
        l.bearingAccuracy = 15.0f;
        l.elapsedRealtimeNanos = -7 + i;
        l.elapsedRealtimeUncertaintyNanos = 1e6 + 0.5;
        if (i != 3) l.extras = FakeExtras{i % 4, 0.75f, 0x10000 + i};
        fixes.push_back(l);
    }
    return fixes;
}

TEST(FlpDecode, RecordsOfTheLibraryDecodeToTheirFixes) {
    const std::vector<FakeLocation> fixes = knownFixes();
    const std::vector<uint8_t> bytes = commit(fixes);
    DecodedRecord r;
    DecodeError e;
    ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &r, &e)) << e.message;
    EXPECT_EQ(1u, r.version);
    ASSERT_EQ(fixes.size(), r.count);
    for (size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE("fix " + std::to_string(i));
        const FakeLocation& in = fixes[i];
        const FlpBatchLogEntry& out = r.entries[i];
        EXPECT_EQ(in.time, static_cast<int64_t>(out.timestamp));
        EXPECT_EQ(in.latitude, out.latitude);
        EXPECT_EQ(in.longitude, out.longitude);
        EXPECT_EQ(in.altitude, out.altitude);
        EXPECT_EQ(in.speed, out.speed);
        EXPECT_EQ(in.bearing, out.bearing);
        EXPECT_EQ(in.accuracy, out.accuracy);
        EXPECT_EQ(in.verticalAccuracy, out.verticalAccuracy);
        EXPECT_EQ(in.speedAccuracy, out.speedAccuracy);
        EXPECT_EQ(in.bearingAccuracy, out.bearingAccuracy);
        EXPECT_EQ(in.elapsedRealtimeNanos, static_cast<int64_t>(out.elapsedRealtimeNanos));
        EXPECT_EQ(1000000u, uint64_t{out.elapsedRealtimeUncertaintyNanos});
        EXPECT_EQ(in.extras ? *in.extras->qualityType : -1, int32_t{out.qualityType});
        EXPECT_EQ(in.extras ? *in.extras->conformityIndex : 0.0f, float{out.conformityIndex});
        EXPECT_EQ(in.extras ? (*in.extras->techMask & 0xFFFF) : 0, int{out.techMask});
        EXPECT_EQ(i == 2, (out.flags & HAS_ALTITUDE) == 0);
        EXPECT_EQ(in.extras.has_value(), (out.flags & HAS_QUALITY_TYPE) != 0);
    }
}

TEST(FlpDecode, BadRecordsNameTheRecordAndTheByte) {
    const std::vector<uint8_t> good = commit(knownFixes());
    struct Case {
        const char* name;
        size_t at;  // byte to change
        uint8_t value;
        size_t size;    // bytes given to the decoder
        size_t offset;  // reported
        const char* message;
    } const cases[] = {
            {"truncated", 0, good[0], 1779, 0, "truncated record: 1779 of 1780 bytes"},
            {"header length", 0, 0xF5, 1780, 0, "header names length 1781, not 1780"},
            {"log code", 2, 0x4D, 1780, 2, "header names log code 0x1d4d, not 0x1d4c"},
            {"version", 12, 2, 1780, 12, "version 2, not 1"},
            {"count", 16, 21, 1780, 16, "count 21 is above 20"},
            {"entry size", 20 + 88 * 4, 87, 1780, 20 + 88 * 4, "entry 4 has size 87, not 88"},
            {"flag bits", 20 + 88 + 5, 0x1F, 1780, 20 + 88 + 4,
             "entry 1 has undefined flag bits set: flags 0x1fff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        bad.resize(c.size);  // exact size: AddressSanitizer sees any read past it
        bad.shrink_to_fit();
        DecodedRecord r;
        DecodeError e;
        EXPECT_FALSE(decodeRecord(bad.data(), bad.size(), 3, 5340, {}, &r, &e));
        EXPECT_EQ(3u, e.record);
        EXPECT_EQ(5340 + c.offset, e.offset);
        EXPECT_EQ(c.message, e.message);
    }
}

DecodedRecord decoded(const std::vector<FakeLocation>& fixes, size_t number);

// Collects what a stream hands on.
class CollectingSink : public RecordSink {
public:
    bool record(const DecodedRecord& r) override {
        records.push_back(r);
        return true;
    }
    void badRecord(const DecodeError& e) override { errors.push_back(e); }
    void skipped(const SkippedBytes& s) override { skips.push_back(s); }

    std::vector<DecodedRecord> records;
    std::vector<DecodeError> errors;
    std::vector<SkippedBytes> skips;
};

TEST(FlpDecode, LenientSkipsBadRecordsAndStrictStopsAfterTheGoodOnes) {
    const std::vector<uint8_t> good = commit(knownFixes());
    std::vector<uint8_t> stream;
    for (int i = 0; i < 4; ++i) stream.insert(stream.end(), good.begin(), good.end());
    stream[2 * FLP_BATCH_RECORD_SIZE + 12] = 9;  // record 2: version 9
    stream.resize(stream.size() - 100);          // record 3: truncated

    CollectingSink strict;
    EXPECT_FALSE(decodeBuffer(stream.data(), stream.size(), {}, false, &strict).clean);
    EXPECT_EQ(2u, strict.records.size()) << "every good record before the bad one";
    ASSERT_EQ(1u, strict.errors.size());
    EXPECT_EQ(2u, strict.errors[0].record);

    // Lenient: record 2 is reported, then everything from it to the end is
    // skipped, as the torn record 3 gives no whole record to resume at.
    CollectingSink lenient;
    EXPECT_FALSE(decodeBuffer(stream.data(), stream.size(), {}, true, &lenient).clean);
    ASSERT_EQ(2u, lenient.records.size());
    ASSERT_EQ(1u, lenient.errors.size());
    EXPECT_EQ(2u, lenient.errors[0].record);
    ASSERT_EQ(1u, lenient.skips.size());
    EXPECT_EQ(2 * FLP_BATCH_RECORD_SIZE, lenient.skips[0].offset);
    EXPECT_EQ(stream.size() - 2 * FLP_BATCH_RECORD_SIZE, lenient.skips[0].bytes);
    EXPECT_TRUE(lenient.skips[0].toEnd);
}

// A torn record in the middle of a file: lenient finds every whole record
// after it, wherever the tear falls against the file's chunks.
TEST(FlpDecode, LenientResynchronisesAfterATornRecordInTheMiddle) {
    const std::vector<uint8_t> good = commit(knownFixes());
    const size_t before = 5, after = 7, torn = 700;  // records, records, bytes of the torn one
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < before; ++i) stream.insert(stream.end(), good.begin(), good.end());
    stream.insert(stream.end(), good.begin(), good.begin() + torn);
    for (size_t i = 0; i < after; ++i) stream.insert(stream.end(), good.begin(), good.end());
    const size_t tornAt = before * FLP_BATCH_RECORD_SIZE;

    for (size_t chunk : {size_t{1}, size_t{2 * FLP_BATCH_RECORD_SIZE + 333}, kChunkBytes}) {
        SCOPED_TRACE("chunk of " + std::to_string(chunk) + " bytes");
        FILE* f = fmemopen(stream.data(), stream.size(), "rb");
        ASSERT_NE(nullptr, f);
        CollectingSink sink;
        const StreamResult result = decodeFile(f, {}, true, &sink, chunk);
        fclose(f);
        EXPECT_FALSE(result.clean);
        ASSERT_EQ(before + after, sink.records.size()) << "every whole record";
        ASSERT_EQ(1u, sink.errors.size());
        EXPECT_EQ(before, sink.errors[0].record);
        ASSERT_EQ(1u, sink.skips.size());
        EXPECT_EQ(tornAt, sink.skips[0].offset);
        EXPECT_EQ(torn, sink.skips[0].bytes);
        EXPECT_FALSE(sink.skips[0].toEnd);
        for (size_t i = 0; i < after; ++i) {
            const DecodedRecord& r = sink.records[before + i];
            EXPECT_EQ(tornAt + torn + i * FLP_BATCH_RECORD_SIZE, r.offset);
            EXPECT_EQ(0, memcmp(&r.entries[0], good.data() + flpBatchEntryOffset(0),
                                sizeof(FlpBatchLogEntry)));
        }
    }

    // Strict mode is unchanged: it does not look inside a record that
    // decodes, so the torn one (its five entries lie in its first 700 bytes)
    // passes, and the misaligned one after it stops the stream.
    CollectingSink strict;
    EXPECT_FALSE(decodeBuffer(stream.data(), stream.size(), {}, false, &strict).clean);
    EXPECT_EQ(before + 1, strict.records.size());
    EXPECT_TRUE(strict.skips.empty());
}

// A file is read in chunks: records that straddle a chunk, and a torn tail.
TEST(FlpDecode, FilesAreReadInChunksWithNothingLostBetween) {
    const std::vector<uint8_t> good = commit(knownFixes());
    const size_t records = 1500;  // about three chunks
    FILE* f = tmpfile();
    ASSERT_NE(nullptr, f);
    for (size_t i = 0; i < records; ++i) fwrite(good.data(), 1, good.size(), f);
    fwrite(good.data(), 1, 700, f);
    rewind(f);
    CollectingSink sink;
    const StreamResult result = decodeFile(f, {}, true, &sink);
    fclose(f);
    EXPECT_FALSE(result.clean);
    EXPECT_EQ(0, result.readError);
    ASSERT_EQ(records, sink.records.size());
    EXPECT_EQ(records - 1, sink.records.back().number);
    EXPECT_EQ((records - 1) * FLP_BATCH_RECORD_SIZE, sink.records.back().offset);
    ASSERT_EQ(1u, sink.errors.size());
    EXPECT_EQ("truncated record: 700 of 1780 bytes", sink.errors[0].message);
}

// A stream whose reads fail with EIO after |good| bytes, as a failing disk's.
struct FailingStream {
    std::vector<uint8_t> bytes;
    size_t at = 0, good = 0;
};

ssize_t readFailing(void* cookie, char* to, size_t size) {
    FailingStream* s = static_cast<FailingStream*>(cookie);
    if (s->at >= s->good) {
        errno = EIO;
        return -1;
    }
    const size_t n = std::min(size, s->good - s->at);
    memcpy(to, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
}

// A read that fails midway: every whole record read before it is handed
// on, as cat writes every byte it read, and the error is said.
TEST(FlpDecode, ARecordReadBeforeAReadErrorIsKept) {
    const std::vector<uint8_t> good = commit(knownFixes());
    for (bool lenient : {false, true}) {
        FailingStream stream;
        for (size_t i = 0; i < 600; ++i)
            stream.bytes.insert(stream.bytes.end(), good.begin(), good.end());
        stream.good = 530 * FLP_BATCH_RECORD_SIZE + 900;  // past the first chunk, mid-record
        cookie_io_functions_t io = {readFailing, nullptr, nullptr, nullptr};
        FILE* f = fopencookie(&stream, "r", io);
        ASSERT_NE(nullptr, f);
        CollectingSink sink;
        const StreamResult result = decodeFile(f, {}, lenient, &sink);
        fclose(f);
        EXPECT_EQ(EIO, result.readError);
        EXPECT_EQ(530u, sink.records.size()) << (lenient ? "lenient" : "strict");
        EXPECT_TRUE(sink.errors.empty()) << "the unread record is not called bad";
    }
}

TEST(FlpDecode, EmptyBatchRecordDecodesWithoutFixes) {
    const std::vector<uint8_t> bytes = commit({});
    DecodedRecord r;
    DecodeError e;
    ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &r, &e)) << e.message;
    EXPECT_TRUE(r.empty);
    EXPECT_EQ(0u, r.count);
    EXPECT_THAT(formatTable(r), HasSubstr("empty batch"));
}

// The column table's word that a column may be null (its JSON Schema and
// DuckDB type say so) is what its values do: every column, absent with no
// mask bit set exactly when it is nullable, and never absent with all set.
TEST(FlpDecode, NullableColumnsAreThoseThatCanBeAbsent) {
    FlpBatchLogEntry none{}, all{};
    all.flags = FLP_BATCH_FLAGS_DEFINED;
    for (size_t c = 0; c < kColumnCount; ++c) {
        const Column& column = kColumns[c];
        EXPECT_EQ(column.nullable, column.get(Fix{none, 0, 0, "f"}).kind == Value::Absent)
                << column.name;
        EXPECT_NE(Value::Absent, column.get(Fix{all, 0, 0, "f"}).kind) << column.name;
        TextBuffer schema;
        appendJsonSchema(&schema, true);
        const std::string text = schema.str();
        const size_t at = text.find(std::string("\"") + column.name + "\": ");
        ASSERT_NE(std::string::npos, at) << column.name;
        const std::string own = text.substr(at, text.find('\n', at) - at);
        EXPECT_EQ(column.nullable, own.find("\"null\"") != std::string::npos) << own;
    }
}

TEST(FlpDecode, AbsentValuesAreShownAsAbsent) {
    FakeLocation l;  // everything 0: nothing present but the timestamp
    l.time = 1766400000123;
    l.elapsedRealtimeUncertaintyNanos = 12;
    const std::vector<uint8_t> bytes = commit({l});
    DecodedRecord r;
    DecodeError e;
    ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &r, &e));

    const std::string csv = formatCsv(r);
    EXPECT_EQ("0,0,2025-12-22T10:40:00.123Z,1766400000123,,,,,,,,,,,,,,12,\n", csv);
    const std::vector<std::string> json = formatJson(r);
    ASSERT_EQ(1u, json.size());
    EXPECT_THAT(json[0], HasSubstr("\"latitude\": null"));
    EXPECT_THAT(json[0], HasSubstr("\"quality_type\": null"));
    EXPECT_THAT(json[0], HasSubstr("\"flags\": []"));
    // The table: every value but the time, the uncertainty (which has no
    // flag) and the flags is "-", in the narrow and the wide table alike.
    const std::vector<std::string> absent12(12, "-"), absent13(13, "-");
    const struct {
        bool wide;
        std::vector<std::string> cells;  // of the fix's row, split at spaces
    } tables[] = {
            {false,
             [&] {
                 std::vector<std::string> c = {"0", "2025-12-22T10:40:00.123Z"};
                 c.insert(c.end(), absent12.begin(), absent12.end());
                 c.push_back("0");  // flags in hex
                 return c;
             }()},
            {true,
             [&] {
                 std::vector<std::string> c = {"0", "2025-12-22T10:40:00.123Z"};
                 c.insert(c.end(), absent13.begin(), absent13.end());
                 c.push_back("12");  // the uncertainty; no flag names
                 return c;
             }()},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.wide ? "wide" : "narrow");
        const std::string table = formatTable(r, t.wide);
        const std::string row = table.substr(table.rfind('\n', table.size() - 2) + 1);
        std::vector<std::string> cells;
        for (size_t at = row.find_first_not_of(' '); at != std::string::npos;) {
            const size_t end = row.find_first_of(" \n", at);
            cells.push_back(row.substr(at, end - at));
            at = row.find_first_not_of(" \n", end);
        }
        EXPECT_EQ(t.cells, cells) << row;
    }
}

// The narrow table stays within 120 columns whatever the values and names:
// a value too wide for its column is written in exponent form or marked.
TEST(FlpDecode, TableStaysWithin120Columns) {
    std::vector<FakeLocation> fixes = knownFixes();
    fixes[0].altitude = 1e300;
    fixes[1].latitude = -1e300;
    fixes[1].longitude = std::numeric_limits<double>::infinity();
    fixes[2].time = std::numeric_limits<int64_t>::min();
    fixes[3].speed = -3.4e38f;
    fixes[3].extras = FakeExtras{std::numeric_limits<int32_t>::min(), -3.4e38f, -1};
    fixes[4].accuracy = 1e-30f;
    TextView view;
    view.fileColumn = true;
    const std::string longName(300, 'a');
    view.file = longName.c_str();
    TextBuffer out;
    const DecodedRecord full = decoded(fixes, 123456789), empty = decoded({}, 987654321);
    appendRecord(&view, full, &out);
    appendRecord(&view, empty, &out);
    const std::string table = out.str();
    size_t lines = 0;
    for (size_t at = 0, end; (end = table.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = table.substr(at, end - at);
        size_t columns = 0;
        for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
        EXPECT_LE(columns, 120u) << line;
        ++lines;
    }
    EXPECT_EQ(2 + fixes.size() + 2, lines);  // heading, titles, rows; blank, heading
    EXPECT_THAT(table, HasSubstr(" 1e+300 "));
    EXPECT_THAT(table, HasSubstr("\u2026"));  // the long name, shortened
}

// Each right-aligned column's title ends where its cells end.
TEST(FlpDecode, TableHeadingsStandOverTheirCells) {
    const DecodedRecord r = [] {
        const std::vector<uint8_t> bytes = commit(knownFixes());
        DecodedRecord d;
        DecodeError e;
        EXPECT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &d, &e));
        return d;
    }();
    const struct {
        bool wide;
        std::vector<const char*> titles;
    } tables[] = {
            {false,
             {"latitude", "longitude", "alt m", "m/s", "brg", "acc", "vacc", "sacc", "bacc", "q",
              "conf", "tech"}},
            {true,
             {"latitude", "longitude", "alt m", "m/s", "bearing", "acc m", "vacc m", "sacc", "bacc",
              "qual", "conf", "tech", "elapsed ns", "uncert ns"}},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.wide ? "wide" : "narrow");
        std::vector<std::string> lines;
        const std::string table = formatTable(r, t.wide);
        for (size_t at = 0, end; (end = table.find('\n', at)) != std::string::npos; at = end + 1) {
            lines.push_back(table.substr(at, end - at));
        }
        ASSERT_EQ(2 + knownFixes().size(), lines.size());
        const std::string& heading = lines[1];
        for (const char* title : t.titles) {
            const size_t end = heading.find(std::string(" ") + title + " ") + strlen(title);
            ASSERT_NE(std::string::npos, heading.find(std::string(" ") + title + " ")) << title;
            for (size_t row = 2; row < lines.size(); ++row) {
                const std::string& cells = lines[row];
                ASSERT_LT(end + 1, cells.size()) << title;
                EXPECT_NE(' ', cells[end]) << title << " in row " << row << ": " << cells;
                EXPECT_EQ(' ', cells[end + 1]) << title << " in row " << row << ": " << cells;
            }
        }
        // The time, left-aligned, starts under its title.
        EXPECT_EQ(heading.find("time (UTC)"), lines[2].find("2025-"));
    }
}

// JSON has no NaN or infinity: the value is null, and every object's
// non_finite names it with its kind (empty where there is none), so that
// every engine's guess reads the column as a number. The CSV writes it.
TEST(FlpDecode, NaNIsPresentAndWrittenAsSuch) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float bearing, accuracy;
        double altitude;
        const char* json;
        const char* csv;
    } cases[] = {
            {nan, 4.0f, 21.5, "\"bearing\": null, ", ",NaN,"},
            {inf, 4.0f, 21.5, "\"non_finite\": \"bearing:Infinity\"}", ",inf,"},
            {-inf, 4.0f, 21.5, "\"non_finite\": \"bearing:-Infinity\"}", ",-inf,"},
            {nan, -inf, -std::numeric_limits<double>::infinity(),
             "\"non_finite\": \"altitude:-Infinity,bearing:NaN,accuracy:-Infinity\"}",
             ",-inf,,NaN,-inf,"},
            {12.0f, 4.0f, 21.5, "\"bearing\": 12.0, ", ",12.0,"},
            {12.0f, 4.0f, 21.5, "\"non_finite\": \"\"}", ",12.0,"},
    };
    for (const auto& c : cases) {
        FakeLocation l = knownFixes()[0];
        l.bearing = c.bearing;
        l.accuracy = c.accuracy;
        l.altitude = c.altitude;
        const std::vector<uint8_t> bytes = commit({l});
        DecodedRecord r;
        DecodeError e;
        ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &r, &e));
        EXPECT_THAT(formatJson(r)[0], HasSubstr(c.json));
        EXPECT_THAT(formatCsv(r), HasSubstr(c.csv));
    }
}

TEST(FlpDecode, TimesAreIsoUtcWithMilliseconds) {
    const struct {
        int64_t millis;
        const char* iso;
    } cases[] = {
            {0, "1970-01-01T00:00:00.000Z"},
            {-1, "1969-12-31T23:59:59.999Z"},
            {1766400000123, "2025-12-22T10:40:00.123Z"},
            {951782400000, "2000-02-29T00:00:00.000Z"},
            {253402300799999, "9999-12-31T23:59:59.999Z"},
            // The ends of int64, as GNU date gives them (date -u -d @-9223372036854776
            // and @9223372036854775, with the milliseconds of the floor).
            {std::numeric_limits<int64_t>::min(), "-292275055-05-16T16:47:04.192Z"},
            {std::numeric_limits<int64_t>::max(), "292278994-08-17T07:12:55.807Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.iso, isoTime(c.millis));
}

TEST(FlpDecode, SvgLeavesOutFixesWithoutLatLong) {
    std::vector<FakeLocation> fixes = knownFixes();
    fixes[1].latitude = 0.0;  // on the equator: HAS_LAT_LONG clear
    const std::vector<uint8_t> bytes = commit(fixes);
    DecodedRecord r;
    DecodeError e;
    ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &r, &e));
    Track track;
    addToTrack(&track, r);
    const std::string svg = renderSvg(track);
    EXPECT_EQ(4u, track.points.size());
    EXPECT_EQ(1u, track.withoutLatLong);
    EXPECT_THAT(svg, HasSubstr(">4 fixes plotted ("));
    EXPECT_THAT(svg, HasSubstr(">1 without HAS_LAT_LONG left out;"));
    EXPECT_THAT(svg, HasSubstr("<polyline"));
}

DecodedRecord decoded(const std::vector<FakeLocation>& fixes, size_t number) {
    const std::vector<uint8_t> bytes = commit(fixes);
    DecodedRecord r;
    DecodeError e;
    EXPECT_TRUE(decodeRecord(bytes.data(), bytes.size(), number, 0, {}, &r, &e)) << e.message;
    return r;
}

// A ship crossing the antimeridian eastwards, fixes 110 m apart.
std::vector<FakeLocation> acrossTheAntimeridian() {
    std::vector<FakeLocation> fixes = knownFixes();
    for (size_t i = 0; i < fixes.size(); ++i) {
        fixes[i].latitude = -16.8 + 0.0002 * static_cast<double>(i);
        const double lon = 179.998 + 0.001 * static_cast<double>(i);
        fixes[i].longitude = lon > 180 ? lon - 360 : lon;
    }
    return fixes;
}

TEST(FlpTrack, AcrossTheAntimeridianTheTrackGoesTheShortWay) {
    for (bool westward : {false, true}) {
        SCOPED_TRACE(westward ? "westward" : "eastward");
        std::vector<FakeLocation> fixes = acrossTheAntimeridian();
        if (westward) {  // the same places the other way round: the last first
            const int64_t first = fixes.front().time, last = fixes.back().time;
            for (FakeLocation& l : fixes) l.time = first + last - l.time;
        }
        Track track;
        addToTrack(&track, decoded(fixes, 0));
        putInTimeOrder(&track);
        EXPECT_NEAR(westward ? 179.998 : -179.998, track.points.back().entry.longitude, 1e-9)
                << "in time order";

        // The map spans some 500 m, not the 40,000 km of the long way round,
        // and its graticule is labelled within the longitudes there are.
        const std::string svg = renderSvg(track);
        EXPECT_THAT(svg, HasSubstr(">100 m</text>"));
        EXPECT_THAT(svg, HasSubstr("180.000\u00b0<"));
        EXPECT_THAT(svg, Not(HasSubstr("180.002")));

        // GPX takes longitudes in [-180, 180): the fix on the antimeridian
        // is at -180, and the track is one segment.
        const std::string gpx = renderGpx(track);
        EXPECT_THAT(gpx, HasSubstr("lon=\"-180\""));
        EXPECT_THAT(gpx, Not(HasSubstr("lon=\"180\"")));
        EXPECT_EQ(gpx.find("<trkseg>"), gpx.rfind("<trkseg>"));
    }
}

TEST(FlpTrack, RecordsOfSeveralBatchesGiveOneTrackInTimeOrder) {
    std::vector<FakeLocation> later = knownFixes(), earlier = knownFixes();
    for (FakeLocation& l : earlier) l.time -= 60000;
    Track track;
    addToTrack(&track, decoded(later, 0));
    addToTrack(&track, decoded(earlier, 1));

    const std::string gpx = renderGpx(track);  // from the track as it was read
    putInTimeOrder(&track);
    const TrackPoints& points = track.points;
    ASSERT_EQ(10u, points.size());
    for (size_t i = 1; i < points.size(); ++i) {
        EXPECT_LE(points[i - 1].entry.timestamp, points[i].entry.timestamp);
    }
    EXPECT_EQ(1u, points.front().recordInRun);
    EXPECT_THAT(gpx, HasSubstr("<trkseg>"));
    EXPECT_EQ(gpx.find("<trkseg>"), gpx.rfind("<trkseg>")) << "one segment";
    EXPECT_LT(gpx.find("<time>2025-12-22T10:39:00.000Z</time>"),
              gpx.find("<time>2025-12-22T10:40:00.000Z</time></trkpt>"));
}

// The decimals the views write without printf, against printf itself.
double randomDouble(std::mt19937_64* rng) {
    switch ((*rng)() % 4) {
        case 0: {  // any bit pattern
            const uint64_t bits = (*rng)();
            double v;
            memcpy(&v, &bits, sizeof(v));
            return v;
        }
        case 1:
            return ldexp(static_cast<double>((*rng)() % 1000000007) / 1000000007.0,
                         static_cast<int>((*rng)() % 120) - 60);
        case 2: return static_cast<double>((*rng)() % 100000000) / pow(10.0, (*rng)() % 12);
        default: return 48.85 + static_cast<double>((*rng)() % 1000000) * 1e-7;  // a latitude
    }
}

std::string printed(const char* format, int precision, double v) {
    char text[512];
    snprintf(text, sizeof(text), format, precision, v);
    return text;
}

// A -j chunk's text is written straight from its job's buffer: after what
// the output holds, in order, to a descriptor or a kept string alike.
TEST(FlpOutput, WrittenThroughAfterTheBuffer) {
    std::string kept;
    Output keep;
    keep.keep = &kept;
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    Output piped;
    piped.fd = fds[1];
    for (Output* out : {&keep, &piped}) {
        out->buffer.append("head,");
        ASSERT_TRUE(writeThrough(out, "chunk one,", 10));
        ASSERT_TRUE(writeThrough(out, "", 0));
        out->buffer.append("tail");
        ASSERT_TRUE(flush(out));
        EXPECT_TRUE(out->buffer.empty());
    }
    close(fds[1]);
    char got[64] = {};
    ASSERT_EQ(19, read(fds[0], got, sizeof(got)));
    close(fds[0]);
    EXPECT_EQ("head,chunk one,tail", std::string(got));
    EXPECT_EQ("head,chunk one,tail", kept);
    // A failed write is kept and said: nothing after it is written.
    Output full;
    full.fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(full.fd, 0);
    EXPECT_FALSE(writeThrough(&full, "x", 1));
    EXPECT_EQ(ENOSPC, full.error);
    close(full.fd);
}

TEST(FlpFormat, FixedDecimalsAreThoseOfPrintf) {
    std::vector<double> values = {0.0,   -0.0,   0.5,   1.5,          2.5,  -2.5,           0.125,
                                  0.375, 1e-300, -1e-9, 9999999999.5, 1e10, 123456.78901234};
    std::mt19937_64 rng(7);
    for (int i = 0; i < 50000; ++i) values.push_back(randomDouble(&rng));
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        for (int precision = 0; precision <= 8; ++precision) {
            char text[512];
            const std::string ours(text, writeFixed(text, text + sizeof(text), v, precision));
            ASSERT_EQ(printed("%.*f", precision, v), ours) << "precision " << precision;
        }
    }
}

// What %g writes with the fewest digits (from 15 for a double, 6 for a
// float) that read back as the same value.
template <typename T>
std::string shortestByPrintf(T v) {
    for (int digits = std::is_same<T, float>::value ? 6 : 15; digits <= 17; ++digits) {
        const std::string out = printed("%.*g", digits, v);
        if (static_cast<T>(strtod(out.c_str(), nullptr)) == v) return out;
    }
    return printed("%.*g", 17, v);
}

TEST(FlpFormat, ShortestDecimalsAreThoseOfPrintfWithJustEnoughDigits) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 100000; ++i) {
        const double v = randomDouble(&rng);
        const float f = static_cast<float>(v);
        TextBuffer out;
        if (std::isfinite(v) && std::fabs(v) >= std::numeric_limits<double>::min()) {
            appendShortest(&out, v);
            ASSERT_EQ(shortestByPrintf(v), out.str());
        }
        out.clear();
        if (std::isfinite(f) && std::fabs(f) >= std::numeric_limits<float>::min()) {
            appendShortest(&out, f);
            ASSERT_EQ(shortestByPrintf(f), out.str());
        }
    }
    // Below the normal range printf's 15 digits are not the shortest.
    TextBuffer out;
    appendShortest(&out, std::numeric_limits<double>::denorm_min());
    EXPECT_EQ("5e-324", out.str());
}

// The real form is the shortest one with ".0" where it has no fraction or
// exponent, as markAsReal makes it, at every edge of %g's forms.
TEST(FlpFormat, RealDecimalsAreTheShortestMarkedAsReal) {
    const auto marked = [](auto v) {
        TextBuffer out;
        appendShortest(&out, v);
        markAsReal(&out, 0);
        return out.str();
    };
    const auto real = [](auto v) {
        TextBuffer out;
        appendShortestReal(&out, v);
        return out.str();
    };
    const double edges[] = {0.0,
                            -0.0,
                            1.0,
                            -3.0,
                            1e-5,
                            1.5e-5,
                            1e-4,
                            0.00012,
                            9.999e-5,
                            1e14,
                            1e15,
                            1e16,
                            123456789012345.0,
                            1234567890123456.0,
                            1e300,
                            -2.5e-308,
                            48.8583701,
                            180.0,
                            -179.9999};
    for (double v : edges) {  // finite values only, as the views hand on
        EXPECT_EQ(marked(v), real(v)) << v;
        const float f = static_cast<float>(v);
        if (std::isfinite(f)) {
            EXPECT_EQ(marked(f), real(f)) << v;
        }
    }
    EXPECT_EQ("3.0", real(3.0));
    EXPECT_EQ("-0.0", real(-0.0f));
    EXPECT_EQ("1e+15", real(1e15));
    EXPECT_EQ("100000.0", real(1e5f));
    EXPECT_EQ("1e+06", real(1e6f));
    EXPECT_EQ("0.0001", real(1e-4));
    EXPECT_EQ("1e-05", real(1e-5));
    std::mt19937_64 rng(12);
    for (int i = 0; i < 100000; ++i) {
        const double v = randomDouble(&rng);
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(marked(v), real(v)) << v;
        const float f = static_cast<float>(v);
        if (std::isfinite(f)) {
            ASSERT_EQ(marked(f), real(f)) << v;
        }
    }
}

// A file is of an export's kind when it parses as one, not when it mentions
// one.
TEST(FlpFileKinds, ADocumentIsOfItsRootsKind) {
    const struct {
        const char* head;
        bool svg;
        bool geojson;
    } cases[] = {
            {"<svg xmlns=\"http://www.w3.org/2000/svg\">", true, false},
            {"\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- x -->\n<svg>", true, false},
            {"<!DOCTYPE svg [ <!ENTITY a \"<b>\"> ]><svg/>", true, false},
            {"<svg:svg xmlns:svg=\"...\"/>", true, false},
            {"<!DOCTYPE html><html><body><svg></svg></body></html>", false, false},
            {"# Notes\n<svg> and <gpx> files", false, false},
            {"<svgx>", false, false},
            {"<svg", false, false},  // cut before the name ends
            {"{\"type\": \"FeatureCollection\", \"features\": []}", false, true},
            {" {\"bbox\": [1, {\"type\": 2}], \"type\": \"Feature\"}", false, true},
            {"{\"name\": \"a \\\"type\\\": \\\"Feature\\\"\", \"type\": \"x\"}", false, false},
            {"{\"features\": [], \"crs\": null}", false, false},
            {"[{\"type\": \"Feature\"}]", false, false},
            {"{\"type\": \"Feat", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(c.svg, isXmlDocumentOf(c.head, "svg"));
        EXPECT_EQ(c.geojson, isGeoJsonObject(c.head));
    }
}

// A record made by hand, entry by entry.
DecodedRecord handRecord(size_t number, const std::vector<FlpBatchLogEntry>& entries) {
    DecodedRecord r{};
    r.number = number;
    r.version = entries.empty() ? 0 : FLP_BATCH_VERSION;
    r.count = static_cast<uint32_t>(entries.size());
    r.empty = entries.empty();
    for (uint32_t i = 0; i < r.count; ++i) {
        r.entries[i] = entries[i];
        r.entryIndex[i] = static_cast<uint8_t>(i);
    }
    return r;
}

FlpBatchLogEntry handFix(int64_t time, double lat, double lon, float speed) {
    FlpBatchLogEntry e{};
    e.size = FLP_BATCH_ENTRY_SIZE;
    e.flags = HAS_LAT_LONG | HAS_SPEED | HAS_ACCURACY;
    e.timestamp = static_cast<uint64_t>(time);
    e.latitude = lat;
    e.longitude = lon;
    e.speed = speed;
    e.accuracy = 4.0f;
    return e;
}

// A square of 100 m sides walked at 10 m/s, one fix a corner, then a gap, a
// time going backwards, a duplicate, a jump, an empty record and a null
// entry: every answer known by construction.
TEST(FlpSummary, GivesWhatAPersonComputesByHand) {
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    double lat[5] = {48.0}, lon[5] = {11.0};
    for (int k = 1; k < 5; ++k) {  // north, east, south, west: 100 m each
        wgs84.Direct(lat[k - 1], lon[k - 1], 90.0 * (k - 1), 100, lat[k], lon[k]);
    }
    const int64_t t0 = 1766400000000;
    Summary s;
    s.name = "by hand";
    // record 0: the square, a fix every 10 s
    std::vector<FlpBatchLogEntry> square;
    for (int k = 0; k < 5; ++k) square.push_back(handFix(t0 + 10000 * k, lat[k], lon[k], 10));
    addToSummary(&s, handRecord(0, square));
    // record 1: empty
    addToSummary(&s, handRecord(1, {}));
    // record 2: 60 s later (a gap), the same fix twice (a duplicate), a null
    // entry, then one 1 s before (backwards in the batch)
    const FlpBatchLogEntry later = handFix(t0 + 100000, lat[4], lon[4], 0);
    FlpBatchLogEntry absent{};
    absent.size = FLP_BATCH_ENTRY_SIZE;
    addToSummary(&s, handRecord(2, {later, later, absent, handFix(t0 + 99000, lat[4], lon[4], 0)}));
    // record 3: 10 km north a second later, at a reported 1 m/s: a jump
    double farLat, farLon;
    wgs84.Direct(lat[4], lon[4], 0, 10000, farLat, farLon);
    addToSummary(&s, handRecord(3, {handFix(t0 + 101000, farLat, farLon, 1)}));

    EXPECT_EQ(4u, s.records);
    EXPECT_EQ(1u, s.emptyRecords);
    EXPECT_EQ(10u, s.fixes);  // 5 + 4 + 1 entries
    EXPECT_EQ(1u, s.absentEntries);
    EXPECT_EQ(9u, s.withLatLong);
    EXPECT_EQ(t0, s.firstTime);
    EXPECT_EQ(t0 + 101000, s.lastTime);
    // Along the track: the square's 400 m, nothing for the duplicate and the
    // fix a second back, then the 10 km jump.
    EXPECT_NEAR(400 + 10000, s.distanceMetres(), 1e-6);
    // A record's fixes are taken in time order: record 2 is 99 s, 100 s,
    // 100 s. The intervals (> 0): 4 of 10 s, 59 s, 1 s, and the jump's 1 s.
    EXPECT_EQ(7u, s.intervals.count());
    EXPECT_DOUBLE_EQ(10000, s.intervals.quantile(0.5));
    EXPECT_DOUBLE_EQ(10, s.speeds.quantile(0.5));          // 5 of 10, 4 of 0 or 1
    EXPECT_DOUBLE_EQ(0, s.impliedSpeeds.quantile(0));      // standing still from 99 s to 100 s
    EXPECT_NEAR(10, s.impliedSpeeds.quantile(0.5), 1e-9);  // the square: 100 m in 10 s
    EXPECT_NEAR(10000, s.impliedSpeeds.max(), 1e-6);       // the jump: 10 km in 1 s
    EXPECT_EQ(9u, s.flagCounts[0]);
    // The gap: 3 x the median interval (30 s) is passed once, by the 59 s.
    EXPECT_EQ(1u, s.intervals.countAbove(3 * s.intervals.quantile(0.5)));
    ASSERT_FALSE(s.longestGaps.empty());
    EXPECT_EQ(t0 + 40000, s.longestGaps[0].from);
    EXPECT_EQ(t0 + 99000, s.longestGaps[0].to);
    EXPECT_DOUBLE_EQ(40000 + 1000, s.millisInBatches);       // the square, the step back up
    EXPECT_DOUBLE_EQ(59000 + 1000, s.millisBetweenBatches);  // the gap, the jump
    const std::vector<std::string> kinds = [&] {
        std::vector<std::string> k;
        for (const Anomaly& a : s.anomalies) {
            k.push_back(std::string(a.kind) + " " + std::to_string(a.record) + "/" +
                        std::to_string(a.index));
        }
        return k;
    }();
    // Fix 3 of record 2 is a second behind fix 2 of it (in the record's own
    // order); put in order, it is after record 0, so nothing goes back across.
    EXPECT_EQ((std::vector<std::string>{"backwards_in_batch 2/3", "duplicate 2/1", "jump 3/0"}),
              kinds);

    TextBuffer json;
    appendSummaryJson(&json, s,
                      runGapMillis(-1, s.intervals));  // the default gap, as a run takes it
    EXPECT_THAT(json.str(), HasSubstr("\"distance_m\": 10400.0"));
    EXPECT_THAT(json.str(), HasSubstr("\"gaps\": {\"threshold_s\": 30.0, \"count\": 1"));
}

// Quantiles are exact at any count: numpy's linear interpolation between
// the order statistics, whether the values are in memory or spilled.
TEST(FlpSummary, QuantilesOfManyValuesAreExact) {
    std::mt19937_64 rng(3);
    std::vector<double> values;
    Distribution d;
    for (int i = 0; i < 600000; ++i) {
        const double v = std::exp(std::uniform_real_distribution<double>(-3, 8)(rng));
        values.push_back(v);
        d.add(v);
    }
    std::sort(values.begin(), values.end());
    for (double q : {0.0, 0.05, 0.5, 0.95, 1.0}) {
        const double h = q * (values.size() - 1);
        const size_t lo = static_cast<size_t>(h), hi = std::min(lo + 1, values.size() - 1);
        const double t = h - lo, diff = values[hi] - values[lo];
        EXPECT_EQ(t >= 0.5 ? values[hi] - diff * (1 - t) : values[lo] + diff * t, d.quantile(q))
                << "q " << q;
    }
}

// Inputs the fuzzer once found troublesome, kept so they stay harmless.
TEST(FlpDecode, FuzzRegressionsDecodeWithoutHarm) {
    const std::string dir = FLP_DECODE_REGRESSIONS;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(nullptr, d) << dir;
    int files = 0;
    while (dirent* entry = readdir(d)) {
        if (entry->d_name[0] == '.') continue;
        FILE* f = fopen((dir + "/" + entry->d_name).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        std::vector<uint8_t> bytes;
        int c;
        while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        fclose(f);
        bytes.shrink_to_fit();
        exerciseDecoder(bytes.data(), bytes.size());
        ++files;
    }
    closedir(d);
    EXPECT_GT(files, 0);
}

}  // namespace
