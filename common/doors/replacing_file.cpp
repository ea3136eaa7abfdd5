#include "doors/replacing_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "doors/signals.h"

namespace {

// The file |path| names: a symlink's target, followed to its end.
std::string writtenThrough(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;  // dangling: the door check refuses it
    const std::string target = real;
    free(real);
    return target;
}

// Syncs the folder that holds |path|, so that a rename into it lasts. A
// filesystem that cannot sync a folder (EINVAL) keeps its renames anyway.
int syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    close(fd);
    return error;
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int openReplacing(const std::string& path, const char* tool, ReplacingFile* file) {
    file->path = writtenThrough(path);
    const size_t slash = file->path.rfind('/');
    file->temporary =
            (slash == std::string::npos ? std::string() : file->path.substr(0, slash + 1)) + "." +
            tool + "-XXXXXX";
    struct stat st;
    const bool exists = stat(file->path.c_str(), &st) == 0;
    // A file the user may not write is not replaced, as cp does not write it.
    if (exists && access(file->path.c_str(), W_OK) != 0) return errno;
    const mode_t mode = exists ? (st.st_mode & 07777) : newFileMode();
    file->fd = mkstemp(&file->temporary[0]);
    if (file->fd < 0) return errno;
    holdTemporary(file->temporary.c_str());
    // Its owner and group kept where the user may keep them (root may).
    if (exists && fchown(file->fd, st.st_uid, st.st_gid) != 0) errno = 0;
    if (fchmod(file->fd, mode) != 0) {
        const int error = errno;
        abandonReplacing(file);
        return error;
    }
    return 0;
}

int commitReplacing(ReplacingFile* file) {
    int error = fsync(file->fd) != 0 && errno != EINVAL ? errno : 0;
    if (close(file->fd) != 0 && error == 0) error = errno;
    file->fd = -1;
    if (error == 0 && rename(file->temporary.c_str(), file->path.c_str()) != 0) error = errno;
    if (error != 0) unlink(file->temporary.c_str());
    releaseTemporary(file->temporary.c_str());
    return error == 0 ? syncFolderOf(file->path) : error;
}

void abandonReplacing(ReplacingFile* file) {
    if (file->fd >= 0) close(file->fd);
    file->fd = -1;
    unlink(file->temporary.c_str());
    releaseTemporary(file->temporary.c_str());
}
