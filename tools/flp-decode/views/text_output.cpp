/*
 * Gathers text in a buffer and passes it on to a descriptor or a string. The error field is
 * sticky: once it is set, later descriptor writes are skipped, and writeExport reads it to choose
 * between committing and abandoning the new file.
 */
#include "views/text_output.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "doors/replacing_file.h"
#include "doors/words_stream.h"
#include "doors/write_all.h"

bool flush(Output* out) {
    if (out->keep != nullptr) {
        out->keep->append(out->buffer.data() == nullptr ? "" : out->buffer.data(),
                          out->buffer.size());
    } else if (out->error == 0 && !out->buffer.empty()) {
        writeAll(out->fd, out->buffer.data(), out->buffer.size(), &out->error);
    }
    // Emptied after a failure too, so a caller that carries on does not pile up text.
    out->buffer.clear();
    return out->error == 0;
}

bool writeThrough(Output* out, const char* data, size_t n) {
    // Flushing first keeps the buffered bytes ahead of |data|.
    if (!flush(out)) return false;
    if (out->keep != nullptr) {
        out->keep->append(data, n);
    } else if (n > 0) {
        writeAll(out->fd, data, n, &out->error);
    }
    return out->error == 0;
}

void reportWriteError(const Output& out) {
    sayOn(STDERR_FILENO,
          strprintf("flp-decode: cannot write %s: %s", out.name.c_str(), strerror(out.error)));
}

// |write| must flush its last piece itself, as nothing here does so once it returns.
bool writeExport(const std::string& path, const std::function<void(Output*)>& write) {
    Output out;
    out.name = path == "-" ? "standard output" : path;
    if (path == "-") {
        out.fd = STDOUT_FILENO;
        write(&out);
        if (out.error == 0) return true;
        reportWriteError(out);
        return false;
    }
    ReplacingFile file;
    out.error = openReplacing(path, "flp-decode", &file);
    if (out.error != 0) {
        reportWriteError(out);
        return false;
    }
    out.fd = file.fd;
    write(&out);
    if (out.error != 0) {
        abandonReplacing(&file);
    } else {
        // The commit can fail as well, and is reported like a failed write.
        out.error = commitReplacing(&file);
    }
    if (out.error == 0) return true;
    reportWriteError(out);
    return false;
}
