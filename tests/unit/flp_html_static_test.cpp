// flp-decode's HTML report as it reads without its script: the summary's
// rows, the lists' items as the script once made them (their text, their
// fix's input, record and index, off-map exactly where the fix is not
// drawn), markup in names and messages escaped, and the noscript notice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>

#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "export_fixes.h"
#include "exports/exports.h"
#include "exports/html/html_parts.h"
#include "model/track.h"
#include "string_forms.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using export_fixes::fixAt;
using export_fixes::kT0;
using export_fixes::trackOf;

const char kOffMap[] =
        " class=\"off-map\" title=\"this fix is not drawn: it has no position, or the map is "
        "thinned there\"";
const char kWholeRecord[] =
        " class=\"whole-record\" title=\"about the whole record: no single fix is marked\"";

// |n| fixes 1 s apart going north, 20 a record.
std::vector<FlpBatchLogEntry> north(size_t n, double step = 1e-5) {
    std::vector<FlpBatchLogEntry> fixes;
    for (size_t i = 0; i < n; ++i) {
        fixes.push_back(fixAt(kT0 + 1000 * static_cast<int64_t>(i), 48 + step * i, 11));
    }
    return fixes;
}

std::string page(const Track& track, const ReportFindings& findings) {
    ExportOptions options;
    options.findings = &findings;
    return renderHtml(track, options);
}

// The part of |page| from |open| to the next |close|, both included.
std::string part(const std::string& page, const std::string& open, const std::string& close) {
    const size_t from = page.find(open);
    if (from == std::string::npos) return "";
    return page.substr(from, page.find(close, from) + close.size() - from);
}

// The fixes the page draws, as input, record and index (the rows of
// flp-fixes begin with them).
std::set<std::tuple<int, int, int>> drawnKeys(const std::string& page) {
    std::set<std::tuple<int, int, int>> keys;
    const std::string fixes = part(page, "id=\"flp-fixes\">", "</script>");
    const std::regex row("\\[([0-9]+),([0-9]+),([0-9]+),");
    for (auto it = std::sregex_iterator(fixes.begin(), fixes.end(), row);
         it != std::sregex_iterator(); ++it) {
        keys.insert({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
    }
    return keys;
}

TEST(FlpHtmlStatic, TheListsItemsAreThoseTheScriptMade) {
    ReportFindings f;
    f.summaryJson = "{}";
    f.inputNames = {"one.bin", "<two>&\".bin"};
    f.anomalies = {{0, "jump", 0, 3, kT0 + 3000}, {1, "backwards_in_batch", 9, 2, kT0 + 9000}};
    f.anomaliesTotal = 5;
    f.logged = true;
    f.logFindings = {{"no_log", "no line <here>", 0, 1, -1, -1},
                     {"only_in_log", "5 fixes only in the log", -1, -1, -1, 3},
                     {"differs", "latitude 1 & 2", 0, 1, 4, 12}};
    f.logTotal = "12 batches in 165 log lines";
    f.logFindingsTotal = 7;
    const std::string html = page(trackOf(north(40)), f);
    EXPECT_THAT(html, HasSubstr("<li data-input=\"0\" data-record=\"0\" data-index=\"3\" "
                                "tabindex=\"0\">one.bin: jump at 2025-12-22T10:40:03.000Z (record "
                                "0, fix 3)</li>\n"));
    EXPECT_THAT(html, HasSubstr(std::string("<li data-input=\"1\" data-record=\"9\" "
                                            "data-index=\"2\" tabindex=\"0\"") +
                                kOffMap +
                                ">&lt;two&gt;&amp;&quot;.bin: backwards in batch at "
                                "2025-12-22T10:40:09.000Z (record 9, fix 2)</li>\n"));
    EXPECT_THAT(html, HasSubstr("<li class=\"more\">3 more anomalies</li>\n"));
    EXPECT_THAT(html, HasSubstr(std::string("<li data-input=\"0\" data-record=\"1\" "
                                            "tabindex=\"0\"") +
                                kWholeRecord +
                                ">one.bin: no log: no line &lt;here&gt; (record 1)</li>\n"));
    EXPECT_THAT(html, HasSubstr("<li>only in log: 5 fixes only in the log (log line 3)</li>\n"));
    EXPECT_THAT(html, HasSubstr("<li data-input=\"0\" data-record=\"1\" data-index=\"4\" "
                                "tabindex=\"0\">one.bin: differs: latitude 1 &amp; 2 (record 1, "
                                "fix 4) (log line 12)</li>\n"));
    EXPECT_THAT(html, HasSubstr("<li class=\"more\">4 more findings</li>\n<li>12 batches in 165 "
                                "log lines</li>\n</ol>"));
    EXPECT_THAT(html, HasSubstr("<section id=\"log-section\"><h2>"));
    EXPECT_THAT(html, Not(HasSubstr("<li class=\"none\">")));
}

// One input: no names before the items; no log: its section hidden and
// empty; nothing to list: "none".
TEST(FlpHtmlStatic, NothingListedIsSaidOnce) {
    ReportFindings f;
    f.summaryJson = "{}";
    f.inputNames = {"one.bin"};
    const std::string html = page(trackOf(north(40)), f);
    EXPECT_THAT(html,
                HasSubstr("<ol id=\"findings\" class=\"finds\">\n<li class=\"none\">none</li>\n"
                          "</ol>"));
    EXPECT_THAT(html, HasSubstr("<section id=\"log-section\" hidden><h2>Log findings</h2><ol "
                                "id=\"log-findings\" class=\"finds\">\n</ol></section>"));
}

// The gaps as the script wrote them: their seconds as its String() of the
// number flp-gaps holds.
TEST(FlpHtmlStatic, AGapSaysItsSecondsAsTheScriptDid) {
    std::vector<FlpBatchLogEntry> fixes = north(30);
    for (size_t i = 20; i < fixes.size(); ++i) fixes[i].timestamp += 64801000 + 500;
    ReportFindings f;
    f.summaryJson = "{}";
    f.inputNames = {"one.bin"};
    ExportOptions options;
    options.findings = &f;
    options.gapMillis = 60000;
    const std::string html = renderHtml(trackOf(fixes), options);
    EXPECT_THAT(html, HasSubstr("<li data-input=\"0\" data-record=\"1\" data-index=\"0\" "
                                "tabindex=\"0\">gap of 64802.5 s, 2025-12-22T10:40:19.000Z to "
                                "2025-12-23T04:40:21.500Z (record 1, fix 0)</li>\n"));
}

// A long track is thinned: an item is set apart as off the map exactly
// where its fix is not among the fixes drawn.
TEST(FlpHtmlStatic, OffTheMapExactlyWhereTheFixIsNotDrawn) {
    const size_t n = 60000;
    ReportFindings f;
    f.summaryJson = "{}";
    f.inputNames = {"one.bin"};
    for (size_t k = 7; k < n; k += 997) {
        f.anomalies.push_back({0, "jump", k / 20, static_cast<uint32_t>(k % 20), 0});
    }
    f.anomaliesTotal = f.anomalies.size();
    const std::string html = page(trackOf(north(n, 1e-6)), f);
    const std::set<std::tuple<int, int, int>> drawn = drawnKeys(html);
    const std::string list = part(html, "<ol id=\"findings\"", "</ol>");
    const std::regex item(
            "<li data-input=\"([0-9]+)\" data-record=\"([0-9]+)\" "
            "data-index=\"([0-9]+)\" tabindex=\"0\"( class=\"off-map\")?");
    size_t items = 0, off = 0;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), item);
         it != std::sregex_iterator(); ++it, ++items) {
        const std::tuple<int, int, int> key{std::stoi((*it)[1]), std::stoi((*it)[2]),
                                            std::stoi((*it)[3])};
        const bool setApart = (*it)[4].matched;
        off += setApart;
        EXPECT_EQ(drawn.count(key) == 0, setApart) << (*it)[0];
    }
    EXPECT_EQ(f.anomalies.size(), items);
    EXPECT_GT(off, 0u) << "the track is not thinned: the case tests nothing";
}

// The summary: a section per part, its h3, a dt/dd row per line, the
// parts the text has not in span.hms, a row under another set apart.
TEST(FlpHtmlStatic, TheSummarysRowsAreItsLines) {
    ReportFindings f;
    f.summaryJson = "{}";
    f.summaryParts = {{"a<b>.bin",
                       {{"moving", " ", "124.0 s (2 min 4 s), stopped 0.0 s", 0, {{7, 19}}},
                        {"anomalies", ": ", "1", 0, {}},
                        {"jump", ": ", "record 0 fix 3 at T", 1, {}}}}};
    const std::string html = page(trackOf(north(3)), f);
    EXPECT_THAT(html,
                HasSubstr("<div id=\"summary\">\n<section class=\"summary-part\"><h3>a&lt;b&gt;.bin"
                          "</h3>\n<dl>\n<dt>moving</dt><dd>124.0 s<span class=\"hms\"> (2 min 4 "
                          "s)</span>, stopped 0.0 s</dd>\n<dt>anomalies</dt><dd>1</dd>\n<dt "
                          "class=\"under\">jump</dt><dd class=\"under\">record 0 fix 3 at "
                          "T</dd>\n</dl></section>\n</div>"));
}

// Without the script: the tools that need it hidden (in the head), and the
// notice of what needs it, once, above the map.
TEST(FlpHtmlStatic, ANoticeSaysWhatNeedsTheScript) {
    const std::string html = renderHtml(trackOf(north(3)));
    const size_t head = html.find("<noscript>"), body = html.find("<noscript>", head + 1);
    ASSERT_NE(std::string::npos, head);
    ASSERT_NE(std::string::npos, body);
    EXPECT_EQ(std::string::npos, html.find("<noscript>", body + 1));
    EXPECT_LT(head, html.find("</head>"));
    EXPECT_THAT(part(html, "<noscript>", "</noscript>"),
                HasSubstr("#map-tools, #panel-tools, #selection { display: none; }"));
    EXPECT_LT(body, html.find("<svg id=\"picture\""));
    EXPECT_THAT(html.substr(body, html.find("</noscript>", body) - body),
                HasSubstr("need JavaScript"));
}

struct NumberCase {
    const char* name;
    double value;
    const char* script;  // String(value) in a browser
};

class FlpHtmlScriptNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FlpHtmlScriptNumber, AsTheScriptsStringOfIt) {
    EXPECT_EQ(GetParam().script, html::scriptNumber(GetParam().value));
}

const NumberCase kNumbers[] = {
        {"Whole", 64801.0, "64801"},
        {"Half", 0.5, "0.5"},
        {"Negative", -2.5, "-2.5"},
        {"Zero", 0.0, "0"},
        {"Millis", 0.001, "0.001"},
        {"SmallestWithoutExponent", 0.000001, "0.000001"},
        {"SmallWithExponent", 1e-7, "1e-7"},
        {"LargestWithoutExponent", 123456789012345680000.0, "123456789012345680000"},
        {"LargeWithExponent", 1e21, "1e+21"},
        {"DigitsAndExponent", 1.5e300, "1.5e+300"},
        {"ShortestDigits", 0.1 + 0.2, "0.30000000000000004"},
        {"NotANumber", NAN, "NaN"},
        {"Infinite", -INFINITY, "-Infinity"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FlpHtmlScriptNumber, ::testing::ValuesIn(kNumbers),
                         [](const ::testing::TestParamInfo<NumberCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
