#include "doors/record_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint16_t loadLe16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool isHeader(const unsigned char* p, RecordShape shape) {
    return loadLe16(p) == shape.length && loadLe16(p + 2) == shape.logCode;
}

// False when the 4 bytes at |at| of |fd| are not a record header of
// |shape|; true when they are, or cannot be read at all (a file open for
// writing only: its size is still checked).
bool headerAt(int fd, off_t at, RecordShape shape) {
    unsigned char head[4];
    size_t got = 0;
    while (got < sizeof(head)) {
        const ssize_t n = pread(fd, head + got, sizeof(head) - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EBADF && got == 0) return true;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return isHeader(head, shape);
}

}  // namespace

bool startsWithRecordHeader(const std::string& head, RecordShape shape) {
    if (head.empty()) return true;
    return head.size() >= 4 && isHeader(reinterpret_cast<const unsigned char*>(head.data()), shape);
}

std::string shellQuoted(const std::string& name) {
    std::string quoted = "'";
    for (char c : name) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string recordFileFault(int fd, off_t size, const std::string& name, RecordShape shape) {
    if (size == 0) return "";
    if (!headerAt(fd, 0, shape)) {
        return "it does not hold records (its first bytes are not a record header)";
    }
    const off_t length = shape.length;
    const off_t whole = size / length * length;
    if (whole != size) {
        return "it ends in a torn record: the " + std::to_string(size - whole) +
               " bytes from byte " + std::to_string(whole) +
               " are not a whole record; to keep the " + std::to_string(whole / length) +
               " whole records before it: truncate -s " + std::to_string(whole) + " " +
               shellQuoted(name);
    }
    if (!headerAt(fd, whole - length, shape)) {
        return "its last record, at byte " + std::to_string(whole - length) +
               ", has no record header";
    }
    return "";
}

std::string recordFileFaultAt(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    std::string why;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A lock that cannot be had (a file system without flock) leaves
        // the check as it is: a record being appended is then a rare race.
        const bool locked = flock(fd, LOCK_SH) == 0;
        if (fstat(fd, &st) == 0) why = recordFileFault(fd, st.st_size, path, RecordShape());
        if (locked) flock(fd, LOCK_UN);
    }
    close(fd);
    return why;
}
