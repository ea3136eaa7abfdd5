/*
 * The door policy: what a tool checks of every file it reads and writes
 * before it reads or writes any. Each tool lists its doors (the records,
 * the log, the track, an export, the record file, a dataset folder,
 * standard input and output) and asks once:
 *   - no output is the same file as any input or any other output
 *     (device and inode, or the resolved path of one still to be made),
 *     standard input and output included;
 *   - an output replaced whole replaces only a file of its own kind (or
 *     any with force); an appended output only a file of its kind too;
 *   - an output is a regular file or still to be made: not a directory, a
 *     FIFO or a device, where a write would hang or go astray;
 *   - a symlink is followed to its file; a dangling one is refused, as cp
 *     refuses it;
 *   - an input is not a directory.
 * The writing itself goes through replacing_file.h (whole or not at all)
 * or appending_file.h, and signals.h keeps signals from leaving
 * temporaries behind.
 */
#ifndef DOORS_DOOR_CHECK_H
#define DOORS_DOOR_CHECK_H

#include <string>
#include <vector>

struct Door {
    std::string option;  // how the user named it: "--gpx", "--log", "the record file"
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
};

struct DoorPolicy {
    bool force = false;  // replace a file that is not of the kind written
    const char* forceOption = "--force";
};

// Why the doors may not be passed, as one line without the tool's name
// ("--gpx a.gpx: that is an input file; nothing written"), or "" when every
// door is safe.
std::string refusedDoor(const std::vector<Door>& doors, const DoorPolicy& policy = {});

// The first bytes of |path| (up to 4096), "" when it cannot be read.
std::string fileHead(const std::string& path);

#endif  // DOORS_DOOR_CHECK_H
