// The stand-in service's record file through the door policy, one CTest
// test each (osmet_record_file_CASE): records submitted with
// OSMET_RECORD_FILE set, and the file's bytes before and after.
// record_file_test CASE WORK_DIR runs one in a fresh folder. A case that
// would hang (a FIFO opened the wrong way) is ended by an alarm and fails.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
