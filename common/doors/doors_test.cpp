// The door library's own cases in GoogleTest, one CTest test each
// (doors_lib_Suite.Case), each in a fresh folder of its own under the
// build's lib-cases (CaseFolderTest), ended by an alarm if it hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_folder.h"
#include "doors/appending_file.h"
#include "doors/door_check.h"
#include "doors/record_files.h"
#include "doors/shown_name.h"
#include "doors/write_all.h"
#include "file_bytes.h"

// A fault as flp-doors names it, in a failure's message.
void PrintTo(DoorFault fault, std::ostream* os) {
    *os << doorFaultName(fault);
}

namespace {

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

Door ofKind(Door d, const char* kind) {
    d.kind = kind;
    return d;
}

// Standard output as flp-decode names it: "-" of an output.
Door flpDecodeStdout() {
    Door out = stream("standard output", 1);
    out.stream = -1;
    return out;
}

// --- flp-decode's lines, word for word: the policy it was written for ---

struct DoorLine {
    const char* name;
    std::vector<Door> doors;
    bool force;            // DoorPolicy::force
    const char* expected;  // refusedDoor's line, "" when every door is safe
};

void PrintTo(const DoorLine& line, std::ostream* os) {
    *os << line.name;
}

// Over the files DoorLineTest makes.
const DoorLine kFlpDecodeLines[] = {
        {"output_is_input",
         {input("input", "a.gpx"), output("--gpx", "a.gpx")},
         false,
         "--gpx a.gpx: that is an input file; nothing written"},
        {"two_outputs_one_file",
         {output("--gpx", "b.gpx"), output("--kml", "./b.gpx")},
         false,
         "--gpx b.gpx and --kml ./b.gpx are one file; nothing written"},
        {"output_directory",
         {output("--svg", ".")},
         false,
         "--svg .: a directory; nothing written"},
        {"output_not_regular",
         {output("--svg", "/dev/null")},
         false,
         "--svg /dev/null: not a regular file; nothing written"},
        {"output_of_another_kind",
         {ofKind(output("--gpx", "bin.gpx"), "a GPX file")},
         false,
         "--gpx bin.gpx: the file exists and is not a GPX file; "
         "not replacing it (--force replaces it)"},
        {"output_of_another_kind_forced",
         {ofKind(output("--gpx", "bin.gpx"), "a GPX file")},
         true,
         ""},
        {"input_directory", {input("input", ".")}, false, "cannot read .: Is a directory"},
        {"output_dangling",
         {output("--gpx", "dangling")},
         false,
         "--gpx dangling: a symlink to a file that does not exist; nothing written"},
        {"one_standard_output_twice",
         {flpDecodeStdout(), flpDecodeStdout()},
         false,
         "standard output - and standard output -: one standard output; nothing written"},
};

class DoorLineTest : public CaseFolderTest, public ::testing::WithParamInterface<DoorLine> {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        if (HasFatalFailure()) return;
        writeFile("a.gpx", "<?xml version=\"1.0\"?><gpx></gpx>");
        writeFile("notes.txt", "notes\n");
        writeFile("bin.gpx", std::string("x\0y", 3));
        ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    }
};

// A name as a terminal is shown it: each control character escaped, the
// rest (UTF-8, bytes that are not UTF-8 but C1's) as it is.
TEST(DoorShownName, ControlCharactersEscaped) {
    const struct {
        std::string name, shown;
    } cases[] = {
            {"plain.bin", "plain.bin"},
            {"caf\xc3\xa9.csv", "caf\xc3\xa9.csv"},
            {"a\nb", "a\\x0ab"},
            {std::string("nul\0x", 5), "nul\\x00x"},
            {"\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},
            {"del\x7f", "del\\x7f"},
            {"csi\xc2\x9b", "csi\\u009b"},
            {"c1\xc2\x80 \xc2\x9f nbsp\xc2\xa0", "c1\\u0080 \\u009f nbsp\xc2\xa0"},
            {"lone\x9b", "lone\\x9b"},
            {"latin1 caf\xe9", "latin1 caf\xe9"},
            {"latin1 nbsp\xa0 and \xa0x", "latin1 nbsp\xa0 and \xa0x"},
            {"torn \xc3", "torn \xc3"},
            {"euro \xe2\x82\xac \xf0\x9f\x9a\x97", "euro \xe2\x82\xac \xf0\x9f\x9a\x97"},
            {"continuation \x85 alone", "continuation \\x85 alone"},
            {"tab\there", "tab\\x09here"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, shownName(c.name)) << c.name;
}

TEST_P(DoorLineTest, IsWordForWord) {
    const DoorLine& line = GetParam();
    DoorPolicy policy;
    policy.force = line.force;
    EXPECT_EQ(refusedDoor(line.doors, policy), line.expected);
}

INSTANTIATE_TEST_SUITE_P(FlpDecode, DoorLineTest, ::testing::ValuesIn(kFlpDecodeLines),
                         [](const ::testing::TestParamInfo<DoorLine>& info) {
                             return std::string(info.param.name);
                         });

// --- the refusals ---

using DoorRefusalTest = CaseFolderTest;

// The refusal says which door, against which, the reason alone and the line.
TEST_F(DoorRefusalTest, Fields) {
    writeFile("t.csv", "1,2\n");
    const DoorRefusal r = doorRefusal({input("the track", "t.csv"), output("--log", "x.log", true),
                                       output("--log2", "t.csv", true)});
    ASSERT_EQ(r.fault, DoorFault::kIsInput);
    ASSERT_EQ(r.door, 2);
    ASSERT_EQ(r.other, 0);
    ASSERT_EQ(r.why, "that is an input file");
    ASSERT_EQ(r.line, "--log2 t.csv: that is an input file; nothing written");
    ASSERT_STREQ(doorFaultName(r.fault), "is-input");
    ASSERT_EQ(doorRefusal({input("the track", "t.csv")}).fault, DoorFault::kNone);
    // A door without a label is named by its path alone.
    ASSERT_EQ(refusedDoor({output("", ".")}), ".: a directory; nothing written");
}

// Standard streams of another process, through a folder of descriptors:
// here a folder of links standing in for /proc/PID/fd.
TEST_F(DoorRefusalTest, StreamsOfAnotherProcess) {
    writeFile("out.txt", "");
    writeFile("t.csv", "1,2\n");
    ASSERT_EQ(mkdir("fd", 0755), 0);
    ASSERT_EQ(symlink("../out.txt", "fd/1"), 0);
    ASSERT_EQ(symlink("../out.txt", "fd/2"), 0);
    DoorPolicy policy;
    policy.streamsDir = "fd";
    // Standard output and error may be one file (2>&1).
    ASSERT_EQ(refusedDoor({stream("standard output", 1), stream("standard error", 2)}, policy), "");
    const DoorRefusal r = doorRefusal({output("the record file", "out.txt", true),
                                       stream("standard output", 1), stream("standard error", 2)},
                                      policy);
    ASSERT_EQ(r.fault, DoorFault::kIsStream);
    ASSERT_EQ(r.door, 0);
    ASSERT_EQ(r.other, 1);
    ASSERT_EQ(r.line, "the record file out.txt: that is standard output; nothing written");
    // Standard error alone, named as the file it is.
    ASSERT_EQ(
            refusedDoor({output("--log", "./out.txt", true), stream("standard error", 2)}, policy),
            "--log ./out.txt: that is standard error; nothing written");
    // Standard error that is the track.
    ASSERT_EQ(unlink("fd/2"), 0);
    ASSERT_EQ(symlink("../t.csv", "fd/2"), 0);
    ASSERT_EQ(refusedDoor({input("the track", "t.csv"), stream("standard error", 2)}, policy),
              "standard error is an input file; nothing written");
    // A stream that cannot be looked at clashes with nothing.
    policy.streamsDir = "no-such-folder";
    ASSERT_EQ(refusedDoor({input("the track", "t.csv"), stream("standard error", 2)}, policy), "");
}

// A door compared only is not checked itself, but no other may be it.
TEST_F(DoorRefusalTest, ComparedOnly) {
    ASSERT_EQ(mkfifo("records.fifo", 0644), 0);
    Door beside = output("OSMET_RECORD_FILE", "records.fifo", true);
    beside.comparedOnly = true;
    ASSERT_EQ(refusedDoor({beside}), "");
    ASSERT_EQ(
            refusedDoor({output("--log", "records.fifo", true), beside}),
            "OSMET_RECORD_FILE records.fifo and --log records.fifo are one file; nothing written");
    const DoorRefusal r =
            doorRefusal({output("--log", "new.log", true), output("again", "./new.log")});
    ASSERT_EQ(r.fault, DoorFault::kSameAsOutput);
    ASSERT_EQ(r.door, 1);
    ASSERT_EQ(r.other, 0);
    ASSERT_EQ(r.why, "one file with --log new.log");
}

TEST_F(DoorRefusalTest, OutputFolder) {
    Door folder = output("", "pq");
    folder.folder = true;
    ASSERT_EQ(refusedDoor({folder}), "");  // still to be made
    ASSERT_EQ(mkdir("pq", 0755), 0);
    ASSERT_EQ(refusedDoor({folder}), "");  // empty
    writeFile("pq/r.bin", records(1));
    const DoorRefusal r = doorRefusal({folder, input("input", "pq/r.bin")});
    ASSERT_EQ(r.fault, DoorFault::kFolderNotEmpty);
    ASSERT_EQ(r.line, "pq: exists and is not an empty folder; nothing written");
    folder.path = "pq/r.bin";
    ASSERT_EQ(refusedDoor({folder}), "pq/r.bin: not a folder; nothing written");
    ASSERT_EQ(mkdir("empty", 0755), 0);
    ASSERT_EQ(symlink("empty", "link"), 0);
    folder.path = "link";
    ASSERT_EQ(refusedDoor({folder}), "");
    ASSERT_EQ(symlink("gone", "dangling"), 0);
    folder.path = "dangling";
    ASSERT_EQ(refusedDoor({folder}),
              "dangling: a symlink to a file that does not exist; nothing written");
}

TEST_F(DoorRefusalTest, TextKind) {
    writeFile("l.log", "12-25 11:00:00.000 1 1 V TAG: line\n");
    writeFile("r.bin", records(2));
    ASSERT_EQ(refusedDoor({output("--log", "l.log", true)}), "");
    Door log = output("--log", "r.bin", true);
    log.kind = "a text file";
    DoorPolicy policy;
    policy.forceOption = nullptr;
    ASSERT_EQ(refusedDoor({log}, policy),
              "--log r.bin: the file exists and is not a text file; not appending to it");
}

// --- record files ---

using RecordFaultTest = CaseFolderTest;

TEST_F(RecordFaultTest, Faults) {
    ASSERT_TRUE(startsWithRecordHeader(""));
    ASSERT_TRUE(startsWithRecordHeader(records(1)));
    ASSERT_FALSE(startsWithRecordHeader("notes"));
    writeFile("empty.bin", "");
    writeFile("two.bin", records(2));
    writeFile("notes.txt", "notes about the drive\n");
    writeFile("torn.bin", records(3).substr(0, 5000));
    std::string bad = records(3);
    bad[2 * 1780] = 0;  // the last record's length
    writeFile("bad-last.bin", bad);
    ASSERT_EQ(recordFileFaultAt("empty.bin"), "");
    ASSERT_EQ(recordFileFaultAt("two.bin"), "");
    ASSERT_EQ(recordFileFaultAt("no-such.bin"), "");  // the opening says why
    ASSERT_EQ(recordFileFaultAt("notes.txt"),
              "it does not hold records (its first bytes are not a record header)");
    ASSERT_EQ(recordFileFaultAt("torn.bin"),
              "it ends in a torn record: the 1440 bytes from byte 3560 are not a whole record; "
              "to keep the 2 whole records before it: truncate -s 3560 'torn.bin'");
    ASSERT_EQ(recordFileFaultAt("bad-last.bin"),
              "its last record, at byte 3560, has no record header");
    // Records of another length and log code, as the stand-in appends them.
    RecordShape small;
    small.length = 100;
    small.logCode = 0x1234;
    writeFile("small.bin", records(3, small));
    const int fd = open("small.bin", O_RDONLY);
    ASSERT_EQ(recordFileFault(fd, 300, "small.bin", small), "");
    ASSERT_EQ(recordFileFault(fd, 250, "small.bin", small),
              "it ends in a torn record: the 50 bytes from byte 200 are not a whole record; "
              "to keep the 2 whole records before it: truncate -s 200 'small.bin'");
    ASSERT_EQ(recordFileFault(fd, 300, "small.bin"),
              "it does not hold records (its first bytes are not a record header)");
    close(fd);
    // Open for writing only, only the size can be told.
    const int wfd = open("notes.txt", O_WRONLY);
    ASSERT_EQ(recordFileFault(wfd, 1780, "notes.txt"), "");
    close(wfd);
    ASSERT_EQ(shellQuoted("it's here"), "'it'\\''s here'");
    // The door of a record file says the same.
    Door d = output("the record file", "torn.bin", true);
    d.kindFault = recordFileFaultAt;
    const DoorRefusal r = doorRefusal({d});
    ASSERT_EQ(r.fault, DoorFault::kNotOfItsKind);
    ASSERT_EQ(r.why.compare(0, 28, "it ends in a torn record: th"), 0) << r.why;
}

// A record being appended under an exclusive flock is waited for, not
// taken for a torn tail. The appender is another process (flock(1) in a
// shell, started as system() starts one, which runs under qemu-user too).
TEST_F(RecordFaultTest, RecordFileLocked) {
    writeFile("r.bin", records(2));
    writeFile("one.rec", records(1));
    ASSERT_EQ(system("sh -c 'exec 3>>r.bin && flock -x 3 && head -c 1000 one.rec >&3 && : "
                     ">locked && sleep 0.3 && tail -c +1001 one.rec >&3 && : "
                     ">done' >/dev/null 2>&1 &"),
              0);
    for (int i = 0; i < 2000 && access("locked", F_OK) != 0; ++i) usleep(5000);
    ASSERT_EQ(access("locked", F_OK), 0);
    ASSERT_NE(access("done", F_OK), 0);  // still inside its lock
    ASSERT_EQ(recordFileFaultAt("r.bin"), "");
    for (int i = 0; i < 2000 && access("done", F_OK) != 0; ++i) usleep(5000);
    ASSERT_TRUE(readFile("r.bin") == records(3)) << readFile("r.bin").size() << " bytes";
}

// --- appending ---

using AppendingTest = CaseFolderTest;

TEST_F(AppendingTest, KeepsTheMode) {
    umask(022);
    writeFile("old.log", "old\n");
    ASSERT_EQ(chmod("old.log", 0640), 0);
    AppendingFile file;
    ASSERT_EQ(openAppending("old.log", true, &file), "");
    ASSERT_FALSE(file.created);
    int error;
    ASSERT_TRUE(writeAll(file.fd, "new\n", 4, &error));
    ASSERT_EQ(closeAppending(&file), 0);
    struct stat st;
    ASSERT_EQ(stat("old.log", &st), 0);
    ASSERT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(readFile("old.log"), "old\nnew\n");
    ASSERT_EQ(openAppending("new.log", false, &file), "");
    ASSERT_TRUE(file.created);
    ASSERT_EQ(closeAppending(&file), 0);
    ASSERT_EQ(stat("new.log", &st), 0);
    ASSERT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(openAppending("no/such/dir/l.log", true, &file), "No such file or directory");
    ASSERT_EQ(openAppending(".", true, &file), "Is a directory");
}

TEST_F(AppendingTest, ThroughSymlink) {
    writeFile("target.log", "a\n");
    ASSERT_EQ(symlink("target.log", "link.log"), 0);
    AppendingFile file;
    ASSERT_EQ(openAppending("link.log", false, &file), "");
    int error;
    ASSERT_TRUE(writeAll(file.fd, "b\n", 2, &error));
    ASSERT_EQ(closeAppending(&file), 0);
    struct stat st;
    ASSERT_EQ(lstat("link.log", &st), 0);
    ASSERT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(readFile("target.log"), "a\nb\n");
}

// Never waits on a FIFO: with no reader it fails at once, and a door
// that takes regular files only refuses one unwritten.
TEST_F(AppendingTest, Fifo) {
    ASSERT_EQ(mkfifo("l.fifo", 0644), 0);
    AppendingFile file;
    ASSERT_EQ(openAppending("l.fifo", true, &file),
              "a FIFO with no reader (No such device or address)");
    ASSERT_EQ(openAppending("l.fifo", false, &file), "not a regular file");
    ASSERT_EQ(fileHead("l.fifo"), "");
    // With a reader it is written to, blocking as any pipe.
    const int reader = open("l.fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(openAppending("l.fifo", true, &file), "");
    ASSERT_EQ(fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0);
    int error;
    ASSERT_TRUE(writeAll(file.fd, "line\n", 5, &error));
    char got[16];
    ASSERT_EQ(read(reader, got, sizeof(got)), 5);
    ASSERT_EQ(std::string(got, 5), "line\n");
    closeAppending(&file);
    close(reader);
}

TEST_F(AppendingTest, AbandonRemovesOnlyWhatItMade) {
    AppendingFile file;
    ASSERT_EQ(openAppending("made.bin", false, &file), "");
    abandonAppending("made.bin", &file);
    ASSERT_NE(access("made.bin", F_OK), 0);
    writeFile("there.bin", "");
    ASSERT_EQ(openAppending("there.bin", false, &file), "");
    abandonAppending("there.bin", &file);
    ASSERT_EQ(access("there.bin", F_OK), 0);
    ASSERT_EQ(openAppending("written.bin", false, &file), "");
    int error;
    ASSERT_TRUE(writeAll(file.fd, "x", 1, &error));
    abandonAppending("written.bin", &file);
    ASSERT_EQ(readFile("written.bin"), "x");
}

// A file this process writes its own streams to is not appended to.
TEST_F(AppendingTest, RefusedBesideTheStreams) {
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
    ASSERT_EQ(why, "that is standard output");
    door.path = "l.log";
    door.beside = "./l.log";
    door.besideOption = "OSMET_RECORD_FILE";
    ASSERT_EQ(refusedAppending(door), "one file with OSMET_RECORD_FILE ./l.log");
    door.beside = nullptr;
    ASSERT_EQ(refusedAppending(door), "");
    ASSERT_EQ(mkfifo("r.fifo", 0644), 0);
    door.path = "r.fifo";
    ASSERT_EQ(refusedAppending(door), "not a regular file");
    door.anyFileType = true;
    ASSERT_EQ(refusedAppending(door), "");
}

}  // namespace
