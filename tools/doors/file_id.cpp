#include "doors/file_id.h"

#include <stdlib.h>
#include <unistd.h>

namespace {

FileTarget targetOf(const struct stat& st) {
    FileTarget t;
    t.exists = true;
    t.regular = S_ISREG(st.st_mode);
    t.id = fileIdOf(st);
    return t;
}

}  // namespace

FileTarget fileTarget(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return targetOf(st);
    FileTarget t;
    t.dangling = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // With /data as the working directory, "a" and "./a" both become "/data/a"; if the directory
    // cannot be resolved, the path stays as given.
    char* real = realpath(dir.c_str(), nullptr);
    t.resolved = real != nullptr ? std::string(real) + "/" + name : path;
    free(real);
    return t;
}

FileTarget descriptorTarget(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0) return targetOf(st);
    FileTarget t;
    t.resolved = fd == STDOUT_FILENO ? "<standard output>" : "<standard input>";
    return t;
}

bool sameTarget(const FileTarget& a, const FileTarget& b) {
    if (a.exists != b.exists) return false;
    return a.exists ? sameFile(a.id, b.id) : a.resolved == b.resolved;
}
