// flp-decode's HTML report as the page's script and a browser take it: the
// drawn fixes' values as the CSV view writes them, the fixes the lists name
// always drawn, the page bounded at any length, nothing in its data that
// ends a script early, and what an HTML file is (the page is replaced only
// over one). The page in a browser: testdata/browser/check_report.js.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case_folder.h"
#include "cli/parse_options.h"
#include "export_fixes.h"
#include "exports/export_registry.h"
#include "exports/exports.h"
#include "exports/html/html_parts.h"
#include "file_bytes.h"
#include "model/track.h"
#include "pipeline/run.h"
#include "string_forms.h"
#include "views/columns.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using export_fixes::kT0;
using export_fixes::recordsOf;
using export_fixes::trackOf;

// The flags of the values that fixAt below fills in.
constexpr uint16_t kAll = HAS_LAT_LONG | HAS_SPEED | HAS_ACCURACY;

// The fields not set here, such as altitude and bearing, stay zero with their flags unset, so the
// report is to treat them as absent and not as zeros.
FlpBatchLogEntry fixAt(int64_t time, double lat, double lon) {
    FlpBatchLogEntry e{};
    e.size = FLP_BATCH_ENTRY_SIZE;
    e.flags = kAll;
    e.timestamp = static_cast<uint64_t>(time);
    e.latitude = lat;
    e.longitude = lon;
    e.speed = 10;
    e.accuracy = 5;
    return e;
}

// The page's drawn fixes, each its row's text (the values of the header's
// fields, in its order).
std::vector<std::string> drawnFixes(const std::string& page) {
    const std::string script = "<script type=\"application/json\" id=\"flp-fixes\">";
    const std::string open = "\"rows\": [";
    const size_t from = page.find(open, page.find(script)) + open.size();
    const std::string list = page.substr(from, page.find("]}</script>", from) - from);
    std::vector<std::string> out;
    const std::regex fix("\\[([^\\]]*)\\]");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), fix);
         it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1].str());
    }
    return out;
}

// Where the field |name| is in a drawn fix's row: its place in the header
// of the page's flp-fixes, as the page's script finds it.
size_t fieldAt(const std::string& page, const std::string& name) {
    const std::string open = "<script type=\"application/json\" id=\"flp-fixes\">{\"fields\": [";
    const size_t from = page.find(open);
    EXPECT_NE(std::string::npos, from) << "flp-fixes has no header";
    const size_t start = from + open.size();
    const std::string header = page.substr(start, page.find(']', start) - start);
    size_t at = 0;
    for (size_t p = 0; p < header.size(); p = header.find(',', p) + 1, ++at) {
        if (header.compare(p, name.size() + 2, "\"" + name + "\"") == 0) return at;
        if (header.find(',', p) == std::string::npos) break;
    }
    ADD_FAILURE() << "flp-fixes has no field " << name;
    return 0;
}

// The JSON list "name": [...] of the page's script |id|, its items' text.
std::vector<std::string> jsonItems(const std::string& page, const char* id,
                                   const std::string& name) {
    const size_t script = page.find(strprintf("id=\"%s\">", id));
    const std::string open = "\"" + name + "\": [";
    const size_t from = page.find(open, script) + open.size();
    const std::string list = page.substr(from, page.find(']', from) - from);
    std::vector<std::string> out;
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::min(list.find(',', at), list.size());
        std::string item = list.substr(at, end - at);
        if (item.size() >= 2 && item.front() == '"') item = item.substr(1, item.size() - 2);
        out.push_back(item);
        at = end + 1;
    }
    return out;
}

// The flags' cell as the page's script rebuilds it from a fix's bits and
// the page's flag_names (schemas/html-fixes.schema.json): the names of
// the set bits in bit order, joined by "|".
std::string flagsCell(const std::string& page, unsigned long flags) {
    const std::vector<std::string> names = jsonItems(page, "flp-fixes", "flag_names");
    std::string cell;
    for (size_t bit = 0; bit < names.size(); ++bit) {
        if ((flags & (1ul << bit)) == 0) continue;
        cell += (cell.empty() ? "" : "|") + names[bit];
    }
    return cell;
}

// Splits a CSV row or the inside of a JSON array alike. Quotes are dropped, so a JSON string
// equals the bare CSV cell; they do not shield a comma. "1,,3" gives "1", "" and "3".
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    // The comma added at the end pushes out the last cell without a step after the loop.
    for (char c : line + ",") {
        if (c == ',') {
            out.push_back(cell);
            cell.clear();
        } else if (c != '"') {
            cell += c;
        }
    }
    return out;
}

TEST(FlpHtmlReport, EachDrawnFixHasItsValuesAsTheCsvViewWritesThem) {
    struct Case {
        const char* what;
        double lat, lon;
        float accuracy, speed;
        uint16_t flags;
    };
    const Case cases[] = {
            {"whole numbers", 48.0, 11.0, 3.0f, 12.0f, kAll},
            {"shortest decimals", 48.858370123, 2.2978944, 4.7f, 12.57f, kAll},
            {"tiny values", -33.9, 151.2, 1e-5f, 3e-7f, kAll},
            {"no accuracy, no speed", 10.5, -70.25, 5, 10, HAS_LAT_LONG},
            {"NaN and infinite", 0.5, 0.5, NAN, INFINITY, kAll},
            {"huge", 89.9, -179.99, 3e38f, 1e20f, kAll},
            {"every value", 47.1, 8.5, 2.5f, 0.25f, FLP_BATCH_FLAGS_DEFINED},
            {"every value but the speed's", 47.1, 8.5, 2.5f, 0.25f,
             FLP_BATCH_FLAGS_DEFINED & ~HAS_SPEED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlpBatchLogEntry e = fixAt(kT0 + 1234, c.lat, c.lon);
        e.accuracy = c.accuracy;
        e.speed = c.speed;
        e.flags = c.flags;
        e.altitude = -12.625;
        e.bearing = 359.5f;
        e.verticalAccuracy = 3.25f;
        e.speedAccuracy = 0.5f;
        e.bearingAccuracy = 7.75f;
        e.conformityIndex = 0.875f;
        e.qualityType = 2;
        e.techMask = 0x13;
        e.elapsedRealtimeNanos = 123456789012345ull;
        e.elapsedRealtimeUncertaintyNanos = 1500000;
        const std::string html = renderHtml(trackOf({e}));
        const std::vector<std::string> fixes = drawnFixes(html);
        ASSERT_EQ(1u, fixes.size());
        const std::vector<std::string> cell = cells(fixes[0]);
        const auto page = [&](const char* field) { return cell.at(fieldAt(html, field)); };
        // A row starts with its fix's input, record and index: the tests
        // below find a fix by that prefix.
        EXPECT_EQ(0u, fieldAt(html, "input"));
        EXPECT_EQ(1u, fieldAt(html, "record"));
        EXPECT_EQ(2u, fieldAt(html, "index"));
        // The CSV row, a cell per column of the column table (no "file"
        // column with one input): each is the row's cell of that name, the
        // flags rebuilt from their bits and the page's names of them.
        const std::string csv = formatCsv(recordsOf({e})[0]);
        const std::vector<std::string> row = cells(csv.substr(0, csv.find('\n')));
        ASSERT_EQ(kColumnCount - 1, row.size());
        for (size_t c = 1; c < kColumnCount; ++c) {
            const std::string name = kColumns[c].name;
            if (name == "flags") {
                EXPECT_EQ(row[c - 1], flagsCell(html, std::stoul(page("flags")))) << name;
            } else {
                EXPECT_EQ(row[c - 1], page(name.c_str())) << name;
            }
        }
    }
}

// A random walk of |n| fixes, a second apart, with a spike now and then.
std::vector<FlpBatchLogEntry> walk(size_t n, unsigned seed) {
    // The seed fixes the generator's numbers, but how the normal distribution uses them is left to
    // the standard library. Tests may rely on the count and the times of the fixes, not on exact
    // positions.
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0, 0.0002);
    std::vector<FlpBatchLogEntry> fixes;
    double lat = 48.1, lon = 11.5;
    for (size_t i = 0; i < n; ++i) {
        lat += step(rng);
        lon += step(rng);
        fixes.push_back(fixAt(kT0 + 1000 * static_cast<int64_t>(i), lat, lon));
    }
    return fixes;
}

// At 300000 fixes the page has to thin the track, yet may not drop a fix that a list refers to, or
// a click there would lead nowhere. The smaller sizes check that thinning does not start too
// early.
TEST(FlpHtmlReport, ThePageStaysBoundedAndDrawsEveryFixItsListsName) {
    for (size_t n : {size_t{1}, size_t{2000}, size_t{300000}}) {
        SCOPED_TRACE(n);
        const Track track = trackOf(walk(n, static_cast<unsigned>(n)));
        ReportFindings findings;
        findings.summaryJson = "{}";
        // About fifty fixes spread over the track. The step is at least 1, because n / 50 is 0 for
        // a single fix and the loop would never advance.
        for (size_t k = 0; k < n; k += std::max<size_t>(1, n / 50)) {
            // Position k as the page names it, at twenty fixes to a record: k = 6000 is record
            // 300, index 0.
            findings.keep.push_back({0, k / 20, static_cast<uint32_t>(k % 20)});
        }
        ExportOptions options;
        // The options hold only a pointer, so |findings| has to live until the page is rendered.
        options.findings = &findings;
        const std::string page = renderHtml(track, options);
        EXPECT_LE(page.size(), 5000000u);
        const std::vector<std::string> fixes = drawnFixes(page);
        // The named fixes may come on top of the bound, since they are drawn whether or not the
        // thinning chose them.
        EXPECT_LE(fixes.size(), html::kMaxFixes + findings.keep.size());
        EXPECT_GE(fixes.size(), std::min<size_t>(n, 1000)) << "a track thinned to nothing";
        for (const ReportFindings::FixKey& k : findings.keep) {
            // The closing comma matters: without it, record 0 fix 1 would also be found in the
            // text of fix 10.
            const std::string id = strprintf("0,%zu,%u,", k.record, k.index);
            const bool drawn = std::any_of(fixes.begin(), fixes.end(), [&](const std::string& f) {
                return f.compare(0, id.size(), id) == 0;
            });
            EXPECT_TRUE(drawn) << "record " << k.record << " fix " << k.index;
        }
    }
}

// One of the page's JSON lists: "name":[a,b,...] in the script |id|.
std::vector<double> jsonList(const std::string& page, const char* id, const std::string& name) {
    const size_t script = page.find(strprintf("id=\"%s\">", id));
    // The 4 are the characters around the name: its two quotes, the colon and the bracket.
    const size_t from = page.find("\"" + name + "\":[", script) + name.size() + 4;
    const std::string list = page.substr(from, page.find(']', from) - from);
    std::vector<double> out;
    // JSON has no NaN and writes null, which std::stod would throw on.
    for (const std::string& v : cells(list)) out.push_back(v == "null" ? NAN : std::stod(v));
    return out;
}

// The panel's columns count every fix once, the last (at the axis's very
// end) in the last column, however the track lies in time.
TEST(FlpHtmlReport, ThePanelsColumnsCountEveryFixOnce) {
    for (size_t n : {size_t{1}, size_t{2}, size_t{777}, size_t{5000}}) {
        SCOPED_TRACE(n);
        const std::string page = renderHtml(trackOf(walk(n, 11)));
        const std::vector<double> fixes = jsonList(page, "flp-columns", "fixes");
        const std::string layout = page.substr(page.find("\"panel\""));
        const double width = std::stod(layout.substr(layout.find("\"width\": ") + 9));
        EXPECT_EQ(static_cast<size_t>(width), fixes.size());
        double sum = 0;
        for (double f : fixes) sum += f;
        EXPECT_EQ(static_cast<double>(n), sum);
        const size_t column = fieldAt(page, "column");
        for (const std::string& f : drawnFixes(page)) EXPECT_LT(std::stod(cells(f)[column]), width);
    }
}

// How many drawn fixes each sixteenth of the time panel holds.
std::vector<size_t> drawnPerSixteenth(const std::string& page) {
    const std::string layout = page.substr(page.find("\"panel\""));
    const double width = std::stod(layout.substr(layout.find("\"width\": ") + 9));
    std::vector<size_t> perSlice(16);
    const size_t column = fieldAt(page, "column");
    for (const std::string& f : drawnFixes(page)) {
        ++perSlice[static_cast<size_t>(std::stod(cells(f)[column]) * 16 / width)];
    }
    return perSlice;
}

// A road driven again and again: the fixes of each sixteenth of the panel
// are drawn, so that a window selected there finds them on the map, not
// only the first drive's.
TEST(FlpHtmlReport, EachStretchOfTimeHasItsFixesOnTheMap) {
    std::vector<FlpBatchLogEntry> fixes;
    for (int lap = 0; lap < 16; ++lap) {
        for (int i = 0; i < 1000; ++i) {
            fixes.push_back(
                    fixAt(kT0 + 1000 * static_cast<int64_t>(fixes.size()), 48.1 + 1e-5 * i, 11.5));
        }
    }
    const std::string page = renderHtml(trackOf(fixes));
    const std::vector<size_t> perSlice = drawnPerSixteenth(page);
    for (size_t s = 0; s < 16; ++s) EXPECT_GE(perSlice[s], 100u) << "slice " << s;
}

// A long drive through ever new places, more fixes than the page draws:
// the thinning keeps fixes of every sixteenth of the time, not the first
// ones only.
TEST(FlpHtmlReport, ALongDriveIsThinnedAlongAllOfIt) {
    std::vector<FlpBatchLogEntry> fixes;
    for (int i = 0; i < 120000; ++i) {
        fixes.push_back(fixAt(kT0 + 1000 * static_cast<int64_t>(i), 48.1 + 1e-5 * i, 11.5));
    }
    const std::string page = renderHtml(trackOf(fixes));
    const std::vector<size_t> perSlice = drawnPerSixteenth(page);
    for (size_t s = 0; s < 16; ++s) EXPECT_GE(perSlice[s], 10u) << "slice " << s;
}

// A browser ends a script at the first closing tag in any case of letters, even inside a JSON
// string, so both lists carry one, in lower and upper case.
TEST(FlpHtmlReport, NothingInItsDataEndsAScriptEarly) {
    ReportFindings findings;
    findings.summaryJson = "{\"name\": \"</script><script>alert(1)</script><!--\"}";
    findings.logJson = "{\"message\": \"</SCRIPT>\"}";
    ExportOptions options;
    options.findings = &findings;
    const std::string page = renderHtml(trackOf(walk(30, 1)), options);
    EXPECT_THAT(page, Not(HasSubstr("<script>alert")));
    EXPECT_THAT(page, Not(HasSubstr("</SCRIPT>")));
    EXPECT_THAT(page, HasSubstr("{\"name\": \"\\u003c/script>\\u003cscript>alert(1)"));
}

// Looks for absolute addresses and for the forms without a scheme, in attributes and in CSS. The
// empty track is included, and the closing tag shows that the page was written to its end.
TEST(FlpHtmlReport, LoadsNothingFromTheNetwork) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{500}}) {
        const std::string page = renderHtml(trackOf(walk(n, 7)));
        EXPECT_THAT(page, Not(HasSubstr("http:")));
        EXPECT_THAT(page, Not(HasSubstr("https:")));
        EXPECT_THAT(page, Not(HasSubstr("=\"//")));
        EXPECT_THAT(page, Not(HasSubstr("url(//")));
        EXPECT_THAT(page, HasSubstr("</html>\n"));
    }
}

// The map that moves holds the SVG's ground and graticule as the fixed map
// does (the fixed one keeps the labels); no id is written twice.
TEST(FlpHtmlReport, TheMovingMapHoldsTheGraticuleAndNoIdIsTwice) {
    for (size_t n : {size_t{1}, size_t{2000}}) {
        SCOPED_TRACE(n);
        const std::string page = renderHtml(trackOf(walk(n, 3)));
        const size_t fixed = page.find("<g id=\"map-fixed\">"),
                     port = page.find("<svg id=\"map-port\"");
        const size_t moving = page.find("<g id=\"map-view\""),
                     fixes = page.find("<g id=\"fixes\">");
        // The cuts below need the four places in this order. A part not found is npos, the largest
        // value, which breaks the chain for the first three; for the last it would pass, hence the
        // separate check.
        ASSERT_TRUE(fixed < port && port < moving && moving < fixes && fixes != std::string::npos);
        const std::string grid = "<g clip-path=\"url(#map)\" fill=\"none\" stroke=\"#ccc\">";
        const std::string fixedMap = page.substr(fixed, port - fixed);
        const std::string movingMap = page.substr(moving, fixes - moving);
        const std::string fixedGrid = fixedMap.substr(fixedMap.find(grid));
        const std::string movingGrid = movingMap.substr(movingMap.find(grid));
        // Compared up to the group's closing tag, so only the lines count and not the labels that
        // may follow them in the fixed map.
        EXPECT_EQ(fixedGrid.substr(0, fixedGrid.find("</g>")),
                  movingGrid.substr(0, movingGrid.find("</g>")))
                << "the graticule's lines";
        std::set<std::string> ids;
        // The space before id keeps attributes that merely end in "id" out of the count.
        const std::regex id(" id=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), id);
             it != std::sregex_iterator(); ++it) {
            EXPECT_TRUE(ids.insert((*it)[1].str()).second) << "id " << (*it)[1].str() << " twice";
        }
        EXPECT_EQ(1u, ids.count("map")) << "the clip path";
    }
}

// Tells from the start of a file whether it may be overwritten by a new report. A byte order mark,
// leading white space and the case of letters are ignored, but the html tag or doctype must come
// first: text that mentions <html> later on, or a cut-off "<htm", is someone's other file.
TEST(FlpHtmlReport, OnlyAnHtmlDocumentIsReplacedAsItsKind) {
    const ExportKind* kind = exportKind("--html");
    ASSERT_NE(nullptr, kind);
    struct Case {
        const char* head;
        bool html;
    };
    const Case cases[] = {
            {"<!DOCTYPE html>\n<html lang=\"en\">", true},
            {"\xEF\xBB\xBF  \n<!doctype HTML><html>", true},
            {"<html><body>", true},
            {"<HTML>", true},
            {"", false},
            {"notes about <html> pages", false},
            {"<?xml version=\"1.0\"?><svg>", false},
            {"<!DOCTYPE svg><svg>", false},
            {"<htm", false},
            {"[!DOCTYPE html]", false},
            {"xhtml notes", false},
            {"{\"type\": \"FeatureCollection\"}", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.html, kind->isOwnKind(c.head)) << c.head;
}

}  // namespace

namespace {

// A walk of |n| fixes with a gap of 10 s before every |every|th fix.
std::vector<FlpBatchLogEntry> gappy(size_t n, size_t every) {
    std::vector<FlpBatchLogEntry> fixes = walk(n, 5);
    // Grows and is never reset, so each gap moves the rest of the track and the times keep rising.
    // With |every| = 7, fixes 7 to 13 are 10 s late and fixes 14 to 20 are 20 s late.
    int64_t late = 0;
    for (size_t i = 0; i < n; ++i) {
        // The test for zero comes first because it guards the remainder; |every| = 0 means no
        // gaps. The first fix has nothing before it to be apart from.
        if (every > 0 && i > 0 && i % every == 0) late += 10000;
        fixes[i].timestamp += static_cast<uint64_t>(late);
    }
    return fixes;
}

}  // namespace

// The gaps the page lists: every one up to the bound, each the fix after
// it (drawn), and how many there are in all.
TEST(FlpHtmlReport, ListsEveryGapUpToItsBoundAndHowManyThereAre) {
    struct Case {
        size_t fixes, every;
    };
    for (const Case c : {Case{1, 0}, Case{100, 0}, Case{100, 7}, Case{3000, 6}, Case{20000, 3}}) {
        SCOPED_TRACE(strprintf("%zu fixes, a gap every %zu", c.fixes, c.every));
        ExportOptions options;
        options.gapMillis = 3000;
        const std::string page = renderHtml(trackOf(gappy(c.fixes, c.every)), options);
        const size_t want = c.every == 0 ? 0 : (c.fixes - 1) / c.every;
        const size_t script = page.find("id=\"flp-gaps\">");
        ASSERT_NE(script, std::string::npos);
        const std::string json = page.substr(script, page.find("</script>", script) - script);
        EXPECT_THAT(json, HasSubstr(strprintf("\"total\": %zu}", want)));
        const std::vector<std::string> fixes = drawnFixes(page);
        size_t listed = 0;
        const std::regex gap(
                "\\{\"input\": 0, \"record\": ([0-9]+), \"index\": ([0-9]+), \"from\": \"[^\"]*\", "
                "\"to\": \"[^\"]*\", \"seconds\": 11(\\.0)?\\}");
        for (auto it = std::sregex_iterator(json.begin(), json.end(), gap);
             it != std::sregex_iterator(); ++it, ++listed) {
            const size_t at = (listed + 1) * c.every;  // the fix after the gap
            EXPECT_EQ(strprintf("%zu,%zu", at / 20, at % 20),
                      (*it)[1].str() + "," + (*it)[2].str());
            const std::string id = strprintf("0,%zu,%zu,", at / 20, at % 20);
            EXPECT_TRUE(std::any_of(
                    fixes.begin(), fixes.end(),
                    [&](const std::string& f) { return f.compare(0, id.size(), id) == 0; }))
                    << "the fix after the gap is drawn: " << id;
        }
        EXPECT_EQ(std::min<size_t>(want, 500), listed);
    }
}

namespace {

// |fixes| as records of 20 in a file, each as the service writes it: the
// header's length and log code, then the record (jni/flp_batch_record.h).
void writeRecords(const std::string& path, const std::vector<FlpBatchLogEntry>& fixes) {
    std::ofstream out(path, std::ios::binary);
    for (size_t at = 0; at < fixes.size(); at += FLP_BATCH_MAX_ENTRIES) {
        FlpBatchLogRecord r{};
        storeLe<uint16_t>(r.header, FLP_BATCH_RECORD_SIZE);
        storeLe<uint16_t>(r.header + 2, FLP_BATCH_DIAG_ID);
        r.version = FLP_BATCH_VERSION;
        r.count = static_cast<uint32_t>(std::min<size_t>(FLP_BATCH_MAX_ENTRIES, fixes.size() - at));
        for (uint32_t i = 0; i < r.count; ++i) r.entries[i] = fixes[at + i];
        out.write(reinterpret_cast<const char*>(&r), sizeof(r));
    }
}

// The library's log line of fix |num| of a batch of |count|, its values as
// it prints them, the latitude moved by |latitudeOff|.
std::string logLine(const FlpBatchLogEntry& e, uint32_t num, uint32_t count, double latitudeOff) {
    return strprintf(
            "12-25 14:50:08.857 28444 28445 V KELTRA_DIAG_JNI: populateFlpBatch:226] FLP batch, "
            "count: %u num: %u qualityType: %d timestamp: %llu lat: %f long: %f alt: %f speed: %f "
            "bearing: %f accu: %f conformityInd: %f techMask: %x flags: %x\n",
            count, num, e.qualityType, static_cast<unsigned long long>(e.timestamp),
            e.latitude + latitudeOff, e.longitude, e.altitude, static_cast<double>(e.speed),
            static_cast<double>(e.bearing), static_cast<double>(e.accuracy),
            static_cast<double>(e.conformityIndex), static_cast<unsigned>(e.techMask),
            static_cast<unsigned>(e.flags));
}

// flp-decode with |args| in a child process, as the command line runs it
// (its standard output and error thrown away); its exit status.
int runDecoder(const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<const char*> argv{"flp-decode"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        ParsedOptions parsed = parseOptions(static_cast<int>(argv.size()), argv.data());
        if (!parsed.error.empty()) _exit(99);
        _exit(run(parsed.options));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A road driven 30 times, more fixes than the page draws apart, and a log
// whose lines differ from the second drive's fixes only: each of those
// fixes is a finding the page lists, and each is drawn, though the first
// drive's fixes lie on the same places before it.
class FlpHtmlFiles : public CaseFolderTest {};

TEST_F(FlpHtmlFiles, EveryFixALogFindingNamesIsDrawn) {
    constexpr size_t kLap = 1000, kLaps = 30;
    std::vector<FlpBatchLogEntry> fixes;
    for (size_t lap = 0; lap < kLaps; ++lap) {
        for (size_t i = 0; i < kLap; ++i) {
            fixes.push_back(fixAt(kT0 + 1000 * static_cast<int64_t>(fixes.size()),
                                  48.1 + 1e-5 * static_cast<double>(i), 11.5));
        }
    }
    ASSERT_GT(fixes.size(), html::kMaxFixes);
    const std::string dir = ".";  // the case's own folder
    writeRecords(dir + "/laps.records", fixes);
    std::string log;
    std::set<std::string> named;  // "record,index," of each fix the log finds differs
    for (size_t k = 0; k < fixes.size(); ++k) {
        const uint32_t num = static_cast<uint32_t>(k % FLP_BATCH_MAX_ENTRIES);
        const bool differs = k / kLap == 1;
        log += logLine(fixes[k], num, FLP_BATCH_MAX_ENTRIES, differs ? 0.01 : 0);
        if (differs) named.insert(strprintf("0,%zu,%u,", k / FLP_BATCH_MAX_ENTRIES, num));
    }
    std::ofstream(dir + "/laps.log") << log;
    ASSERT_EQ(0, runDecoder({"--html", dir + "/laps.html", "--log", dir + "/laps.log",
                             dir + "/laps.records"}));
    const std::string page = readFile((dir + "/laps.html").c_str());
    EXPECT_THAT(page, HasSubstr("\"findings_total\": 1000}"));
    for (const std::string& f : drawnFixes(page)) {
        for (auto it = named.begin(); it != named.end(); ++it) {
            if (f.compare(0, it->size(), *it) == 0) {
                named.erase(it);
                break;
            }
        }
    }
    EXPECT_THAT(named, ::testing::IsEmpty()) << named.size() << " of 1000 named fixes not drawn";
}

namespace {

// The page's #flp-fixes "all".
bool holdsAll(const std::string& page) {
    const size_t script = page.find("id=\"flp-fixes\">");
    const size_t at = page.find("\"all\": ", script) + 7;
    EXPECT_TRUE(page.compare(at, 4, "true") == 0 || page.compare(at, 5, "false") == 0);
    return page.compare(at, 4, "true") == 0;
}

}  // namespace

// A short track is held whole: each fix with a time a row in time order,
// one without a position too (x and y null), an absent entry none; the
// header and the layout count every fix and those drawn.
TEST(FlpHtmlReport, AShortTrackIsHeldWholeItsFixesWithoutAPositionToo) {
    std::vector<FlpBatchLogEntry> fixes = walk(45, 9);
    fixes[3].flags = HAS_SPEED | HAS_ACCURACY;  // no position
    fixes[7].latitude = NAN;                    // unusable
    fixes[30] = FlpBatchLogEntry{};             // absent
    fixes[30].size = FLP_BATCH_ENTRY_SIZE;
    const std::string page = renderHtml(trackOf(fixes));
    EXPECT_TRUE(holdsAll(page));
    const std::vector<std::string> rows = drawnFixes(page);
    ASSERT_EQ(44u, rows.size()) << "every fix but the absent entry";
    const size_t time = fieldAt(page, "timestamp_ms"), x = fieldAt(page, "x"),
                 y = fieldAt(page, "y");
    for (size_t k = 0, fix = 0; k < rows.size(); ++k, ++fix) {
        if (fix == 30) ++fix;
        const std::vector<std::string> cell = cells(rows[k]);
        EXPECT_EQ(strprintf("0,%zu,%zu,", fix / 20, fix % 20),
                  rows[k].substr(0, rows[k].find(',', 4) + 1));
        EXPECT_EQ(std::to_string(fixes[fix].timestamp), cell[time]) << "in time order";
        const bool placed = fix != 3 && fix != 7;
        const auto pixel = [&](size_t at) { return cell[at] == "null" ? "null" : "a pixel"; };
        EXPECT_EQ(placed ? "a pixel" : "null", pixel(x)) << "fix " << fix;
        EXPECT_EQ(placed ? "a pixel" : "null", pixel(y)) << "fix " << fix;
    }
    EXPECT_THAT(page, HasSubstr("<p id=\"counts\">45 fixes, 42 drawn</p>"));
    EXPECT_THAT(page, HasSubstr("\"total_fixes\": 45, \"drawn\": 42,"));
}

// Over kAllFixes fixes the page holds the drawn ones only, each with its
// pixel, and says so; up to it, every one, none thinned.
TEST(FlpHtmlReport, HoldsEveryFixUpToItsBoundAndTheDrawnOnesOver) {
    for (size_t n : {size_t{1}, html::kAllFixes, html::kAllFixes + 1}) {
        SCOPED_TRACE(n);
        const std::string page = renderHtml(trackOf(walk(n, 4)));
        const bool all = n <= html::kAllFixes;
        EXPECT_EQ(all, holdsAll(page));
        const std::vector<std::string> rows = drawnFixes(page);
        EXPECT_LE(rows.size(), all ? n : html::kMaxFixes);
        EXPECT_EQ(all, rows.size() == n) << "nothing thinned";
        const size_t x = fieldAt(page, "x");
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(),
                                 [&](const std::string& r) { return cells(r)[x] == "null"; }));
        EXPECT_THAT(page, HasSubstr(strprintf("<p id=\"counts\">%zu fix%s, %zu drawn</p>", n,
                                              n == 1 ? "" : "es", rows.size())));
    }
}

// A page without a fix to draw holds none, and counts its fixes.
TEST(FlpHtmlReport, APageWithoutAPositionHoldsNoFix) {
    std::vector<FlpBatchLogEntry> fixes = walk(3, 2);
    for (FlpBatchLogEntry& e : fixes) e.flags = HAS_SPEED;
    const std::string page = renderHtml(trackOf(fixes));
    EXPECT_FALSE(holdsAll(page));
    EXPECT_TRUE(drawnFixes(page).empty());
    EXPECT_THAT(page, HasSubstr("<p id=\"counts\">3 fixes, 0 drawn</p>"));
    EXPECT_THAT(page, HasSubstr("<p id=\"span\">no fixes to plot</p>"));
}

namespace {

// The items of the JSON list "name": [...] in the page's script |id|, each
// a top-level item's text ("null", "[1.5,2]", "3").
std::vector<std::string> listItems(const std::string& page, const char* id, const char* name) {
    const size_t script = page.find(strprintf("id=\"%s\">", id));
    const std::string open = strprintf("\"%s\": [", name);
    size_t at = page.find(open, script);
    EXPECT_NE(std::string::npos, at) << id << " has no " << name;
    at += open.size();
    std::vector<std::string> items;
    std::string item;
    for (int depth = 0; at < page.size(); ++at) {
        const char c = page[at];
        if (depth == 0 && (c == ',' || c == ']')) {
            if (!item.empty()) items.push_back(item);
            item.clear();
            if (c == ']') break;
            continue;
        }
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        item += c;
    }
    return items;
}

// "[a,b]" as {a, b}; "null" as two NaNs.
std::pair<double, double> extentOf(const std::string& item) {
    if (item == "null") return {NAN, NAN};
    const size_t comma = item.find(',');
    return {std::stod(item.substr(1, comma - 1)), std::stod(item.substr(comma + 1))};
}

FlpBatchLogEntry seriesFix(int64_t ms, double lon, uint16_t flags, float accuracy, float speed,
                           double altitude, int32_t quality, uint16_t tech) {
    FlpBatchLogEntry e{};
    e.size = FLP_BATCH_ENTRY_SIZE;
    e.flags = flags;
    e.timestamp = static_cast<uint64_t>(kT0 + ms);
    e.latitude = 0;  // on the equator, whose arcs are geodesics: a * the angle
    e.longitude = lon;
    e.accuracy = accuracy;
    e.speed = speed;
    e.altitude = altitude;
    e.verticalAccuracy = accuracy / 2;
    e.bearing = speed * 10;
    e.qualityType = quality;
    e.techMask = tech;
    return e;
}

}  // namespace

// The panel's series of a small track worked out by hand: two inputs, the
// first with three fixes in the panel's first column and two at the same
// instant in its last, the second with one fix between them, far away.
TEST(FlpHtmlReport, ThePanelsSeriesAreEachColumnsValues) {
    constexpr uint16_t kEvery = HAS_LAT_LONG | HAS_SPEED | HAS_ACCURACY | HAS_ALTITUDE |
                                HAS_VERTICAL_ACCURACY | HAS_BEARING | HAS_QUALITY_TYPE |
                                HAS_TECH_MASK;
    const std::vector<FlpBatchLogEntry> first = {
            seriesFix(0, 0.0, kEvery, 4, 10, 100, 1, 0x13),
            seriesFix(10, 0.0001, kEvery, 6, 12, 90, 2, 0x13),
            seriesFix(20, 0.0002, kEvery & ~HAS_SPEED, 5, 11, 95, 2, 0x11),
            seriesFix(60000, 0.0012, kEvery, NAN, 3, 80, 1, 0x11),
            seriesFix(60000, 0.0013, kEvery & ~HAS_QUALITY_TYPE, 7, 4, 85, 0, 0x11),
    };
    const std::vector<FlpBatchLogEntry> second = {
            seriesFix(30000, 10.0, HAS_LAT_LONG | HAS_ACCURACY, 5, 0, 0, 0, 0)};
    Track track;
    startTrackInput(&track, "a.bin");
    for (const DecodedRecord& r : recordsOf(first)) addToTrack(&track, r);
    startTrackInput(&track, "b.bin");
    for (const DecodedRecord& r : recordsOf(second)) addToTrack(&track, r);
    const std::string page = renderHtml(track);

    // Each fix's column as the page holds it.
    const size_t column = fieldAt(page, "column");
    std::vector<size_t> at;
    for (const std::string& row : drawnFixes(page)) at.push_back(std::stoul(cells(row)[column]));
    ASSERT_EQ(6u, at.size());  // in time order: the first's three, the second's, the first's two
    const size_t a = at[0], b = at[3], c = at[4],
                 width = listItems(page, "flp-series", "accuracy").size();
    ASSERT_EQ(a, at[1]);
    ASSERT_EQ(a, at[2]);
    ASSERT_EQ(c, at[5]);
    ASSERT_TRUE(a < b && b < c && c < width) << a << " " << b << " " << c;
    EXPECT_THAT(page, HasSubstr(strprintf("{\"columns\": %zu,", width)));

    // The equator's arc of 0.0001 degrees, 10 ms apart; of 0.001 degrees,
    // 59.98 s apart. The fix at the same instant as the one before has none.
    const double arc = 6378137 * M_PI / 180;  // metres per degree of longitude
    const double fast = arc * 0.0001 / 0.01, slow = arc * 0.001 / 59.98;
    struct Want {
        const char* series;
        double lowA, highA, lowB, highB, lowC, highC;  // NaN: null
    };
    const Want wants[] = {
            {"accuracy", 4, 6, 5, 5, 7, 7},
            {"speed", 10, 12, NAN, NAN, 3, 4},
            {"implied_speed", fast, fast, NAN, NAN, slow, slow},
            {"altitude", 90, 100, NAN, NAN, 80, 85},
            {"vertical_accuracy", 2, 3, NAN, NAN, 3.5, 3.5},
            {"bearing", 100, 120, NAN, NAN, 30, 40},
    };
    const auto same = [](double want, double got) {
        return isnan(want) ? isnan(got) : fabs(want - got) <= 1e-9 * std::max(1.0, fabs(want));
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.series);
        const std::vector<std::string> items = listItems(page, "flp-series", w.series);
        ASSERT_EQ(width, items.size());
        for (size_t k = 0; k < width; ++k) {
            const std::pair<double, double> got = extentOf(items[k]);
            const double low = k == a ? w.lowA : k == b ? w.lowB : k == c ? w.lowC : NAN;
            const double high = k == a ? w.highA : k == b ? w.highB : k == c ? w.highC : NAN;
            EXPECT_TRUE(same(low, got.first) && same(high, got.second))
                    << "column " << k << ": " << items[k] << ", not " << low << " to " << high;
        }
    }
    // The whole track's range of each.
    const size_t from = page.find("\"range\": {", page.find("id=\"flp-series\""));
    const std::string range = page.substr(from, page.find('}', from) - from);
    EXPECT_THAT(range, HasSubstr("{\"accuracy\": [4,7], \"speed\": [3,12], \"implied_speed\": ["));
    EXPECT_THAT(range, HasSubstr("\"altitude\": [80,100], \"vertical_accuracy\": [2,3.5], "
                                 "\"bearing\": [30,120]"));
    const size_t implied = range.find("\"implied_speed\": ") + 17;
    const std::pair<double, double> whole =
            extentOf(range.substr(implied, range.find(']', implied) + 1 - implied));
    EXPECT_TRUE(same(slow, whole.first) && same(fast, whole.second))
            << whole.first << " to " << whole.second;
    // The bands: the most frequent value, the least of those tied.
    const std::vector<std::string> quality = listItems(page, "flp-series", "quality_type");
    const std::vector<std::string> tech = listItems(page, "flp-series", "tech_mask");
    ASSERT_EQ(width, quality.size());
    ASSERT_EQ(width, tech.size());
    for (size_t k = 0; k < width; ++k) {
        EXPECT_EQ(k == a ? "2" : k == c ? "1" : "null", quality[k]) << "column " << k;
        EXPECT_EQ(k == a ? "19" : k == c ? "17" : "null", tech[k]) << "column " << k;
    }
}

// A page without a fix to draw has a series of no columns.
TEST(FlpHtmlReport, APageWithoutPointsHasNoSeriesColumns) {
    const std::string page = renderHtml(Track());
    EXPECT_THAT(page, HasSubstr("<script type=\"application/json\" id=\"flp-series\">{\"columns\": "
                                "0,\n\"series\": {\"accuracy\": [],"));
    EXPECT_THAT(page, HasSubstr("\"range\": {\"accuracy\": null,"));
}
