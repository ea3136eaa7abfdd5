/*
 * Where flp-decode writes: standard output in flushed pieces, and exports
 * through a temporary file renamed into place. Every failed write is kept
 * with its errno, so that nothing is lost unseen.
 */
#ifndef FLP_OUTPUT_FILES_H
#define FLP_OUTPUT_FILES_H

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "value_format.h"

// Output flushed in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 20;

// A file descriptor written in pieces, or a string that keeps them.
struct Output {
    int fd = -1;
    std::string name;  // for messages
    TextBuffer buffer;
    int error = 0;                // errno of the first failed write
    std::string* keep = nullptr;  // when set, the pieces go here instead
};

// Writes the buffer out and empties it; false once a write has failed.
bool flush(Output* out);
// The same once the buffer holds kFlushBytes or more.
inline bool flushIfFull(Output* out) {
    return out->buffer.size() < kFlushBytes || flush(out);
}
void reportWriteError(const Output& out);

// Writes all of [data, data + size) to |fd|; on failure sets |*error|.
bool writeAll(int fd, const char* data, size_t size, int* error);

// Writes an export to |path| as |write| hands it on, in pieces, through a
// temporary file beside it (".flp-decode-XXXXXX", which fits wherever
// |path|'s name fits), renamed into place once whole: a failed export
// leaves what was there before. "-" is standard output. Says why on stderr
// when it fails.
bool writeExport(const std::string& path, const std::function<void(Output*)>& write);

// A file, as the system knows it: two names of one file compare equal.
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

// An output as the system knows it: an existing file by device and inode
// (links followed), a file still to be made by its path with its
// directory resolved. Two names of one file compare equal either way.
struct OutputTarget {
    bool exists;
    bool regular;  // an existing regular file
    FileId id;
    std::string resolved;  // a file still to be made
};

OutputTarget outputTarget(const std::string& path);
OutputTarget standardOutputTarget();
bool sameTarget(const OutputTarget& a, const OutputTarget& b);

#endif  // FLP_OUTPUT_FILES_H
