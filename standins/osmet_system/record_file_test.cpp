// The stand-in service's record file through the door policy, one CTest
// test each (osmet_record_file_CASE): records submitted with
// OSMET_RECORD_FILE set, and the file's bytes before and after.
// record_file_test CASE WORK_DIR runs one in a fresh folder. A case that
// would hang (a FIFO opened the wrong way) is ended by an alarm and fails.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "osmet_control.h"
#include "platform/osmet_system.h"

namespace {

#define CHECK(c)                                                            \
    do {                                                                    \
        if (!(c)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #c); \
            return false;                                                   \
        }                                                                   \
    } while (0)

#define CHECK_EQ(a, b)                                                                      \
    do {                                                                                    \
        const std::string got_ = (a), want_ = (b);                                          \
        if (got_ != want_) {                                                                \
            fprintf(stderr, "%s:%d: %s\n  is: %s\n  expected: %s\n", __FILE__, __LINE__, #a, \
                    got_.c_str(), want_.c_str());                                           \
            return false;                                                                   \
        }                                                                                   \
    } while (0)

constexpr uint32_t kCode = 0x1D4C;
constexpr uint32_t kLength = 1780;

void writeFile(const char* path, const std::string& bytes) {
    FILE* f = fopen(path, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string readFile(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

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

bool appendsWholeRecords() {
    CHECK(submit("r.bin") && submit("r.bin"));
    const std::string bytes = readFile("r.bin");
    CHECK(bytes.size() == 2 * kLength);
    CHECK((bytes[0] & 0xFF) == 0xF4 && bytes[1] == 0x06 && bytes[2] == 0x4C && bytes[3] == 0x1D);
    return true;
}

bool keepsTheMode() {
    umask(022);
    CHECK(submit("new.bin"));
    struct stat st;
    CHECK(stat("new.bin", &st) == 0 && (st.st_mode & 07777) == 0644);
    CHECK(chmod("new.bin", 0640) == 0);
    CHECK(submit("new.bin"));
    CHECK(stat("new.bin", &st) == 0 && (st.st_mode & 07777) == 0640 && st.st_size == 2 * kLength);
    // a file that may be written and not read: its size is still checked
    CHECK(chmod("new.bin", 0200) == 0);
    if (geteuid() != 0) {
        CHECK(submit("new.bin"));
        CHECK(stat("new.bin", &st) == 0 && (st.st_mode & 07777) == 0200 && st.st_size == 3 * kLength);
    }
    return true;
}

// A file that does not hold records of this kind is left as it was.
bool refusesAnotherKind() {
    writeFile("notes.txt", "notes about the drive\n");
    const size_t failed = OsmetControl_FailedDeliveries();
    CHECK(!submit("notes.txt"));
    CHECK_EQ(readFile("notes.txt"), "notes about the drive\n");
    CHECK(OsmetControl_FailedDeliveries() == failed + 1);
    CHECK_EQ(lastError(),
             "notes.txt: cannot append: it does not hold records (its first bytes are not a record header)");
    // records of another length or log code
    const std::string two = recordsOf("r.bin", 2);
    CHECK(!submit("r.bin", kCode, 100));
    CHECK(!submit("r.bin", 0x1234, kLength));
    CHECK(readFile("r.bin") == two);
    return true;
}

bool refusesATornTail() {
    const std::string two = recordsOf("r.bin", 2);
    writeFile("torn.bin", two.substr(0, 2000));
    CHECK(!submit("torn.bin"));
    CHECK(readFile("torn.bin") == two.substr(0, 2000));
    CHECK_EQ(lastError(),
             "torn.bin: cannot append: it ends in a torn record: the 220 bytes from byte 1780 are not a whole "
             "record; to keep the 1 whole records before it: truncate -s 1780 'torn.bin'");
    return true;
}

// Never waits on a FIFO, with or without a reader, and writes nothing to it.
bool refusesAFifo() {
    CHECK(mkfifo("r.fifo", 0644) == 0);
    CHECK(!submit("r.fifo"));
    CHECK_EQ(lastError(), "r.fifo: cannot append: not a regular file");
    const int reader = open("r.fifo", O_RDONLY | O_NONBLOCK);
    CHECK(reader >= 0);
    CHECK(!submit("r.fifo"));
    char byte;
    CHECK(read(reader, &byte, 1) <= 0);
    close(reader);
    CHECK(!submit("/dev/null"));
    CHECK(!submit("."));
    CHECK_EQ(lastError(), ".: cannot append: a directory");
    return true;
}

// The process's own standard output or error is not a record file.
bool refusesItsOwnStreams() {
    const std::string one = recordsOf("r.bin", 1);
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open("r.bin", O_WRONLY | O_APPEND);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    const bool delivered = submit("r.bin");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    CHECK(!delivered);
    CHECK_EQ(lastError(), "r.bin: cannot append: that is standard output");
    CHECK(readFile("r.bin") == one);
    return true;
}

bool symlinks() {
    const std::string one = recordsOf("r.bin", 1);
    CHECK(symlink("r.bin", "link.bin") == 0);
    CHECK(submit("link.bin"));
    struct stat st;
    CHECK(lstat("link.bin", &st) == 0 && S_ISLNK(st.st_mode));
    CHECK(readFile("r.bin").size() == 2 * kLength);
    CHECK(symlink("nowhere.bin", "dangling.bin") == 0);
    CHECK(!submit("dangling.bin"));
    CHECK(access("nowhere.bin", F_OK) != 0);
    CHECK_EQ(lastError(), "dangling.bin: cannot append: a symlink to a file that does not exist");
    return true;
}

// --- many writers at once ---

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
        if (fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino) fds.push_back(fd);
    }
    return fds;
}

// Processes, each of several threads, append to one file at once: every
// record is whole, and every record submitted is there once. The parent
// has the file open before it forks: each child opens its own and lets the
// parent's go (a shared descriptor would share the flock, which then kept
// no process out).
bool manyProcessesWholeRecords() {
    constexpr int kProcesses = 4, kThreads = 4, kEach = 250;
    setenv("OSMET_RECORD_FILE", "r.bin", 1);
    submitStamped(kProcesses, 1, 1);
    const std::vector<int> parents = descriptorsOn("r.bin");
    CHECK(parents.size() == 1);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            submitStamped(static_cast<uint32_t>(p), kThreads, kEach);
            const std::vector<int> fds = descriptorsOn("r.bin");
            const bool own = fds.size() == 1 && fds[0] != parents[0];
            // the counts go on from the parent's one record
            const bool counted = OsmetControl_FailedDeliveries() == 0 &&
                                 OsmetControl_DeliveredRecords() == size_t{kThreads} * kEach + 1;
            if (!own) fprintf(stderr, "child %d: the parent's descriptor kept\n", p);
            _exit(own && counted ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string file = readFile("r.bin");
    const size_t records = size_t{kProcesses} * kThreads * kEach + 1;
    CHECK(file.size() == records * kLength);
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    for (size_t at = 0; at < file.size(); at += kLength) {
        std::tuple<uint32_t, uint32_t, uint32_t> who;
        CHECK(stampOf(file, at, &who));
        CHECK(seen.insert(who).second);
    }
    CHECK(seen.size() == records);
    return true;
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

// A write the system takes only part of (here the file-size limit, from
// many threads at once) is cut back to the last whole record: the file
// holds whole records only, as many as were counted delivered, and each
// record lost is said once, with no word of a cut-back that failed.
bool cutsBackATornBatch() {
    signal(SIGXFSZ, SIG_IGN);
    setenv("OSMET_RECORD_FILE", "r.bin", 1);
    const int saved = stderrTo("err.txt");
    struct rlimit limit = {kLength * 300 + 1000, kLength * 300 + 1000};
    CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    submitStamped(0, 8, 60);
    restoreStderr(saved);
    const std::string err = readFile("err.txt");
    CHECK(err.find("cannot cut back") == std::string::npos);
    size_t lines = 0;
    for (size_t at = 0; (at = err.find("osmet stand-in: record not delivered: r.bin: cannot append: File too large\n", at)) !=
                        std::string::npos;
         ++at) {
        ++lines;
    }
    CHECK(lines == 8 * 60 - 300);
    const std::string file = readFile("r.bin");
    CHECK(file.size() == 300 * kLength);
    CHECK(OsmetControl_DeliveredRecords() == 300);
    CHECK(OsmetControl_FailedDeliveries() == 8 * 60 - 300);
    CHECK_EQ(lastError(), "r.bin: cannot append: File too large");
    for (size_t at = 0; at < file.size(); at += kLength) {
        std::tuple<uint32_t, uint32_t, uint32_t> who;
        CHECK(stampOf(file, at, &who));
    }
    return true;
}

// More records queued at once than one writev takes (IOV_MAX, 1024): while
// another process holds the file's lock, 1100 threads queue one record
// each; once it lets go, every record is written whole.
bool batchesPastIovMax() {
    constexpr int kThreads = 1100;
    setenv("OSMET_RECORD_FILE", "r.bin", 1);
    CHECK(submit("r.bin"));
    const int other = open("r.bin", O_RDONLY);
    CHECK(other >= 0 && flock(other, LOCK_EX) == 0);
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
    for (int i = 0; i < 3000 && (OsmetControl_ReserveCalls() < kThreads + 1 || OsmetControl_Outstanding() > 0); ++i) {
        usleep(10000);
    }
    usleep(300000);  // and has queued its record
    flock(other, LOCK_UN);
    close(other);
    for (std::thread& w : workers) w.join();
    CHECK(OsmetControl_FailedDeliveries() == 0);
    const std::string file = readFile("r.bin");
    CHECK(file.size() == (kThreads + 1) * size_t{kLength});
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    for (size_t at = kLength; at < file.size(); at += kLength) {
        std::tuple<uint32_t, uint32_t, uint32_t> who;
        CHECK(stampOf(file, at, &who));
        CHECK(seen.insert(who).second);
    }
    return true;
}

// Records of two shapes queued together behind another process's lock:
// those of the file's shape are written, the others refused, and the file
// holds whole records of its shape only.
bool refusesAnotherShapeAmongMany() {
    constexpr int kEach = 40;
    setenv("OSMET_RECORD_FILE", "r.bin", 1);
    CHECK(submit("r.bin"));
    const int other = open("r.bin", O_RDONLY);
    CHECK(other >= 0 && flock(other, LOCK_EX) == 0);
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
    for (int i = 0; i < 3000 && (OsmetControl_ReserveCalls() < 2 * kEach + 1 || OsmetControl_Outstanding() > 0); ++i) {
        usleep(10000);
    }
    usleep(300000);
    flock(other, LOCK_UN);
    close(other);
    for (std::thread& w : workers) w.join();
    CHECK(OsmetControl_DeliveredRecords() == kEach + 1);
    CHECK(OsmetControl_FailedDeliveries() == kEach);
    const std::string file = readFile("r.bin");
    CHECK(file.size() == (kEach + 1) * size_t{kLength});
    for (size_t at = kLength; at < file.size(); at += kLength) {
        std::tuple<uint32_t, uint32_t, uint32_t> who;
        CHECK(stampOf(file, at, &who));
    }
    return true;
}

// The record file's descriptor does not reach a program the process runs.
bool noDescriptorAcrossExec() {
    CHECK(submit("r.bin"));
    CHECK(descriptorsOn("r.bin").size() == 1);
    FILE* shell = popen("for f in /proc/$$/fd/*; do readlink \"$f\"; done 2>/dev/null; true", "r");
    CHECK(shell != nullptr);
    std::string links;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), shell)) > 0) links.append(buf, n);
    CHECK(pclose(shell) == 0);
    CHECK(links.find("/dev/") != std::string::npos);  // the listing itself worked
    CHECK(links.find("r.bin") == std::string::npos);
    return true;
}

// --- the file changed underneath: the next record goes to the file at the
// name then (a rotation), judged as any file is ---

struct Rotation {
    const char* name;
    const char* command;  // run after two records went to r.bin
    bool delivered;       // the third record is appended
    size_t recordsAtName;  // whole records at r.bin after it
    const char* error;    // the refusal when not delivered
};

const Rotation kRotations[] = {
        {"renamed", "mv r.bin r.bin.1", true, 1, ""},
        {"deleted", "rm r.bin", true, 1, ""},
        {"replaced_by_records", "head -c 1780 r.bin > new && mv new r.bin", true, 2, ""},
        {"truncated_in_place", ": > r.bin", true, 1, ""},
        {"replaced_by_text", "echo notes > new && mv new r.bin", false, 0,
         "r.bin: cannot append: it does not hold records (its first bytes are not a record header)"},
        {"replaced_by_torn", "head -c 2000 r.bin > new && mv new r.bin", false, 1,
         "r.bin: cannot append: it ends in a torn record: the 220 bytes from byte 1780 are not a whole "
         "record; to keep the 1 whole records before it: truncate -s 1780 'r.bin'"},
        {"replaced_by_fifo", "rm r.bin && mkfifo r.bin", false, 0, "r.bin: cannot append: not a regular file"},
        {"replaced_by_dangling_link", "rm r.bin && ln -s nowhere.bin r.bin", false, 0,
         "r.bin: cannot append: a symlink to a file that does not exist"},
};

bool followsARotation() {
    for (const Rotation& r : kRotations) {
        const std::string dir = std::string("rot-") + r.name;
        CHECK(mkdir(dir.c_str(), 0755) == 0 && chdir(dir.c_str()) == 0);
        const std::string two = recordsOf("r.bin", 2);
        CHECK(two.size() == 2 * kLength);
        // r.bin.1 and any file the old one became keep their bytes
        CHECK(system((std::string(r.command) + " && cp r.bin.1 old 2>/dev/null; true").c_str()) == 0);
        const std::string renamed = readFile("r.bin.1");
        struct stat st;
        const bool fifo = lstat("r.bin", &st) == 0 && S_ISFIFO(st.st_mode);
        const std::string before = fifo ? "" : readFile("r.bin");
        const bool delivered = submit("r.bin");
        if (delivered != r.delivered) fprintf(stderr, "rotation %s\n", r.name);
        CHECK(delivered == r.delivered);
        if (!fifo) {
            const std::string after = readFile("r.bin");
            const size_t whole = after == "<missing>" ? 0 : after.size() / kLength;
            if (whole != r.recordsAtName) fprintf(stderr, "rotation %s: %zu records\n", r.name, whole);
            CHECK(whole == r.recordsAtName);
            if (!r.delivered) CHECK(after == before);
        }
        if (!r.delivered) CHECK_EQ(lastError(), r.error);
        CHECK(readFile("r.bin.1") == renamed);
        CHECK(chdir("..") == 0);
    }
    return true;
}

struct Case {
    const char* name;
    bool (*run)();
};

const Case kCases[] = {
        {"appends_whole_records", appendsWholeRecords},
        {"keeps_the_mode", keepsTheMode},
        {"refuses_another_kind", refusesAnotherKind},
        {"refuses_a_torn_tail", refusesATornTail},
        {"refuses_a_fifo", refusesAFifo},
        {"refuses_its_own_streams", refusesItsOwnStreams},
        {"symlinks", symlinks},
        {"many_processes_whole_records", manyProcessesWholeRecords},
        {"cuts_back_a_torn_batch", cutsBackATornBatch},
        {"no_descriptor_across_exec", noDescriptorAcrossExec},
        {"batches_past_iov_max", batchesPastIovMax},
        {"refuses_another_shape_among_many", refusesAnotherShapeAmongMany},
        {"follows_a_rotation", followsARotation},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: record_file_test CASE WORK_DIR\n");
        return 2;
    }
    for (const Case& c : kCases) {
        if (strcmp(argv[1], c.name) != 0) continue;
        const std::string dir = std::string(argv[2]) + "/" + c.name;
        const std::string clear = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
        if (system(clear.c_str()) != 0 || chdir(dir.c_str()) != 0) {
            fprintf(stderr, "cannot make %s: %s\n", dir.c_str(), strerror(errno));
            return 1;
        }
        if (!Osmet_Init(nullptr)) return 1;
        alarm(30);
        const bool ok = c.run();
        printf("%s: %s\n", c.name, ok ? "passed" : "FAILED");
        return ok ? 0 : 1;
    }
    fprintf(stderr, "record_file_test: no case %s\n", argv[1]);
    return 2;
}
