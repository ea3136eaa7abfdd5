// flp-decode's run() as the command line calls it: -j N against one thread
// on random streams of records with torn ones among them, on files and on
// standard input read from where it stands.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/parse_options.h"
#include "committed_record.h"
#include "diag_native.h"
#include "library_test.h"
#include "osmet_control.h"
#include "pipeline/run.h"

namespace {

// A few records of 0 to 20 random fixes, to build streams from.
std::vector<std::vector<uint8_t>> someRecords(std::mt19937_64* rng) {
    std::vector<std::vector<uint8_t>> records;
    for (int r = 0; r < 6; ++r) {
        std::vector<FakeLocation> fixes(static_cast<size_t>((*rng)() % 21));
        int64_t time = 1766400000000 + static_cast<int64_t>((*rng)() % 100000);
        for (FakeLocation& l : fixes) {
            l.time = time += 1000;
            l.latitude = 48.0 + static_cast<double>((*rng)() % 1000) * 1e-4;
            l.longitude = 11.0 + static_cast<double>((*rng)() % 1000) * 1e-4;
            l.speed = static_cast<float>((*rng)() % 40);
            l.accuracy = 3.5f;
        }
        records.push_back(commit(fixes));
    }
    return records;
}

// A stream of |count| records drawn from |records|, with torn ones (the
// first bytes of a record only) among them, some just before a 512-record
// chunk ends.
std::string randomStream(std::mt19937_64* rng, size_t count, bool torn) {
    const std::vector<std::vector<uint8_t>> records = someRecords(rng);
    std::string stream;
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint8_t>& r = records[(*rng)() % records.size()];
        const bool tornHere = torn && ((*rng)() % 200 == 0 || i % 512 == 510);
        // Half the torn ones hold all their fixes: they decode, and only
        // the record starting inside them tells that they are torn.
        uint32_t count;
        memcpy(&count, r.data() + offsetof(FlpBatchLogRecord, count), sizeof(count));
        const size_t whole = flpBatchEntryOffset(count);
        const size_t bytes = !tornHere ? r.size()
                             : (*rng)() % 2 == 0 && whole < r.size()
                                     ? whole + (*rng)() % (r.size() - whole)
                                     : 1 + (*rng)() % (r.size() - 1);
        stream.append(reinterpret_cast<const char*>(r.data()), bytes);
    }
    return stream;
}

// A folder of this test process's own: CTest runs the cases side by side.
std::string workDir() {
    static const std::string dir = [] {
        std::string d = ::testing::TempDir() + "/flp-decode-run-" + std::to_string(getpid());
        mkdir(d.c_str(), 0755);
        return d;
    }();
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Ran {
    int status;
    std::string out, err;
    bool operator==(const Ran& o) const {
        return status == o.status && out == o.out && err == o.err;
    }
};

std::ostream& operator<<(std::ostream& os, const Ran& r) {
    return os << "exit " << r.status << ", " << r.out.size() << " bytes out, err: " << r.err;
}

// run() on |args| in a child process, as the command line runs it:
// standard input from |stdinPath| read on from byte |stdinAt|, standard
// output and error into files.
Ran runDecoder(const std::vector<std::string>& args, const std::string& stdinPath = "",
               off_t stdinAt = 0) {
    const std::string dir = workDir();
    const std::string out = dir + "/run.out", err = dir + "/run.err";
    const pid_t child = fork();
    if (child == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        if (!stdinPath.empty()) {
            const int i = open(stdinPath.c_str(), O_RDONLY);
            lseek(i, stdinAt, SEEK_SET);
            dup2(i, STDIN_FILENO);
        }
        std::vector<const char*> argv{"flp-decode"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        ParsedOptions parsed = parseOptions(static_cast<int>(argv.size()), argv.data());
        if (!parsed.error.empty()) _exit(99);
        if (parsed.options.inputs.empty()) parsed.options.inputs.push_back(Input{"-", "<stdin>"});
        fflush(stdout);
        _exit(run(parsed.options));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return Ran{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(out),
               readFile(err)};
}

std::string writeStream(const std::string& name, const std::string& bytes) {
    const std::string path = workDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct ParallelCase {
    const char* name;
    std::vector<std::string> options;
};

const ParallelCase kParallelCases[] = {
        {"table", {"--table"}},
        {"csv", {"--csv"}},
        {"json", {"--json"}},
        {"jsonl", {"--jsonl"}},
        {"lenient_table", {"--table", "--lenient"}},
        {"lenient_json", {"--json", "--lenient"}},
        {"lenient_csv_records", {"--csv", "--lenient", "--records", "2-700"}},
        {"csv_records", {"--csv", "--records", "2-3"}},
        {"jsonl_has_since", {"--jsonl", "--has", "HAS_SPEED", "--since", "1766400050000"}},
        {"lenient_jsonl_until", {"--jsonl", "--lenient", "--until", "1766400040000"}},
        {"raw_lenient_wide", {"--table", "--wide", "--raw", "--lenient"}},
        {"summary", {"--summary"}},
        {"summary_json_lenient", {"--summary", "--json", "--lenient"}},
        {"summary_has_accuracy", {"--summary", "--has", "HAS_SPEED", "--max-accuracy", "10"}},
};

void PrintTo(const ParallelCase& c, std::ostream* os) {
    *os << c.name;
}

class FlpDecodeParallel : public ::testing::TestWithParam<ParallelCase> {};

// Random streams with and without torn records: -j 4 writes, says and
// exits as -j 1 does, on a file and on standard input that was read
// partly before.
TEST_P(FlpDecodeParallel, FourJobsAreOneJob) {
    std::mt19937_64 rng(std::hash<std::string>()(GetParam().name));
    for (bool torn : {false, true}) {
        const std::string path = writeStream("stream.bin", randomStream(&rng, 1300, torn));
        SCOPED_TRACE(torn ? "with torn records" : "whole records");
        const Ran one = runDecoder(with(GetParam().options, {"-j", "1", path}));
        EXPECT_EQ(one, runDecoder(with(GetParam().options, {"-j", "4", path})));
        EXPECT_EQ(runDecoder(with(GetParam().options, {"-j", "1", path, path})),
                  runDecoder(with(GetParam().options, {"-j", "3", path, path})));
        // Standard input that an earlier reader left 7 records in.
        const off_t at = 7 * FLP_BATCH_RECORD_SIZE;
        const Ran fromStdin = runDecoder(with(GetParam().options, {"-j", "1"}), path, at);
        EXPECT_EQ(fromStdin, runDecoder(with(GetParam().options, {"-j", "4"}), path, at));
        EXPECT_NE(one.out, fromStdin.out) << "standard input is read from where it stands";
    }
}

INSTANTIATE_TEST_SUITE_P(Views, FlpDecodeParallel, ::testing::ValuesIn(kParallelCases),
                         [](const ::testing::TestParamInfo<ParallelCase>& info) {
                             return std::string(info.param.name);
                         });

// Fifty runs of four jobs on one stream write one thread's bytes each time.
TEST(FlpDecodeParallelRepeat, FiftyRunsOfFourJobsEqualOne) {
    std::mt19937_64 rng(50);
    const std::string path = writeStream("fifty.bin", randomStream(&rng, 1200, false));
    const Ran one = runDecoder({"--json", "-j", "1", path});
    ASSERT_EQ(0, one.status);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(one, runDecoder({"--json", "-j", "4", path})) << "run " << i;
    }
}

uint32_t countOf(const std::vector<uint8_t>& record) {
    uint32_t count;
    memcpy(&count, record.data() + offsetof(FlpBatchLogRecord, count), sizeof(count));
    return count;
}

// A torn record in a chunk's last place, whose fixes all lie in the bytes
// it has: lenient -j 4 finds it torn as one thread does, and loses no whole
// record after it.
TEST(FlpDecodeParallelRepeat, TornRecordBeforeAChunkBoundary) {
    std::mt19937_64 rng(7);
    std::vector<std::vector<uint8_t>> records = someRecords(&rng);
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return countOf(a) < countOf(b); });
    const size_t tornBytes = (flpBatchEntryOffset(countOf(records[0])) + FLP_BATCH_RECORD_SIZE) / 2;
    std::string stream, whole;
    for (size_t i = 0; i < 1100; ++i) {
        const std::vector<uint8_t>& r = i == 511 ? records[0] : records[i % records.size()];
        stream.append(reinterpret_cast<const char*>(r.data()), i == 511 ? tornBytes : r.size());
        if (i != 511) whole.append(reinterpret_cast<const char*>(r.data()), r.size());
    }
    const std::string path = writeStream("torn.bin", stream);
    const Ran one = runDecoder({"--csv", "--lenient", "-j", "1", path});
    const Ran four = runDecoder({"--csv", "--lenient", "-j", "4", path});
    EXPECT_EQ(one, four);
    EXPECT_THAT(four.err, ::testing::HasSubstr("record 511 at byte 909580: torn: a whole record "
                                               "starts inside it, at byte " +
                                               std::to_string(909580 + tornBytes)));
    const Ran wholeOnly = runDecoder({"--csv", "-j", "1", writeStream("whole.bin", whole)});
    const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    EXPECT_EQ(lines(wholeOnly.out), lines(four.out)) << "every whole record, the torn one left out";
}

}  // namespace
