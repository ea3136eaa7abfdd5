/*
 * Files as the system knows them: two names of one file (a link, a
 * symlink, "./a" and "a") are one file. Every same-file check of the door
 * policy compares these.
 */
#ifndef DOORS_FILE_ID_H
#define DOORS_FILE_ID_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

struct FileId {
    dev_t dev;
    ino_t ino;
};

inline FileId fileIdOf(const struct stat& st) {
    return FileId{st.st_dev, st.st_ino};
}

inline bool sameFile(const FileId& a, const FileId& b) {
    return a.dev == b.dev && a.ino == b.ino;
}

// A file a door names: an existing file by device and inode (symlinks
// followed), a file still to be made by its path with its directory
// resolved. Two names of one file compare equal either way.
struct FileTarget {
    bool exists = false;
    bool regular = false;     // an existing regular file
    bool dangling = false;    // a symlink whose target does not exist
    bool charDevice = false;  // an existing character device (/dev/null, a terminal)
    FileId id{0, 0};
    std::string resolved;  // a file still to be made
};

FileTarget fileTarget(const std::string& path);
// The descriptor a path names when it is one of a process's streams by
// name (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
// /proc/thread-self/fd/N, or a symlink to one), else -1.
int streamNamed(const std::string& path);
// Standard input or output (fd 0 or 1) as the system knows it.
FileTarget descriptorTarget(int fd);
bool sameTarget(const FileTarget& a, const FileTarget& b);

#endif  // DOORS_FILE_ID_H
