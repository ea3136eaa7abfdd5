// The door library's own cases, one CTest test each (doors_lib_CASE):
// doors_test CASE runs one in a fresh folder, doors_test --list names them.
// A case that would hang (a FIFO opened the wrong way) is ended by an
// alarm and fails.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "doors/appending_file.h"
#include "doors/door_check.h"
#include "doors/record_files.h"
#include "doors/write_all.h"

namespace {

#define CHECK(c)                                                                 \
    do {                                                                         \
        if (!(c)) {                                                              \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #c);      \
            return false;                                                        \
        }                                                                        \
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

// |n| records of |shape|: the header's length and log code, then zeros.
std::string records(int n, RecordShape shape = {}) {
    std::string r(shape.length, '\0');
    r[0] = static_cast<char>(shape.length & 0xFF);
    r[1] = static_cast<char>(shape.length >> 8);
    r[2] = static_cast<char>(shape.logCode & 0xFF);
    r[3] = static_cast<char>(shape.logCode >> 8);
    std::string all;
    for (int i = 0; i < n; ++i) all += r;
    return all;
}

Door input(const std::string& option, const std::string& path) {
    Door d;
    d.option = option;
    d.path = path;
    return d;
}

Door output(const std::string& option, const std::string& path, bool appends = false) {
    Door d = input(option, path);
    d.output = true;
    d.appends = appends;
    return d;
}

Door stream(const std::string& option, int fd) {
    Door d = input(option, "-");
    d.stream = fd;
    d.output = fd != 0;
    d.anyFileType = true;
    return d;
}

// flp-decode's lines, word for word: the policy it was written for.
bool flpDecodeLines() {
    writeFile("a.gpx", "<?xml version=\"1.0\"?><gpx></gpx>");
    writeFile("notes.txt", "notes\n");
    CHECK_EQ(refusedDoor({input("input", "a.gpx"), output("--gpx", "a.gpx")}),
             "--gpx a.gpx: that is an input file; nothing written");
    CHECK_EQ(refusedDoor({output("--gpx", "b.gpx"), output("--kml", "./b.gpx")}),
             "--gpx b.gpx and --kml ./b.gpx are one file; nothing written");
    CHECK_EQ(refusedDoor({output("--svg", ".")}), "--svg .: a directory; nothing written");
    CHECK_EQ(refusedDoor({output("--svg", "/dev/null")}), "--svg /dev/null: not a regular file; nothing written");
    writeFile("bin.gpx", std::string("x\0y", 3));
    Door gpx = output("--gpx", "bin.gpx");
    gpx.kind = "a GPX file";
    CHECK_EQ(refusedDoor({gpx}),
             "--gpx bin.gpx: the file exists and is not a GPX file; not replacing it (--force replaces it)");
    DoorPolicy force;
    force.force = true;
    CHECK_EQ(refusedDoor({gpx}, force), "");
    CHECK_EQ(refusedDoor({input("input", ".")}), "cannot read .: Is a directory");
    CHECK(symlink("nowhere", "dangling") == 0);
    CHECK_EQ(refusedDoor({output("--gpx", "dangling")}),
             "--gpx dangling: a symlink to a file that does not exist; nothing written");
    Door out = stream("standard output", 1);
    out.stream = -1;  // as flp-decode names it: "-" of an output
    CHECK_EQ(refusedDoor({out, out}), "standard output - and standard output -: one standard output; nothing written");
    return true;
}

// The refusal says which door, against which, the reason alone and the line.
bool refusalFields() {
    writeFile("t.csv", "1,2\n");
    const DoorRefusal r = doorRefusal({input("the track", "t.csv"), output("--log", "x.log", true),
                                       output("--log2", "t.csv", true)});
    CHECK(r.fault == DoorFault::kIsInput);
    CHECK(r.door == 2 && r.other == 0);
    CHECK_EQ(r.why, "that is an input file");
    CHECK_EQ(r.line, "--log2 t.csv: that is an input file; nothing written");
    CHECK_EQ(doorFaultName(r.fault), "is-input");
    CHECK(doorRefusal({input("the track", "t.csv")}).fault == DoorFault::kNone);
    // A door without a label is named by its path alone.
    CHECK_EQ(refusedDoor({output("", ".")}), ".: a directory; nothing written");
    return true;
}

// Standard streams of another process, through a folder of descriptors:
// here a folder of links standing in for /proc/PID/fd.
bool streamsOfAnotherProcess() {
    writeFile("out.txt", "");
    writeFile("t.csv", "1,2\n");
    CHECK(mkdir("fd", 0755) == 0);
    CHECK(symlink("../out.txt", "fd/1") == 0);
    CHECK(symlink("../out.txt", "fd/2") == 0);
    DoorPolicy policy;
    policy.streamsDir = "fd";
    // Standard output and error may be one file (2>&1).
    CHECK_EQ(refusedDoor({stream("standard output", 1), stream("standard error", 2)}, policy), "");
    const DoorRefusal r = doorRefusal(
            {output("the record file", "out.txt", true), stream("standard output", 1), stream("standard error", 2)},
            policy);
    CHECK(r.fault == DoorFault::kIsStream && r.door == 0 && r.other == 1);
    CHECK_EQ(r.line, "the record file out.txt: that is standard output; nothing written");
    // Standard error alone, named as the file it is.
    CHECK_EQ(refusedDoor({output("--log", "./out.txt", true), stream("standard error", 2)}, policy),
             "--log ./out.txt: that is standard error; nothing written");
    // Standard error that is the track.
    CHECK(unlink("fd/2") == 0 && symlink("../t.csv", "fd/2") == 0);
    CHECK_EQ(refusedDoor({input("the track", "t.csv"), stream("standard error", 2)}, policy),
             "standard error is an input file; nothing written");
    // A stream that cannot be looked at clashes with nothing.
    policy.streamsDir = "no-such-folder";
    CHECK_EQ(refusedDoor({input("the track", "t.csv"), stream("standard error", 2)}, policy), "");
    return true;
}

// A door compared only is not checked itself, but no other may be it.
bool comparedOnly() {
    CHECK(mkfifo("records.fifo", 0644) == 0);
    Door beside = output("OSMET_RECORD_FILE", "records.fifo", true);
    beside.comparedOnly = true;
    CHECK_EQ(refusedDoor({beside}), "");
    CHECK_EQ(refusedDoor({output("--log", "records.fifo", true), beside}),
             "OSMET_RECORD_FILE records.fifo and --log records.fifo are one file; nothing written");
    const DoorRefusal r = doorRefusal({output("--log", "new.log", true), output("again", "./new.log")});
    CHECK(r.fault == DoorFault::kSameAsOutput && r.door == 1 && r.other == 0);
    CHECK_EQ(r.why, "one file with --log new.log");
    return true;
}

bool outputFolder() {
    Door folder = output("", "pq");
    folder.folder = true;
    CHECK_EQ(refusedDoor({folder}), "");  // still to be made
    CHECK(mkdir("pq", 0755) == 0);
    CHECK_EQ(refusedDoor({folder}), "");  // empty
    writeFile("pq/r.bin", records(1));
    const DoorRefusal r = doorRefusal({folder, input("input", "pq/r.bin")});
    CHECK(r.fault == DoorFault::kFolderNotEmpty);
    CHECK_EQ(r.line, "pq: exists and is not an empty folder; nothing written");
    folder.path = "pq/r.bin";
    CHECK_EQ(refusedDoor({folder}), "pq/r.bin: not a folder; nothing written");
    CHECK(mkdir("empty", 0755) == 0 && symlink("empty", "link") == 0);
    folder.path = "link";
    CHECK_EQ(refusedDoor({folder}), "");
    CHECK(symlink("gone", "dangling") == 0);
    folder.path = "dangling";
    CHECK_EQ(refusedDoor({folder}), "dangling: a symlink to a file that does not exist; nothing written");
    return true;
}

bool textKind() {
    writeFile("l.log", "12-25 11:00:00.000 1 1 V TAG: line\n");
    writeFile("r.bin", records(2));
    CHECK_EQ(refusedDoor({output("--log", "l.log", true)}), "");
    Door log = output("--log", "r.bin", true);
    log.kind = "a text file";
    DoorPolicy policy;
    policy.forceOption = nullptr;
    CHECK_EQ(refusedDoor({log}, policy), "--log r.bin: the file exists and is not a text file; not appending to it");
    return true;
}

bool recordFaults() {
    CHECK(startsWithRecordHeader(""));
    CHECK(startsWithRecordHeader(records(1)));
    CHECK(!startsWithRecordHeader("notes"));
    writeFile("empty.bin", "");
    writeFile("two.bin", records(2));
    writeFile("notes.txt", "notes about the drive\n");
    writeFile("torn.bin", records(3).substr(0, 5000));
    std::string bad = records(3);
    bad[2 * 1780] = 0;  // the last record's length
    writeFile("bad-last.bin", bad);
    CHECK_EQ(recordFileFaultAt("empty.bin"), "");
    CHECK_EQ(recordFileFaultAt("two.bin"), "");
    CHECK_EQ(recordFileFaultAt("no-such.bin"), "");  // the opening says why
    CHECK_EQ(recordFileFaultAt("notes.txt"), "it does not hold records (its first bytes are not a record header)");
    CHECK_EQ(recordFileFaultAt("torn.bin"),
             "it ends in a torn record: the 1440 bytes from byte 3560 are not a whole record; to keep the 2 "
             "whole records before it: truncate -s 3560 'torn.bin'");
    CHECK_EQ(recordFileFaultAt("bad-last.bin"), "its last record, at byte 3560, has no record header");
    // Records of another length and log code, as the stand-in appends them.
    RecordShape small;
    small.length = 100;
    small.logCode = 0x1234;
    writeFile("small.bin", records(3, small));
    const int fd = open("small.bin", O_RDONLY);
    CHECK_EQ(recordFileFault(fd, 300, "small.bin", small), "");
    CHECK_EQ(recordFileFault(fd, 250, "small.bin", small),
             "it ends in a torn record: the 50 bytes from byte 200 are not a whole record; to keep the 2 whole "
             "records before it: truncate -s 200 'small.bin'");
    CHECK_EQ(recordFileFault(fd, 300, "small.bin"), "it does not hold records (its first bytes are not a record header)");
    close(fd);
    // Open for writing only, only the size can be told.
    const int wfd = open("notes.txt", O_WRONLY);
    CHECK_EQ(recordFileFault(wfd, 1780, "notes.txt"), "");
    close(wfd);
    CHECK_EQ(shellQuoted("it's here"), "'it'\\''s here'");
    // The door of a record file says the same.
    Door d = output("the record file", "torn.bin", true);
    d.kindFault = recordFileFaultAt;
    const DoorRefusal r = doorRefusal({d});
    CHECK(r.fault == DoorFault::kNotOfItsKind);
    CHECK(r.why.compare(0, 28, "it ends in a torn record: th") == 0);
    return true;
}

// A record being appended under an exclusive flock is waited for, not
// taken for a torn tail. The appender is another process (flock(1) in a
// shell, started as system() starts one, which runs under qemu-user too).
bool recordFileLocked() {
    writeFile("r.bin", records(2));
    writeFile("one.rec", records(1));
    CHECK(system("sh -c 'exec 3>>r.bin && flock -x 3 && head -c 1000 one.rec >&3 && : >locked && sleep 0.3 &&"
                 " tail -c +1001 one.rec >&3 && : >done' >/dev/null 2>&1 &") == 0);
    for (int i = 0; i < 2000 && access("locked", F_OK) != 0; ++i) usleep(5000);
    CHECK(access("locked", F_OK) == 0);
    CHECK(access("done", F_OK) != 0);  // still inside its lock
    CHECK_EQ(recordFileFaultAt("r.bin"), "");
    for (int i = 0; i < 2000 && access("done", F_OK) != 0; ++i) usleep(5000);
    CHECK_EQ(readFile("r.bin"), records(3));
    return true;
}

bool appendingKeepsTheMode() {
    umask(022);
    writeFile("old.log", "old\n");
    CHECK(chmod("old.log", 0640) == 0);
    AppendingFile file;
    CHECK_EQ(openAppending("old.log", true, &file), "");
    CHECK(!file.created);
    int error;
    CHECK(writeAll(file.fd, "new\n", 4, &error));
    CHECK(closeAppending(&file) == 0);
    struct stat st;
    CHECK(stat("old.log", &st) == 0 && (st.st_mode & 07777) == 0640);
    CHECK_EQ(readFile("old.log"), "old\nnew\n");
    CHECK_EQ(openAppending("new.log", false, &file), "");
    CHECK(file.created);
    CHECK(closeAppending(&file) == 0);
    CHECK(stat("new.log", &st) == 0 && (st.st_mode & 07777) == 0644);
    CHECK_EQ(openAppending("no/such/dir/l.log", true, &file), "No such file or directory");
    CHECK_EQ(openAppending(".", true, &file), "Is a directory");
    return true;
}

bool appendingThroughSymlink() {
    writeFile("target.log", "a\n");
    CHECK(symlink("target.log", "link.log") == 0);
    AppendingFile file;
    CHECK_EQ(openAppending("link.log", false, &file), "");
    int error;
    CHECK(writeAll(file.fd, "b\n", 2, &error));
    CHECK(closeAppending(&file) == 0);
    struct stat st;
    CHECK(lstat("link.log", &st) == 0 && S_ISLNK(st.st_mode));
    CHECK_EQ(readFile("target.log"), "a\nb\n");
    return true;
}

// Never waits on a FIFO: with no reader it fails at once, and a door
// that takes regular files only refuses one unwritten.
bool appendingFifo() {
    CHECK(mkfifo("l.fifo", 0644) == 0);
    AppendingFile file;
    CHECK_EQ(openAppending("l.fifo", true, &file), "a FIFO with no reader (No such device or address)");
    CHECK_EQ(openAppending("l.fifo", false, &file), "not a regular file");
    CHECK_EQ(fileHead("l.fifo"), "");
    // With a reader it is written to, blocking as any pipe.
    const int reader = open("l.fifo", O_RDONLY | O_NONBLOCK);
    CHECK(reader >= 0);
    CHECK_EQ(openAppending("l.fifo", true, &file), "");
    CHECK((fcntl(file.fd, F_GETFL) & O_NONBLOCK) == 0);
    int error;
    CHECK(writeAll(file.fd, "line\n", 5, &error));
    char got[16];
    CHECK(read(reader, got, sizeof(got)) == 5 && memcmp(got, "line\n", 5) == 0);
    closeAppending(&file);
    close(reader);
    return true;
}

bool abandonRemovesOnlyWhatItMade() {
    AppendingFile file;
    CHECK_EQ(openAppending("made.bin", false, &file), "");
    abandonAppending("made.bin", &file);
    CHECK(access("made.bin", F_OK) != 0);
    writeFile("there.bin", "");
    CHECK_EQ(openAppending("there.bin", false, &file), "");
    abandonAppending("there.bin", &file);
    CHECK(access("there.bin", F_OK) == 0);
    CHECK_EQ(openAppending("written.bin", false, &file), "");
    int error;
    CHECK(writeAll(file.fd, "x", 1, &error));
    abandonAppending("written.bin", &file);
    CHECK_EQ(readFile("written.bin"), "x");
    return true;
}

// A file this process writes its own streams to is not appended to.
bool refusedAppendingBesideTheStreams() {
    writeFile("out.txt", "");
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open("out.txt", O_WRONLY);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    AppendingDoor door;
    door.option = "OSMET_RECORD_FILE";
    door.path = "out.txt";
    const std::string why = refusedAppending(door);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    CHECK_EQ(why, "that is standard output");
    door.path = "l.log";
    door.beside = "./l.log";
    door.besideOption = "OSMET_RECORD_FILE";
    CHECK_EQ(refusedAppending(door), "one file with OSMET_RECORD_FILE ./l.log");
    door.beside = nullptr;
    CHECK_EQ(refusedAppending(door), "");
    CHECK(mkfifo("r.fifo", 0644) == 0);
    door.path = "r.fifo";
    CHECK_EQ(refusedAppending(door), "not a regular file");
    door.anyFileType = true;
    CHECK_EQ(refusedAppending(door), "");
    return true;
}

struct Case {
    const char* name;
    bool (*run)();
};

const Case kCases[] = {
        {"flp_decode_lines", flpDecodeLines},
        {"refusal_fields", refusalFields},
        {"streams_of_another_process", streamsOfAnotherProcess},
        {"compared_only", comparedOnly},
        {"output_folder", outputFolder},
        {"text_kind", textKind},
        {"record_faults", recordFaults},
        {"record_file_locked", recordFileLocked},
        {"appending_keeps_the_mode", appendingKeepsTheMode},
        {"appending_through_symlink", appendingThroughSymlink},
        {"appending_fifo", appendingFifo},
        {"abandon_removes_only_what_it_made", abandonRemovesOnlyWhatItMade},
        {"refused_appending_beside_the_streams", refusedAppendingBesideTheStreams},
};

// Runs |c| in a fresh folder under |work|.
bool runCase(const Case& c, const std::string& work) {
    const std::string dir = work + "/" + c.name;
    const std::string clear = "rm -rf '" + dir + "'";
    if (system(clear.c_str()) != 0 || mkdir(dir.c_str(), 0755) != 0 || chdir(dir.c_str()) != 0) {
        fprintf(stderr, "%s: cannot make %s: %s\n", c.name, dir.c_str(), strerror(errno));
        return false;
    }
    alarm(30);
    const bool ok = c.run();
    alarm(0);
    printf("%s: %s\n", c.name, ok ? "passed" : "FAILED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (const Case& c : kCases) printf("%s\n", c.name);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: doors_test --list | CASE|all [WORK_DIR]\n");
        return 2;
    }
    char here[4096];
    const std::string work = argc == 3 ? argv[2] : (getcwd(here, sizeof(here)) != nullptr ? here : ".");
    if (mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) {
        fprintf(stderr, "doors_test: cannot make %s: %s\n", work.c_str(), strerror(errno));
        return 1;
    }
    bool ok = true;
    bool found = false;
    for (const Case& c : kCases) {
        if (strcmp(argv[1], "all") != 0 && strcmp(argv[1], c.name) != 0) continue;
        found = true;
        ok = runCase(c, work) && ok;
        if (chdir(work.c_str()) != 0) return 1;
    }
    if (!found) {
        fprintf(stderr, "doors_test: no case %s\n", argv[1]);
        return 2;
    }
    return ok ? 0 : 1;
}
