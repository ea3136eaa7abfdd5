/*
 * The door policy: what a tool checks of every file it reads and writes
 * before it reads or writes any. Each tool lists its doors (the records,
 * the log, the track, an export, the record file, a dataset folder,
 * standard input, output and error) and asks once:
 *   - no output is the same file as any input or any other output
 *     (device and inode, or the resolved path of one still to be made),
 *     standard input, output and error included;
 *   - an output replaced whole replaces only a file of its own kind (or
 *     any with force); an appended output only a file of its kind too;
 *   - an output is a regular file or still to be made: not a directory, a
 *     FIFO or a device, where a write would hang or go astray;
 *   - an output folder (written whole, then renamed into place) is an
 *     empty folder or still to be made;
 *   - a symlink is followed to its file; a dangling one is refused, as cp
 *     refuses it;
 *   - an input is not a directory.
 * The writing itself goes through replacing_file.h (whole or not at all)
 * or appending_file.h, and signals.h keeps signals from leaving
 * temporaries behind. Tools that are not C++ reach the same policy
 * through flp-doors (flp_doors.cpp, README.md).
 */
#ifndef DOORS_DOOR_CHECK_H
#define DOORS_DOOR_CHECK_H

#include <string>
#include <vector>

struct Door {
    std::string option;  // how the user named it: "--gpx", "--log", "the record file"; may be ""
    std::string path;    // "-": standard input (an input) or output (an output)
    bool output = false;
    bool appends = false;  // an output appended to, not replaced whole
    // An output: the kind it writes ("a GPX file"), and how to tell one
    // from a file's first bytes. Null: any file of text may be replaced.
    const char* kind = nullptr;
    bool (*isOwnKind)(const std::string& head) = nullptr;
    // An output that may be a FIFO, a terminal or a device (standard
    // output's own redirections are always allowed).
    bool anyFileType = false;
    // Where the first bytes cannot tell: why the existing file at |path| is
    // not of the kind written, or "" when it is (it replaces isOwnKind).
    std::string (*kindFault)(const std::string& path) = nullptr;
    // A door with path "-": the standard stream it is (0, 1 or 2); -1 is
    // standard input for an input, standard output for an output.
    int stream = -1;
    // An output folder, written whole elsewhere and renamed into place:
    // it may exist only as an empty folder.
    bool folder = false;
    // Another part of the process writes or reads it: the other doors are
    // checked against it, it is not checked itself.
    bool comparedOnly = false;
};

struct DoorPolicy {
    bool force = false;  // replace a file that is not of the kind written
    // The option said beside a refused file of another kind; null: none.
    const char* forceOption = "--force";
    // The standard streams checked: null, this process's own; else a
    // folder of descriptors ("/proc/PID/fd") naming another process's.
    const char* streamsDir = nullptr;
};

// What a door is refused for.
enum class DoorFault {
    kNone,
    kStreamIsInput,     // standard output (or error) is an input file
    kOneStream,         // one standard stream named as two doors
    kInputIsDirectory,  // an input is a directory
    kIsInput,           // an output is an input file
    kIsStream,          // an output is a standard stream
    kSameAsOutput,      // two outputs are one file
    kDangling,          // a symlink to a file that does not exist
    kDirectory,         // an output file is a directory
    kNotRegular,        // an output is a FIFO, a device, a socket
    kNotOfItsKind,      // an existing output is not of the kind written
    kNotFolder,         // an output folder exists and is not a folder
    kFolderNotEmpty,    // an output folder exists and is not empty
};

struct DoorRefusal {
    DoorFault fault = DoorFault::kNone;
    int door = -1;     // the door refused, as an index of the doors
    int other = -1;    // the door it clashes with, or -1
    std::string why;   // the reason alone: "that is an input file", "a directory"
    std::string line;  // the whole line: "--gpx a.gpx: that is an input file; nothing written"
};

// Why the doors may not be passed, as one line without the tool's name
// ("--gpx a.gpx: that is an input file; nothing written"), or "" when every
// door is safe.
std::string refusedDoor(const std::vector<Door>& doors, const DoorPolicy& policy = {});
// The same, with which door, why and against which other door.
DoorRefusal doorRefusal(const std::vector<Door>& doors, const DoorPolicy& policy = {});
// A fault as flp-doors names it: "none", "is-input", "not-of-its-kind", ...
const char* doorFaultName(DoorFault fault);

// The first bytes of |path| (up to 4096), "" when it cannot be read. Never
// waits on a FIFO or a device.
std::string fileHead(const std::string& path);

#endif  // DOORS_DOOR_CHECK_H
