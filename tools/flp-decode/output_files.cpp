/*
 * Pushes buffered output to a descriptor and decides whether two outputs are the same file. A
 * write error is kept in the Output, so callers can go on appending and check once at the end. A
 * named export is built in a temporary file and renamed into place, so a failure leaves the old
 * file as it was.
 */
#include "output_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

bool writeAll(int fd, const char* data, size_t size, int* error) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so it counts as EIO rather than looping forever.
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool flush(Output* out) {
    if (out->keep != nullptr) {
        out->keep->append(out->buffer.data() == nullptr ? "" : out->buffer.data(),
                          out->buffer.size());
    } else if (out->error == 0 && !out->buffer.empty()) {
        writeAll(out->fd, out->buffer.data(), out->buffer.size(), &out->error);
    }
    // Cleared even after an error, so later output is dropped instead of piling up in memory.
    out->buffer.clear();
    return out->error == 0;
}

void reportWriteError(const Output& out) {
    fprintf(stderr, "flp-decode: cannot write %s: %s\n", out.name.c_str(), strerror(out.error));
}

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
    // The temporary file sits in the target's directory because rename cannot cross file systems.
    const size_t slash = path.rfind('/');
    std::string tmp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                      ".flp-decode-XXXXXX";
    out.fd = mkstemp(&tmp[0]);
    if (out.fd < 0) {
        fprintf(stderr, "flp-decode: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    // umask can only be read by setting it. mkstemp creates the file as 0600; with a mask of 022
    // it becomes 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(out.fd, 0666 & ~mask);
    write(&out);
    // close can report a delayed write error; an earlier error is kept.
    if (close(out.fd) != 0 && out.error == 0) out.error = errno;
    if (out.error == 0 && rename(tmp.c_str(), path.c_str()) != 0) out.error = errno;
    if (out.error != 0) {
        unlink(tmp.c_str());
        reportWriteError(out);
        return false;
    }
    return true;
}

namespace {

OutputTarget targetOf(const struct stat& st) {
    OutputTarget t;
    t.exists = true;
    t.regular = S_ISREG(st.st_mode);
    t.id = fileIdOf(st);
    return t;
}

}  // namespace

OutputTarget outputTarget(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return targetOf(st);
    OutputTarget t;
    t.exists = false;
    t.regular = false;
    t.id = FileId{0, 0};
    // Resolving only the directory makes x.svg and ./x.svg compare equal before either exists.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char* real = realpath(dir.c_str(), nullptr);
    t.resolved = real != nullptr ? std::string(real) + "/" + name : path;
    free(real);
    return t;
}

OutputTarget standardOutputTarget() {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0) return targetOf(st);
    return OutputTarget{false, false, FileId{0, 0}, "<standard output>"};
}

bool sameTarget(const OutputTarget& a, const OutputTarget& b) {
    if (a.exists != b.exists) return false;
    return a.exists ? sameFile(a.id, b.id) : a.resolved == b.resolved;
}
