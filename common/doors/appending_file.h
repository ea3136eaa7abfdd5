/*
 * A file appended to, as the door policy opens one: created when missing
 * (0666 less the umask, as any new file), its mode kept otherwise (an
 * append never changes it), a symlink followed to its file; opened without
 * waiting, so that a FIFO with no reader fails at once instead of hanging
 * the process; only a regular file unless the door allows any. Each write then goes through
 * writeAll() (write_all.h), whole or with the system's reason.
 */
#ifndef DOORS_APPENDING_FILE_H
#define DOORS_APPENDING_FILE_H

#include <string>

struct AppendingFile {
    int fd = -1;
    bool created = false;  // this open made the file
};

// A regular file only (|anyFileType| false) is opened for reading too,
// where its mode allows, so that what it holds can be judged through the
// same descriptor (record_files.h); a FIFO so opened is refused unwritten.

// One output a process appends to, as plain values, for code that checks
// it in place (a shared library keeps the door policy to itself).
struct AppendingDoor {
    const char* option = "";  // how the user named it: "--log", "OSMET_RECORD_FILE"
    const char* path = nullptr;
    // Of its kind: null, any text (no NUL in its first bytes); else as
    // Door::isOwnKind, |kind| naming it.
    const char* kind = nullptr;
    bool (*isOwnKind)(const std::string& head) = nullptr;
    bool anyFileType = false;  // may be a FIFO, a terminal or a device
    // Another output of the process, compared with it only (the record
    // file beside a log), or null.
    const char* besideOption = "";
    const char* beside = nullptr;
};

// The door policy for |door| beside the process's own standard output and
// error (and |door.beside|): "" when it may be appended to, else the reason
// alone ("that is standard error", "not a regular file").
std::string refusedAppending(const AppendingDoor& door);

// Opens |path| for appending. "" or why not, as one reason: the system's
// ("No such file or directory", "Permission denied"), "not a regular
// file" or "a FIFO with no reader (No such device or address)". A FIFO
// with a reader or a device (|anyFileType|) is then written to blocking,
// as a pipe is.
std::string openAppending(const std::string& path, bool anyFileType, AppendingFile* file);
// Closes the file: 0, or the errno of why the close failed.
int closeAppending(AppendingFile* file);
// Closes the file and, when this open made it and nothing was written to
// it, removes it: a refusal that comes later leaves nothing behind.
void abandonAppending(const std::string& path, AppendingFile* file);

#endif  // DOORS_APPENDING_FILE_H
