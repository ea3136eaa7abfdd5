// flp-decode's option table: every row well formed, the usage made from
// it, and the command line read through it into Options or a usage error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/parse_options.h"
#include "cli/usage.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

ParsedOptions parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"flp-decode"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return parseOptions(static_cast<int>(argv.size()), argv.data());
}

// The words of |line|, split at each space.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    for (size_t at = 0;;) {
        const size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end - at));
        if (end == std::string::npos) return words;
        at = end + 1;
    }
}

// Each name is one option's; an option with a value says what it is in the
// usage, a switch says none; an export names a kind of the registry.
TEST(FlpOptionTable, RowsAreWellFormed) {
    std::set<std::string> names;
    for (const OptionRow& row : optionRows()) {
        ASSERT_NE(nullptr, row.names[0]);
        for (const char* name : row.names) {
            if (name == nullptr) continue;
            SCOPED_TRACE(name);
            EXPECT_THAT(name, StartsWith("-"));
            EXPECT_TRUE(names.insert(name).second) << "named by two rows";
            EXPECT_EQ(&row, findOption(name));
        }
        EXPECT_EQ(row.takes == Takes::Nothing, row.metavar == nullptr) << row.names[0];
        EXPECT_NE(nullptr, row.set) << row.names[0];
        if (row.takes == Takes::File && std::string(row.names[0]) != "--log") {
            EXPECT_NE(nullptr, exportKind(row.names[0])) << row.names[0];
        }
    }
    EXPECT_EQ(nullptr, findOption("--bogus"));
    EXPECT_EQ(nullptr, findOption("--"));
}

// Each export of the registry is asked for by an option of its own that
// takes the file it goes to.
TEST(FlpOptionTable, EveryExportHasItsOption) {
    size_t kinds = 0;
    for (const ExportKind& kind : exportKinds()) {
        ++kinds;
        const OptionRow* row = findOption(kind.option);
        ASSERT_NE(nullptr, row) << kind.option;
        EXPECT_EQ(Takes::File, row->takes) << kind.option;
        EXPECT_EQ(&kind, exportKind(kind.option));
    }
    EXPECT_EQ(5u, kinds);
}

// Every option shown is in the synopsis and in the help, by each name.
TEST(FlpOptionTable, UsageShowsEveryOption) {
    const std::string& usage = usageText();
    const std::string synopsis = usage.substr(0, usage.find("\n\n"));
    const std::string help = usage.substr(usage.find("\n\n  --"));
    for (const OptionRow& row : optionRows()) {
        if (row.line == 0) continue;
        SCOPED_TRACE(row.names[0]);
        EXPECT_THAT(synopsis, HasSubstr(row.names[0]));
        for (const char* name : row.names) {
            if (name == nullptr) continue;
            EXPECT_THAT(help, HasSubstr(std::string(name) + " "));
        }
    }
    EXPECT_THAT(usage,
                StartsWith("usage: flp-decode [--table [--wide] | --json | --jsonl | --csv]\n"
                           "                  [--svg FILE] [--gpx FILE] [--kml FILE]"));
    EXPECT_THAT(usage, HasSubstr("[--summary | --log FILE]"));
    EXPECT_THAT(usage, HasSubstr("[--lenient] [--raw] [--force] [FILE...]\n\n"));
    EXPECT_THAT(usage, HasSubstr("\n  --gpx FILE, --kml FILE, --geojson FILE\n"
                                 "              the track of fixes"));
    EXPECT_THAT(usage, HasSubstr("\n  --since TIME, --until TIME  fixes from, up to TIME"));
    EXPECT_THAT(usage, HasSubstr("\n  -j N, --jobs N  decode and format"));
    EXPECT_THAT(usage, HasSubstr("\n  --table     a table per record"));
    EXPECT_THAT(usage, Not(HasSubstr("--help")));
}

struct UsageErrorCase {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};

void PrintTo(const UsageErrorCase& c, std::ostream* os) {
    *os << c.name;
}

const UsageErrorCase kUsageErrors[] = {
        {"two_formats", {"--table", "--json"}, "--table and --json: choose one output format"},
        {"format_again_then_another",
         {"--csv", "--csv", "--jsonl"},
         "--csv and --jsonl: choose one output format"},
        {"wide_not_table", {"--json", "--wide"}, "--wide goes with the table"},
        {"summary_and_log", {"--summary", "--log", "l"}, "--summary and --log: choose one"},
        {"summary_csv", {"--summary", "--csv"}, "--summary is text, or JSON with --json"},
        {"log_table", {"--log", "l", "--table"}, "--log is text, or JSON with --json"},
        {"since_after_until",
         {"--since", "10", "--until", "5"},
         "--since is after --until: no time lies between them"},
        {"export_stdout_view",
         {"--svg", "-", "--json"},
         "--svg -: standard output carries the --json report; name a file for the export"},
        {"export_stdout_default_view",
         {"--gpx", "-", "--svg", "-", "--table"},
         "--gpx -: standard output carries the --table report; name a file for the export"},
        {"export_stdout_summary",
         {"--kml", "-", "--summary"},
         "--kml -: standard output carries the --summary report; name a file for the export"},
        {"export_stdout_log",
         {"--geojson", "-", "--log", "l"},
         "--geojson -: standard output carries the --log report; name a file for the export"},
        {"export_no_file", {"--svg"}, "option --svg requires FILE"},
        {"export_option_for_file", {"--html", "-x"}, "option --html requires FILE"},
        {"log_no_file", {"--log"}, "option --log requires FILE"},
        {"log_empty_file", {"--log", ""}, "option --log requires FILE"},
        {"gap_twice", {"--gap", "1", "--gap", "2"}, "option --gap given twice: name it once"},
        {"jobs_by_both_names",
         {"-j", "2", "--jobs", "3"},
         "option --jobs given twice: name it once"},
        {"short_jobs_twice", {"-j", "2", "-j", "3"}, "option -j given twice: name it once"},
        {"jobs_zero", {"-j", "0"}, "option -j requires a number of threads, 1 to 256"},
        {"jobs_past_256", {"-j", "257"}, "option -j requires a number of threads, 1 to 256"},
        {"jobs_word", {"--jobs", "x"}, "option -j requires a number of threads, 1 to 256"},
        {"jobs_no_value", {"-j"}, "option -j requires a number of threads, 1 to 256"},
        {"since_word",
         {"--since", "x"},
         "option --since requires a time: ISO-8601 UTC (2025-12-22T10:40:00Z) or ms"},
        {"until_no_date",
         {"--until", "2025-13-01"},
         "option --until requires a time: ISO-8601 UTC (2025-12-22T10:40:00Z) or ms"},
        {"records_backwards",
         {"--records", "3-1"},
         "option --records requires A-B (record numbers, from 0)"},
        {"records_no_value",
         {"--records"},
         "option --records requires A-B (record numbers, from 0)"},
        {"has_no_flag", {"--has", "NOPE"}, "option --has requires a flag, e.g. HAS_SPEED"},
        {"schema_other", {"--schema", "sql"}, "option --schema requires duckdb or json"},
        {"gpx_version_other", {"--gpx-version", "1.2"}, "option --gpx-version requires 1.0 or 1.1"},
        {"gap_below_zero", {"--gap", "-1"}, "option --gap requires SECONDS (0 or more)"},
        {"gap_hex", {"--gap", "0x10"}, "option --gap requires SECONDS (0 or more)"},
        {"gap_infinite", {"--gap", "inf"}, "option --gap requires SECONDS (0 or more)"},
        {"gap_two_points", {"--gap", "1.2.3"}, "option --gap requires SECONDS (0 or more)"},
        {"gap_no_digits", {"--gap", "."}, "option --gap requires SECONDS (0 or more)"},
        {"gap_bare_exponent", {"--gap", "1e"}, "option --gap requires SECONDS (0 or more)"},
        {"gap_too_long", {"--gap", "1e15"}, "option --gap requires SECONDS (0 or more)"},
        {"max_accuracy_word",
         {"--max-accuracy", "x"},
         "option --max-accuracy requires METRES (0 or more)"},
        {"unknown_long", {"--bogus"}, "unknown option '--bogus'"},
        {"unknown_short", {"-x"}, "unknown option '-x'"},
        {"unknown_before_help", {"--bogus", "--help"}, "unknown option '--bogus'"},
        {"stdin_twice", {"-", "-"}, "standard input named twice"},
        // The first check that fails is said.
        {"summary_log_before_wide",
         {"--wide", "--summary", "--log", "l", "--json"},
         "--summary and --log: choose one"},
        {"wide_before_window",
         {"--wide", "--csv", "--since", "9", "--until", "1"},
         "--wide goes with the table"},
        // The words are read no further than the first error.
        {"first_error_said",
         {"--gap", "x", "--bogus"},
         "option --gap requires SECONDS (0 or more)"},
};

class FlpOptionUsageError : public ::testing::TestWithParam<UsageErrorCase> {};

TEST_P(FlpOptionUsageError, SaysWhy) {
    EXPECT_EQ(GetParam().error, parse(GetParam().args).error);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlpOptionUsageError, ::testing::ValuesIn(kUsageErrors),
                         [](const ::testing::TestParamInfo<UsageErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// What the words set, option by option.
TEST(FlpOptions, SetWhatTheySay) {
    const ParsedOptions q = parse(wordsOf(
            "--json --summary --html p.html --kml k.kml --lenient --raw --force --dedupe "
            "--since 10000 --until 20000 --records 2-5 --has SPEED --has HAS_LAT_LONG --gap 2.5 "
            "--gpx-version 1.0 --max-accuracy 7 --jobs 3 --schema json r1 -- -j"));
    ASSERT_EQ("", q.error);
    const Options& o = q.options;
    EXPECT_STREQ("--json", o.formatOption);
    EXPECT_EQ(TextFormat::Json, o.view.format);
    EXPECT_TRUE(o.summary);
    ASSERT_EQ(2u, o.exports.size());
    EXPECT_EQ(exportKind("--html"), o.exports[0].kind);
    EXPECT_EQ("p.html", o.exports[0].path);
    EXPECT_EQ(exportKind("--kml"), o.exports[1].kind);
    EXPECT_EQ("k.kml", o.exports[1].path);
    EXPECT_TRUE(o.lenient);
    EXPECT_FALSE(o.decode.checkHeader);
    EXPECT_TRUE(o.force);
    EXPECT_TRUE(o.filters.dedupe);
    EXPECT_TRUE(o.filters.since);
    EXPECT_EQ(10000, o.filters.sinceMillis);
    EXPECT_TRUE(o.filters.until);
    EXPECT_EQ(20000, o.filters.untilMillis);
    EXPECT_TRUE(o.filters.records);
    EXPECT_EQ(2u, o.filters.firstRecord);
    EXPECT_EQ(5u, o.filters.lastRecord);
    EXPECT_EQ(parseFlag("SPEED") | parseFlag("HAS_LAT_LONG"), o.filters.has);
    EXPECT_EQ(2500, o.gapMillis);
    EXPECT_TRUE(o.exportSettings.gpx10);
    EXPECT_TRUE(o.filters.maxAccuracy);
    EXPECT_EQ(7, o.filters.maxAccuracyMetres);
    EXPECT_EQ(3, o.jobs);
    EXPECT_EQ("json", o.schema);
    ASSERT_EQ(2u, o.inputs.size());
    EXPECT_EQ("r1", o.inputs[0].path);
    EXPECT_EQ("-j", o.inputs[1].path);  // after --, a file
    EXPECT_TRUE(o.view.fileColumn);
    EXPECT_FALSE(o.help);
}

// The bounds of a value are values: -j 1 and -j 256 are taken as they are.
TEST(FlpOptions, BoundsAreTaken) {
    for (const char* jobs : {"1", "256"}) {
        const ParsedOptions p = parse({"-j", jobs, "r"});
        ASSERT_EQ("", p.error) << jobs;
        EXPECT_EQ(atoi(jobs), p.options.jobs);
    }
}

TEST(FlpOptions, Defaults) {
    const ParsedOptions p = parse({});
    ASSERT_EQ("", p.error);
    const Options& o = p.options;
    EXPECT_EQ(nullptr, o.formatOption);
    EXPECT_FALSE(o.view.wide);
    EXPECT_FALSE(o.summary);
    EXPECT_EQ("", o.logPath);
    EXPECT_TRUE(o.exports.empty());
    EXPECT_TRUE(o.decode.checkHeader);
    EXPECT_EQ(-1, o.gapMillis);
    EXPECT_EQ(1, o.jobs);
    EXPECT_FALSE(o.exportSettings.gpx10);
    EXPECT_TRUE(o.inputs.empty());
    EXPECT_FALSE(o.view.fileColumn);
}

// --gap's decimal seconds are read from their digits: each the whole
// milliseconds it says, digits past the millisecond dropped (a gap above 0
// at least 1 ms).
TEST(FlpOptions, GapSecondsExactly) {
    const struct {
        const char* seconds;
        int64_t millis;
    } cases[] = {
            {"2.007", 2007},
            {"4.014", 4014},
            {"0.001", 1},
            {"0.0009", 1},
            {"0.0010000001", 1},
            {"2", 2000},
            {"2.", 2000},
            {".5", 500},
            {"0", 0},
            {"0.000", 0},
            {"000.2500", 250},
            {"1.5e3", 1500000},
            {"1.5E-3", 1},
            {"7e-3", 7},
            {"12345e-5", 123},
            {"1e+2", 100000},
            {"999999999999.999", 999999999999999},
            {"15.0001", 15000},
            {"0.0001", 1},
            {"0.1", 100},
            {"0.3", 300},
            {"1.1", 1100},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = parse({"--gap", c.seconds});
        ASSERT_EQ("", p.error) << c.seconds;
        EXPECT_EQ(c.millis, p.options.gapMillis) << c.seconds;
    }
}

// A value that looks like an option is a value; a file must not; a
// switch or a view may come again.
TEST(FlpOptions, WordsAndFiles) {
    const ParsedOptions p = parse({"--records", "-3", "--log", "-"});
    ASSERT_EQ("", p.error);
    EXPECT_EQ(0u, p.options.filters.firstRecord);
    EXPECT_EQ(3u, p.options.filters.lastRecord);
    EXPECT_EQ("-", p.options.logPath);
    const ParsedOptions q = parse({"--wide", "--table", "--wide", "--table"});
    ASSERT_EQ("", q.error);
    EXPECT_TRUE(q.options.view.wide);
    EXPECT_STREQ("--table", q.options.formatOption);
}

// --help stops the reading: no word after it, no check, is an error.
TEST(FlpOptions, HelpStopsTheReading) {
    for (const char* help : {"-h", "--help"}) {
        const ParsedOptions p = parse({"--summary", "--csv", help, "--bogus"});
        EXPECT_TRUE(p.options.help) << help;
        EXPECT_EQ("", p.error) << help;
    }
}

}  // namespace
