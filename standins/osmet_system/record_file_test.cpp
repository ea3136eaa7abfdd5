// The stand-in service's record file through the door policy, in
// GoogleTest, one CTest test each (osmet_record_file_Suite.Case): records
// submitted with OSMET_RECORD_FILE set, and the file's bytes before and
// after. Each case runs in a fresh folder of its own under the build's
// record-file-cases (CaseFolderTest), ended by an alarm if it hangs. The
// service's counts go on for the whole process: a case reads them from
// where they were when it began (RecordFileTest), so the cases hold run
// one a process, as CTest runs them, or all in one.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "case_folder.h"
#include "file_bytes.h"
#include "osmet_control.h"
#include "platform/osmet_system.h"

namespace {

constexpr uint32_t kCode = 0x1D4C;
constexpr uint32_t kLength = 1780;

// Submits one record of |length| with log code |code| to |path|; true when
// it was delivered.
bool submit(const char* path, uint32_t code = kCode, uint32_t length = kLength) {
    setenv("OSMET_RECORD_FILE", path, 1);
    const size_t delivered = OsmetControl_DeliveredRecords();
    void* buffer = Osmet_Reserve(code, length);
    if (buffer == nullptr) return false;
    Osmet_Submit(buffer);
    return OsmetControl_DeliveredRecords() == delivered + 1;
}

// The record file of |n| records submitted through the stand-in.
std::string recordsOf(const char* path, int n) {
    for (int i = 0; i < n; ++i) submit(path);
    return readFile(path);
}

std::string lastError() {
    return OsmetControl_LastDeliveryError();
}

// A record whose bytes after the header say who submitted it: process,
// thread and sequence number, then a pattern of all three.
void stamp(uint8_t* record, uint32_t process, uint32_t thread, uint32_t seq) {
    const uint32_t who[3] = {process, thread, seq};
    memcpy(record + OSMET_HEADER_SIZE, who, sizeof(who));
    for (uint32_t k = OSMET_HEADER_SIZE + sizeof(who); k < kLength; ++k) {
        record[k] = static_cast<uint8_t>(process * 131 + thread * 31 + seq * 7 + k);
    }
}

// Who submitted the record at |at|, or false when it is not whole and stamped.
bool stampOf(const std::string& file, size_t at, std::tuple<uint32_t, uint32_t, uint32_t>* who) {
    const uint8_t* r = reinterpret_cast<const uint8_t*>(file.data()) + at;
    if (r[0] != 0xF4 || r[1] != 0x06 || r[2] != 0x4C || r[3] != 0x1D) return false;
    uint32_t w[3];
    memcpy(w, r + OSMET_HEADER_SIZE, sizeof(w));
    for (uint32_t k = OSMET_HEADER_SIZE + sizeof(w); k < kLength; ++k) {
        if (r[k] != static_cast<uint8_t>(w[0] * 131 + w[1] * 31 + w[2] * 7 + k)) return false;
    }
    *who = std::make_tuple(w[0], w[1], w[2]);
    return true;
}

// Submits |count| stamped records from |threads| threads of this process.
void submitStamped(uint32_t process, int threads, int count) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([=] {
            for (int i = 0; i < count; ++i) {
                uint8_t* b = static_cast<uint8_t*>(Osmet_Reserve(kCode, kLength));
                if (b == nullptr) continue;
                stamp(b, process, static_cast<uint32_t>(t), static_cast<uint32_t>(i));
                Osmet_Submit(b);
            }
        });
    }
    for (std::thread& w : workers) w.join();
}

// This process's descriptors open on |path|'s file.
std::vector<int> descriptorsOn(const char* path) {
    std::vector<int> fds;
    struct stat want;
    if (stat(path, &want) != 0) return fds;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino)
            fds.push_back(fd);
    }
    return fds;
}

// Standard error goes to |path| until the returned descriptor (the old
// one) is put back with restoreStderr().
int stderrTo(const char* path) {
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    close(fd);
    return saved;
}

void restoreStderr(int saved) {
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

// A started service, and its counts from here on.
class RecordFileTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Osmet_Init(nullptr));
        delivered0_ = OsmetControl_DeliveredRecords();
        failed0_ = OsmetControl_FailedDeliveries();
        reserves0_ = OsmetControl_ReserveCalls();
    }

    // Records delivered, deliveries failed and buffers asked for since the case began.
    size_t delivered() const { return OsmetControl_DeliveredRecords() - delivered0_; }
    size_t failed() const { return OsmetControl_FailedDeliveries() - failed0_; }
    int reserves() const { return OsmetControl_ReserveCalls() - reserves0_; }

private:
    size_t delivered0_ = 0;
    size_t failed0_ = 0;
    int reserves0_ = 0;
};

TEST_F(RecordFileTest, AppendsWholeRecords) {
    ASSERT_TRUE(submit("r.bin"));
    ASSERT_TRUE(submit("r.bin"));
    const std::string bytes = readFile("r.bin");
    ASSERT_EQ(bytes.size(), 2 * kLength);
    ASSERT_EQ(bytes[0] & 0xFF, 0xF4);
    ASSERT_EQ(bytes[1], 0x06);
    ASSERT_EQ(bytes[2], 0x4C);
    ASSERT_EQ(bytes[3], 0x1D);
}

TEST_F(RecordFileTest, KeepsTheMode) {
    umask(022);
    ASSERT_TRUE(submit("new.bin"));
    struct stat st;
    ASSERT_EQ(stat("new.bin", &st), 0);
    ASSERT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(chmod("new.bin", 0640), 0);
    ASSERT_TRUE(submit("new.bin"));
    ASSERT_EQ(stat("new.bin", &st), 0);
    ASSERT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(st.st_size, off_t{2 * kLength});
    // a file that may be written and not read: its size is still checked
    ASSERT_EQ(chmod("new.bin", 0200), 0);
    if (geteuid() != 0) {
        ASSERT_TRUE(submit("new.bin"));
        ASSERT_EQ(stat("new.bin", &st), 0);
        ASSERT_EQ(st.st_mode & 07777, 0200u);
        ASSERT_EQ(st.st_size, off_t{3 * kLength});
    }
}

// A file that does not hold records of this kind is left as it was.
TEST_F(RecordFileTest, RefusesAnotherKind) {
    writeFile("notes.txt", "notes about the drive\n");
    ASSERT_FALSE(submit("notes.txt"));
    ASSERT_EQ(readFile("notes.txt"), "notes about the drive\n");
    ASSERT_EQ(failed(), 1u);
    ASSERT_EQ(lastError(),
              "notes.txt: cannot append: "
              "it does not hold records (its first bytes are not a record header)");
    // records of another length or log code
    const std::string two = recordsOf("r.bin", 2);
    ASSERT_FALSE(submit("r.bin", kCode, 100));
    ASSERT_FALSE(submit("r.bin", 0x1234, kLength));
    ASSERT_TRUE(readFile("r.bin") == two);
}

TEST_F(RecordFileTest, RefusesATornTail) {
    const std::string two = recordsOf("r.bin", 2);
    writeFile("torn.bin", two.substr(0, 2000));
    ASSERT_FALSE(submit("torn.bin"));
    ASSERT_TRUE(readFile("torn.bin") == two.substr(0, 2000));
    ASSERT_EQ(lastError(),
              "torn.bin: cannot append: it ends in a torn record: "
              "the 220 bytes from byte 1780 are not a whole record; "
              "to keep the 1 whole records before it: truncate -s 1780 'torn.bin'");
}

// Never waits on a FIFO, with or without a reader, and writes nothing to it.
TEST_F(RecordFileTest, RefusesAFifo) {
    ASSERT_EQ(mkfifo("r.fifo", 0644), 0);
    ASSERT_FALSE(submit("r.fifo"));
    ASSERT_EQ(lastError(), "r.fifo: cannot append: not a regular file");
    const int reader = open("r.fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_FALSE(submit("r.fifo"));
    char byte;
    ASSERT_LE(read(reader, &byte, 1), 0);
    close(reader);
    ASSERT_FALSE(submit("/dev/null"));
    ASSERT_FALSE(submit("."));
    ASSERT_EQ(lastError(), ".: cannot append: a directory");
}

// The process's own standard output or error is not a record file.
TEST_F(RecordFileTest, RefusesItsOwnStreams) {
    const std::string one = recordsOf("r.bin", 1);
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open("r.bin", O_WRONLY | O_APPEND);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    const bool delivered = submit("r.bin");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    ASSERT_FALSE(delivered);
    ASSERT_EQ(lastError(), "r.bin: cannot append: that is standard output");
    ASSERT_TRUE(readFile("r.bin") == one);
}

TEST_F(RecordFileTest, Symlinks) {
    const std::string one = recordsOf("r.bin", 1);
    ASSERT_EQ(symlink("r.bin", "link.bin"), 0);
    ASSERT_TRUE(submit("link.bin"));
    struct stat st;
    ASSERT_EQ(lstat("link.bin", &st), 0);
    ASSERT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(readFile("r.bin").size(), 2 * kLength);
    ASSERT_EQ(symlink("nowhere.bin", "dangling.bin"), 0);
    ASSERT_FALSE(submit("dangling.bin"));
    ASSERT_NE(access("nowhere.bin", F_OK), 0);
    ASSERT_EQ(lastError(), "dangling.bin: cannot append: a symlink to a file that does not exist");
}

// The record file's descriptor does not reach a program the process runs.
TEST_F(RecordFileTest, NoDescriptorAcrossExec) {
    ASSERT_TRUE(submit("r.bin"));
    ASSERT_EQ(descriptorsOn("r.bin").size(), 1u);
    FILE* shell = popen("for f in /proc/$$/fd/*; do readlink \"$f\"; done 2>/dev/null; true", "r");
    ASSERT_NE(shell, nullptr);
    std::string links;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), shell)) > 0) links.append(buf, n);
    ASSERT_EQ(pclose(shell), 0);
    ASSERT_NE(links.find("/dev/"), std::string::npos) << links;  // the listing itself worked
    ASSERT_EQ(links.find("r.bin"), std::string::npos) << links;
}

// --- many writers at once: not under the emulator, whose qemu-user here
// starts no thread (a plain std::thread hangs in it); CMake leaves this
// suite out of a cross build's tests ---

using RecordFileManyTest = RecordFileTest;

// Processes, each of several threads, append to one file at once: every
// record is whole, and every record submitted is there once. The parent
// has the file open before it forks: each child opens its own and lets the
// parent's go (a shared descriptor would share the flock, which then kept
// no process out).
TEST_F(RecordFileManyTest, ProcessesWriteWholeRecords) {
    constexpr int kProcesses = 4, kThreads = 4, kEach = 250;
    setenv("OSMET_RECORD_FILE", "r.bin", 1);
    submitStamped(kProcesses, 1, 1);
    const std::vector<int> parents = descriptorsOn("r.bin");
    ASSERT_EQ(parents.size(), 1u);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            submitStamped(static_cast<uint32_t>(p), kThreads, kEach);
            const std::vector<int> fds = descriptorsOn("r.bin");
            const bool own = fds.size() == 1 && fds[0] != parents[0];
            // the counts go on from the parent's one record
            const bool counted = failed() == 0 && delivered() == size_t{kThreads} * kEach + 1;
            if (!own) fprintf(stderr, "child %d: the parent's descriptor kept\n", p);
            if (!counted)
                fprintf(stderr, "child %d: %zu delivered, %zu failed\n", p, delivered(), failed());
            _exit(own && counted ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    const std::string file = readFile("r.bin");
    const size_t records = size_t{kProcesses} * kThreads * kEach + 1;
    ASSERT_EQ(file.size(), records * kLength);
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    for (size_t at = 0; at < file.size(); at += kLength) {
        std::tuple<uint32_t, uint32_t, uint32_t> who;
        ASSERT_TRUE(stampOf(file, at, &who)) << "the record at byte " << at;
        ASSERT_TRUE(seen.insert(who).second) << "the record at byte " << at << " twice";
    }
    ASSERT_EQ(seen.size(), records);
}

// A write the system takes only part of (here the file-size limit, from
// many threads at once) is cut back to the last whole record: the file
// holds whole records only, as many as were counted delivered, and each
// record lost is said once, with no word of a cut-back that failed. The
// limit and SIGXFSZ are as they were after it.
TEST_F(RecordFileManyTest, CutsBackATornBatch) {
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    setenv("OSMET_RECORD_FILE", "r.bin", 1);
    const int saved = stderrTo("err.txt");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // the soft limit alone, which the write meets; the hard one stays, so
    // that the old limit can be put back
    struct rlimit limit = {kLength * 300 + 1000, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    submitStamped(0, 8, 60);
    restoreStderr(saved);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, oldSignal);
    const std::string err = readFile("err.txt");
    ASSERT_EQ(err.find("cannot cut back"), std::string::npos) << err;
    size_t lines = 0;
    for (size_t at = 0;
         (at = err.find(
                  "osmet stand-in: record not delivered: r.bin: cannot append: File too large\n",
                  at)) != std::string::npos;
         ++at) {
        ++lines;
    }
    ASSERT_EQ(lines, 8u * 60 - 300);
    const std::string file = readFile("r.bin");
    ASSERT_EQ(file.size(), 300 * kLength);
    ASSERT_EQ(delivered(), 300u);
    ASSERT_EQ(failed(), 8u * 60 - 300);
    ASSERT_EQ(lastError(), "r.bin: cannot append: File too large");
    for (size_t at = 0; at < file.size(); at += kLength) {
        std::tuple<uint32_t, uint32_t, uint32_t> who;
        ASSERT_TRUE(stampOf(file, at, &who)) << "the record at byte " << at;
    }
}

// More records queued at once than one writev takes (IOV_MAX, 1024): while
// another process holds the file's lock, 1100 threads queue one record
// each; once it lets go, every record is written whole.
TEST_F(RecordFileManyTest, BatchesPastIovMax) {
    constexpr int kThreads = 1100;
    setenv("OSMET_RECORD_FILE", "r.bin", 1);
    ASSERT_TRUE(submit("r.bin"));
    const int other = open("r.bin", O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t] {
            uint8_t* b = static_cast<uint8_t*>(Osmet_Reserve(kCode, kLength));
            if (b == nullptr) return;
            stamp(b, 1, static_cast<uint32_t>(t), 0);
            Osmet_Submit(b);
        });
    }
    // until every thread has reserved its buffer and is inside Osmet_Submit,
    for (int i = 0; i < 3000 && (reserves() < kThreads + 1 || OsmetControl_Outstanding() > 0);
         ++i) {
        usleep(10000);
    }
    usleep(300000);  // and has queued its record
    flock(other, LOCK_UN);
    close(other);
    for (std::thread& w : workers) w.join();
    ASSERT_EQ(failed(), 0u);
    const std::string file = readFile("r.bin");
    ASSERT_EQ(file.size(), (kThreads + 1) * size_t{kLength});
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    for (size_t at = kLength; at < file.size(); at += kLength) {
        std::tuple<uint32_t, uint32_t, uint32_t> who;
        ASSERT_TRUE(stampOf(file, at, &who)) << "the record at byte " << at;
        ASSERT_TRUE(seen.insert(who).second) << "the record at byte " << at << " twice";
    }
}

// Records of two shapes queued together behind another process's lock:
// those of the file's shape are written, the others refused, and the file
// holds whole records of its shape only.
TEST_F(RecordFileManyTest, RefusesAnotherShapeAmongMany) {
    constexpr int kEach = 40;
    setenv("OSMET_RECORD_FILE", "r.bin", 1);
    ASSERT_TRUE(submit("r.bin"));
    const int other = open("r.bin", O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < 2 * kEach; ++t) {
        workers.emplace_back([t] {
            const bool good = t % 2 == 0;
            uint8_t* b = static_cast<uint8_t*>(Osmet_Reserve(kCode, good ? kLength : 100));
            if (b == nullptr) return;
            if (good) stamp(b, 2, static_cast<uint32_t>(t), 0);
            Osmet_Submit(b);
        });
    }
    for (int i = 0; i < 3000 && (reserves() < 2 * kEach + 1 || OsmetControl_Outstanding() > 0);
         ++i) {
        usleep(10000);
    }
    usleep(300000);
    flock(other, LOCK_UN);
    close(other);
    for (std::thread& w : workers) w.join();
    ASSERT_EQ(delivered(), size_t{kEach} + 1);
    ASSERT_EQ(failed(), size_t{kEach});
    const std::string file = readFile("r.bin");
    ASSERT_EQ(file.size(), (kEach + 1) * size_t{kLength});
    for (size_t at = kLength; at < file.size(); at += kLength) {
        std::tuple<uint32_t, uint32_t, uint32_t> who;
        ASSERT_TRUE(stampOf(file, at, &who)) << "the record at byte " << at;
    }
}

// --- the file changed underneath: the next record goes to the file at the
// name then (a rotation), judged as any file is ---

struct Rotation {
    const char* name;
    const char* command;   // run after two records went to r.bin
    bool delivered;        // the third record is appended
    size_t recordsAtName;  // whole records at r.bin after it
    const char* error;     // the refusal when not delivered
};

const Rotation kRotations[] = {
        {"renamed", "mv r.bin r.bin.1", true, 1, ""},
        {"deleted", "rm r.bin", true, 1, ""},
        {"replaced_by_records", "head -c 1780 r.bin > new && mv new r.bin", true, 2, ""},
        {"truncated_in_place", ": > r.bin", true, 1, ""},
        {"replaced_by_text", "echo notes > new && mv new r.bin", false, 0,
         "r.bin: cannot append: "
         "it does not hold records (its first bytes are not a record header)"},
        {"replaced_by_torn", "head -c 2000 r.bin > new && mv new r.bin", false, 1,
         "r.bin: cannot append: it ends in a torn record: "
         "the 220 bytes from byte 1780 are not a whole record; "
         "to keep the 1 whole records before it: truncate -s 1780 'r.bin'"},
        {"replaced_by_fifo", "rm r.bin && mkfifo r.bin", false, 0,
         "r.bin: cannot append: not a regular file"},
        {"replaced_by_dangling_link", "rm r.bin && ln -s nowhere.bin r.bin", false, 0,
         "r.bin: cannot append: a symlink to a file that does not exist"},
};

void PrintTo(const Rotation& r, std::ostream* os) {
    *os << r.name;
}

class RecordFileRotationTest : public RecordFileTest,
                               public ::testing::WithParamInterface<Rotation> {};

TEST_P(RecordFileRotationTest, IsFollowed) {
    const Rotation& r = GetParam();
    const std::string two = recordsOf("r.bin", 2);
    ASSERT_EQ(two.size(), 2 * kLength);
    // r.bin.1 and any file the old one became keep their bytes
    ASSERT_EQ(system((std::string(r.command) + " && cp r.bin.1 old 2>/dev/null; true").c_str()), 0);
    const std::string renamed = readFile("r.bin.1");
    struct stat st;
    const bool fifo = lstat("r.bin", &st) == 0 && S_ISFIFO(st.st_mode);
    const std::string before = fifo ? "" : readFile("r.bin");
    ASSERT_EQ(submit("r.bin"), r.delivered);
    if (!fifo) {
        const std::string after = readFile("r.bin");
        const size_t whole = after == "<missing>" ? 0 : after.size() / kLength;
        ASSERT_EQ(whole, r.recordsAtName);
        if (!r.delivered) {
            ASSERT_TRUE(after == before);
        }
    }
    if (!r.delivered) {
        ASSERT_EQ(lastError(), r.error);
    }
    ASSERT_TRUE(readFile("r.bin.1") == renamed);
}

INSTANTIATE_TEST_SUITE_P(Rotations, RecordFileRotationTest, ::testing::ValuesIn(kRotations),
                         [](const ::testing::TestParamInfo<Rotation>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
