// flp-decode's record decoding: round trip through the library, validation,
// absent values, times.
#include "flp_decode.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <limits>
#include <string>
#include <vector>

#include "diag_native.h"
#include "exercise_decoder.h"
#include "fake_jni.h"
#include "flp_batch_capture.h"
#include "flp_format.h"
#include "osmet_control.h"

namespace {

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

// The bytes the library commits for |fixes|, through the stand-in service.
std::vector<uint8_t> commit(const std::vector<FakeLocation>& fixes) {
    FakeJni fake;
    fakeJniInit(&fake);
    gLocationClass = fakeGlobalClass(&fake, "android/location/Location");
    gBundleClass = fakeGlobalClass(&fake, "android/os/Bundle");
    OsmetControl_Reset();
    initDiag();
    nativeDiagLogFlpBatch(fakeEnv(&fake), nullptr, fakeBatch(&fake, fixes));
    gLocationClass = nullptr;
    gBundleClass = nullptr;
    std::vector<uint8_t> bytes(FLP_BATCH_RECORD_SIZE);
    EXPECT_EQ(bytes.size(), OsmetControl_Submitted(0, bytes.data(), bytes.size()));
    return bytes;
}

TEST(FlpDecode, RecordsOfTheLibraryDecodeToTheirFixes) {
    const std::vector<FakeLocation> fixes = knownFixes();
    const std::vector<uint8_t> bytes = commit(fixes);
    DecodedRecord r;
    DecodeError e;
    ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &r, &e)) << e.message;
    EXPECT_EQ(1u, r.version);
    ASSERT_EQ(fixes.size(), r.fixes.size());
    for (size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE("fix " + std::to_string(i));
        const FakeLocation& in = fixes[i];
        const DecodedFix& out = r.fixes[i];
        EXPECT_EQ(in.time, out.timestamp);
        EXPECT_EQ(in.latitude, out.latitude);
        EXPECT_EQ(in.longitude, out.longitude);
        EXPECT_EQ(in.altitude, out.altitude);
        EXPECT_EQ(in.speed, out.speed);
        EXPECT_EQ(in.bearing, out.bearing);
        EXPECT_EQ(in.accuracy, out.accuracy);
        EXPECT_EQ(in.verticalAccuracy, out.verticalAccuracy);
        EXPECT_EQ(in.speedAccuracy, out.speedAccuracy);
        EXPECT_EQ(in.bearingAccuracy, out.bearingAccuracy);
        EXPECT_EQ(in.elapsedRealtimeNanos, out.elapsedRealtimeNanos);
        EXPECT_EQ(1000000u, out.elapsedRealtimeUncertaintyNanos);
        EXPECT_EQ(in.extras ? *in.extras->qualityType : -1, out.qualityType);
        EXPECT_EQ(in.extras ? *in.extras->conformityIndex : 0.0f, out.conformityIndex);
        EXPECT_EQ(in.extras ? (*in.extras->techMask & 0xFFFF) : 0, out.techMask);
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

TEST(FlpDecode, LenientSkipsBadRecordsAndStrictStops) {
    const std::vector<uint8_t> good = commit(knownFixes());
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3; ++i) stream.insert(stream.end(), good.begin(), good.end());
    stream[FLP_BATCH_RECORD_SIZE + 12] = 9;  // record 1: version 9
    stream.resize(stream.size() - 100);      // record 2: truncated

    std::vector<DecodedRecord> records;
    std::vector<DecodeError> errors;
    EXPECT_FALSE(decodeStream(stream.data(), stream.size(), {}, false, &records, &errors));
    EXPECT_EQ(1u, records.size());
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(1u, errors[0].record);

    records.clear();
    errors.clear();
    EXPECT_FALSE(decodeStream(stream.data(), stream.size(), {}, true, &records, &errors));
    ASSERT_EQ(1u, records.size());
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ(1u, errors[0].record);
    EXPECT_EQ(2u, errors[1].record);
    EXPECT_EQ(2 * FLP_BATCH_RECORD_SIZE, errors[1].offset);
}

TEST(FlpDecode, EmptyBatchRecordDecodesWithoutFixes) {
    const std::vector<uint8_t> bytes = commit({});
    DecodedRecord r;
    DecodeError e;
    ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &r, &e)) << e.message;
    EXPECT_TRUE(r.empty);
    EXPECT_TRUE(r.fixes.empty());
    EXPECT_NE(std::string::npos, formatTable(r).find("empty batch"));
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
    EXPECT_NE(std::string::npos, json[0].find("\"latitude\": null"));
    EXPECT_NE(std::string::npos, json[0].find("\"quality_type\": null"));
    EXPECT_NE(std::string::npos, json[0].find("\"flags\": []"));
    const std::string table = formatTable(r);
    EXPECT_EQ(std::string::npos, table.find(" 0.0000000 ")) << table;
}

TEST(FlpDecode, NaNIsPresentAndWrittenAsSuch) {
    FakeLocation l = knownFixes()[0];
    l.bearing = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> bytes = commit({l});
    DecodedRecord r;
    DecodeError e;
    ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &r, &e));
    EXPECT_NE(std::string::npos, formatJson(r)[0].find("\"bearing\": \"NaN\""));
    EXPECT_NE(std::string::npos, formatCsv(r).find(",NaN,"));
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
    };
    for (const auto& c : cases) EXPECT_EQ(c.iso, isoTime(c.millis));
    EXPECT_FALSE(isoTime(std::numeric_limits<int64_t>::min()).empty());
    EXPECT_FALSE(isoTime(std::numeric_limits<int64_t>::max()).empty());
}

TEST(FlpDecode, SvgLeavesOutFixesWithoutLatLong) {
    std::vector<FakeLocation> fixes = knownFixes();
    fixes[1].latitude = 0.0;  // on the equator: HAS_LAT_LONG clear
    const std::vector<uint8_t> bytes = commit(fixes);
    std::vector<DecodedRecord> records(1);
    DecodeError e;
    ASSERT_TRUE(decodeRecord(bytes.data(), bytes.size(), 0, 0, {}, &records[0], &e));
    SvgSummary summary;
    const std::string svg = renderSvg(records, &summary);
    EXPECT_EQ(4u, summary.plotted);
    EXPECT_EQ(1u, summary.withoutLatLong);
    EXPECT_NE(std::string::npos, svg.find("4 fixes plotted; 1 without HAS_LAT_LONG left out"));
    EXPECT_NE(std::string::npos, svg.find("<polyline"));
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
