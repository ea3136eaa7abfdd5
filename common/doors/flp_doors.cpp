// flp-doors: the door policy (door_check.h) for the tools that are not C++
// (the replay in Java, flp-parquet in JavaScript). It checks the doors its
// command line names, says the one-line refusal and exits 2, or exits 0.
// The usage text below is the interface; README.md says the same.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "doors/door_check.h"
#include "doors/record_files.h"
#include "doors/shown_name.h"
#include "doors/words_stream.h"
#include "doors/write_all.h"

namespace {

constexpr int kRefused = 2;
// Differs from kRefused so that a caller can tell a refused door from a command line that could
// not be read.
constexpr int kUsage = 64;

// Printed whole by --help and after each usage error. The words and value counts it gives are
// parsed in doorWord and check and repeated in valuesOf, so a change to one needs the others.
const char kUsageText[] =
        "usage: flp-doors check [--streams-of PID] [--force] [--force-option OPTION] [--fields] "
        "DOOR...\n"
        "\n"
        "Checks every door against every other, as flp-decode checks its own:\n"
        "no output is an input, a standard stream or another output (by device\n"
        "and inode, symlinks followed; a file still to be made by its resolved\n"
        "path); an existing output is of the kind written; an output is a\n"
        "regular file or still to be made; an output folder is empty or still to\n"
        "be made; a dangling symlink is refused; an input is not a directory.\n"
        "Nothing is opened for writing and nothing is made.\n"
        "\n"
        "Doors (LABEL is how the caller names the door, e.g. --log; it may be \"\"):\n"
        "  --input LABEL PATH               a file read (PATH -: standard input)\n"
        "  --output LABEL PATH KIND         a file replaced whole (PATH -: standard output)\n"
        "  --append-output LABEL PATH KIND  a file appended to\n"
        "  --output-folder LABEL PATH       a folder written whole, then renamed into place\n"
        "  --stdin LABEL, --stdout LABEL, --stderr LABEL\n"
        "                                   the caller's standard input, output, error\n"
        "  --any-file-type    after an output: it may be a FIFO, a terminal or a device\n"
        "  --compared-only    after a door: the others are checked against it, it is\n"
        "                     not checked itself\n"
        "KIND: records  whole records of 1780 bytes with the service header\n"
        "               (length 1780, log code 0x1D4C), or an empty file\n"
        "      text     no NUL byte in its first 4096 bytes\n"
        "      any      any file\n"
        "\n"
        "  --streams-of PID  the standard streams are those of process PID (through\n"
        "                    /proc/PID/fd), the caller's; default: flp-doors's own\n"
        "  --force           an existing output of another kind may be replaced\n"
        "  --force-option OPTION  the caller's option that forces, said in the refusal\n"
        "  --fields          the refusal as five fields, each ended by a NUL byte:\n"
        "                    the fault, the door's number (from 0, in the order\n"
        "                    given), the other door's number or -1, the reason\n"
        "                    alone, the whole line\n"
        "\n"
        "Exit status: 0 when every door is safe (nothing printed); 2 when one is\n"
        "refused (its line on standard output, e.g. \"--log r.bin: that is an input\n"
        "file; nothing written\"); 64 on a usage error (on standard error).\n";

bool anyKind(const std::string&) {
    return true;
}

// An empty head passes too, so an empty file counts as a record file.
bool recordsKind(const std::string& head) {
    return startsWithRecordHeader(head);
}

// How many values option |a| takes, or 0 when it is not one that takes any.
int valuesOf(const std::string& a) {
    // Used only to word the error in check. The parsing makes its own tests for missing values,
    // and these counts must agree with them.
    if (a == "--output" || a == "--append-output") return 3;
    if (a == "--input" || a == "--output-folder") return 2;
    if (a == "--stdin" || a == "--stdout" || a == "--stderr" || a == "--streams-of" ||
        a == "--force-option") {
        return 1;
    }
    return 0;
}

// Returns the exit status, so a caller can report and leave in one statement. With an empty |why|
// only the usage text is printed.
int usage(const std::string& why) {
    if (!why.empty()) sayOn(STDERR_FILENO, "flp-doors: " + why);
    fputs(kUsageText, stderr);
    return kUsage;
}

// Sets |d|'s kind from the command line's KIND; false when unknown.
bool setKind(const std::string& kind, Door* d) {
    if (kind == "records") {
        d->kind = "a record file";
        d->isOwnKind = recordsKind;
        // Besides the test of the first bytes, this one looks at the file itself and can give a
        // reason of its own, such as a torn last record.
        d->kindFault = recordFileFaultAt;
    } else if (kind == "text") {
        // Only the name is set here; the test stays the one a new Door comes with.
        d->kind = "a text file";
    } else if (kind == "any") {
        d->isOwnKind = anyKind;
    } else {
        return false;
    }
    return true;
}

// The door the word at argv[*i] names, with its values, into |d|: 1 a
// door, 0 not a door's word, -1 a usage error said in |error|.
int doorWord(int argc, char** argv, int* at, Door* d, std::string* error) {
    // A reference to check's own index: each ++i below moves the caller past a value, and its loop
    // then steps to the next word.
    int& i = *at;
    const std::string a = argv[i];
    // True when n more words follow. With argc 3 and --input at 0, 0 + 2 < 3 holds; with argc 2 it
    // fails, the word falls through to 0 with the index unmoved, and check reports the missing
    // values.
    auto need = [&](int n) { return i + n < argc; };
    if (a == "--input" && need(2)) {
        d->option = argv[++i];
        d->path = argv[++i];
    } else if ((a == "--output" || a == "--append-output") && need(3)) {
        d->option = argv[++i];
        d->path = argv[++i];
        d->output = true;
        d->appends = a == "--append-output";
        if (!setKind(argv[++i], d)) {
            *error = std::string("unknown KIND: ") + argv[i];
            return -1;
        }
        // "-" is standard output here, which may well be a pipe or a terminal, so the demand for a
        // regular file is lifted.
        d->anyFileType = d->path == "-";
    } else if (a == "--output-folder" && need(2)) {
        d->option = argv[++i];
        d->path = argv[++i];
        d->output = true;
        d->folder = true;
    } else if ((a == "--stdin" || a == "--stdout" || a == "--stderr") && need(1)) {
        d->option = argv[++i];
        d->path = "-";
        d->stream = a == "--stdin" ? 0 : a == "--stdout" ? 1 : 2;
        // Standard input is the one stream that is read; the other two are checked as outputs.
        d->output = d->stream != 0;
        d->anyFileType = true;
    } else {
        return 0;
    }
    return 1;
}

// The refusal on standard output, as a line or as NUL-ended fields.
int sayRefusal(const DoorRefusal& r, bool fields) {
    std::string out;
    // With --input t r.bin --append-output --log r.bin records, the fields are is-input, 1, 0,
    // "that is an input file" and the whole line.
    if (fields) {
        for (const std::string& f : {std::string(doorFaultName(r.fault)), std::to_string(r.door),
                                     std::to_string(r.other), r.why, r.line}) {
            out += f;
            // Added as a char: the literal "\0" would be taken as an empty C string and add
            // nothing.
            out += '\0';
        }
    } else {
        // shownName also escapes a newline in a path, as \x0a, so the refusal stays one line.
        out = shownName(r.line) + "\n";  // for a terminal; the fields keep the bytes
    }
    int error = 0;
    if (!writeAll(STDOUT_FILENO, out.data(), out.size(), &error)) {
        sayOn(STDERR_FILENO,
              std::string("flp-doors: cannot write the refusal: ") + strerror(error));
    }
    // The status is the same when the write fails, so a caller that looks only at the exit status
    // still learns of the refusal.
    return kRefused;
}

// Reads all the words first and judges the doors once at the end, so --force or --streams-of may
// stand before or after the doors it affects. --any-file-type and --compared-only are different:
// they change the last door read, and their place matters.
int check(int argc, char** argv) {
    std::vector<Door> doors;
    DoorPolicy policy;
    // Unless --force-option gives a name, the refusal suggests no option that would force the
    // replacement.
    policy.forceOption = nullptr;
    std::string streamsDir, forceOption, error;
    bool fields = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        Door d;
        // May move i past the door's values, which is why |a| was copied from argv before the
        // call.
        const int door = doorWord(argc, argv, &i, &d, &error);
        if (door < 0) return usage(error);
        if (door > 0) {
            doors.push_back(d);
        } else if (a == "--any-file-type" || a == "--compared-only") {
            if (doors.empty()) return usage(a + " follows no door");
            if (a == "--compared-only") {
                doors.back().comparedOnly = true;
            } else if (!doors.back().output) {
                // The test is on the door's direction, so --stdin is turned down here as well as
                // --input. --compared-only above is taken after either.
                return usage(a + " follows an input");
            } else {
                doors.back().anyFileType = true;
            }
        } else if (a == "--streams-of" && i + 1 < argc) {
            const std::string pid = argv[++i];
            // Digits alone are accepted, which keeps the word a single part of the /proc path
            // below; "self" or "1/2" is a usage error.
            if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
                return usage("--streams-of takes a process id: " + pid);
            }
            streamsDir = "/proc/" + pid + "/fd";
        } else if (a == "--force") {
            policy.force = true;
        } else if (a == "--force-option" && i + 1 < argc) {
            forceOption = argv[++i];
        } else if (a == "--fields") {
            fields = true;
        } else if (a == "--help") {
            fputs(kUsageText, stdout);
            return 0;
        } else {
            // A known option gets here only when its values run out: "--append-output --log r.bin"
            // at the end of the line gives "--append-output takes 3 values".
            return usage(valuesOf(a) > 0 ? a + " takes " + std::to_string(valuesOf(a)) +
                                                   (valuesOf(a) == 1 ? " value" : " values")
                                         : "unknown argument: " + a);
        }
    }
    // Status 0 means that every door passed, so a command line that names none must not end with
    // it.
    if (doors.empty()) return usage("no door to check");
    // The policy holds bare pointers into these strings, so they must stay unchanged and alive
    // until doorRefusal returns. An empty string leaves the policy's own value in place.
    if (!streamsDir.empty()) policy.streamsDir = streamsDir.c_str();
    if (!forceOption.empty()) policy.forceOption = forceOption.c_str();
    const DoorRefusal r = doorRefusal(doors, policy);
    // The door numbers in |r| are positions in |doors|, which is the order of the command line.
    return r.fault == DoorFault::kNone ? 0 : sayRefusal(r, fields);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "--help") == 0) {
        fputs(kUsageText, stdout);
        return 0;
    }
    if (argc < 2 || strcmp(argv[1], "check") != 0) {
        // With no command at all there is nothing to blame, so the usage text is printed alone.
        return usage(argc < 2 ? "" : std::string("unknown command: ") + argv[1]);
    }
    // Drops the program name and "check", so index 0 in check is the first option.
    return check(argc - 2, argv + 2);
}
