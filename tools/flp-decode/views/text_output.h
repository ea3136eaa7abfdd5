/*
 * Where flp-decode's text goes: standard output in flushed pieces, and an
 * export through a file replaced whole (doors/replacing_file.h). Every
 * failed write is kept with its errno, so that nothing is lost unseen.
 */
#ifndef FLP_TEXT_OUTPUT_H
#define FLP_TEXT_OUTPUT_H

#include <functional>
#include <string>

#include "views/value_format.h"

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
// Writes the buffer out, then |n| bytes of |data| straight from where they
// are (no copy through the buffer); false once a write has failed.
bool writeThrough(Output* out, const char* data, size_t n);
void reportWriteError(const Output& out);

// Writes an export to |path| as |write| hands it on, in pieces, replaced
// whole once written: a failed export leaves what was there before. "-" is
// standard output. Says why on stderr when it fails.
bool writeExport(const std::string& path, const std::function<void(Output*)>& write);

#endif  // FLP_TEXT_OUTPUT_H
