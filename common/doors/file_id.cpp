/*
 * Turns a path or a descriptor into a FileTarget and compares two of them. What stat finds is
 * known by its device and inode; what it does not find is known by its last name joined to the
 * real path of its directory. streamNamed works apart from this, by the spelling of the path and
 * of the links it passes through.
 */
#include "doors/file_id.h"

#include <stdlib.h>
#include <unistd.h>

namespace {

FileTarget targetOf(const struct stat& st) {
    FileTarget t;
    t.exists = true;
    t.regular = S_ISREG(st.st_mode);
    t.charDevice = S_ISCHR(st.st_mode);
    t.id = fileIdOf(st);
    return t;
}

// N of "PREFIXN", or -1.
int numberAfter(const std::string& path, const std::string& prefix) {
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < path.size(); ++i) {
        // n is tested before each new digit is added, so it never passes 1000009 and cannot
        // overflow.
        if (path[i] < '0' || path[i] > '9' || n > 100000) return -1;
        n = n * 10 + (path[i] - '0');
    }
    return n;
}

int streamByName(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        const int n = numberAfter(path, prefix);
        if (n >= 0) return n;
    }
    return -1;
}

}  // namespace

FileTarget fileTarget(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return targetOf(st);
    FileTarget t;
    t.dangling = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    const size_t slash = path.rfind('/');
    // The slash stays with the directory, so "/x" gives "/" and not an empty string; "./b" and "b"
    // both resolve to the working directory's path plus "/b".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char* real = realpath(dir.c_str(), nullptr);
    t.resolved = real != nullptr ? std::string(real) + "/" + name : path;
    free(real);
    return t;
}

int streamNamed(const std::string& path) {
    std::string p = path;
    for (int links = 0; links < 16; ++links) {
        // Each name is tested before its link is read: reading /proc/self/fd/1 would give the file
        // behind it and lose the 1.
        const int fd = streamByName(p);
        if (fd >= 0) return fd;
        char target[4096];
        const ssize_t n = readlink(p.c_str(), target, sizeof(target) - 1);
        if (n <= 0) return -1;
        const std::string to(target, static_cast<size_t>(n));
        const size_t slash = p.rfind('/');
        // A relative link is read from its own directory: "d/l" holding "../x" becomes "d/../x".
        p = to[0] == '/' || slash == std::string::npos ? to : p.substr(0, slash + 1) + to;
    }
    return -1;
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
