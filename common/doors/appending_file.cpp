#include "doors/appending_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "doors/door_check.h"

std::string refusedAppending(const AppendingDoor& door) {
    std::vector<Door> doors(1);
    doors[0].option = door.option;
    doors[0].path = door.path;
    doors[0].output = true;
    doors[0].appends = true;
    doors[0].kind = door.kind;
    doors[0].isOwnKind = door.isOwnKind;
    doors[0].anyFileType = door.anyFileType;
    if (door.beside != nullptr && *door.beside != '\0') {
        Door beside;
        beside.option = door.besideOption;
        beside.path = door.beside;
        beside.output = true;
        beside.comparedOnly = true;
        doors.push_back(beside);
    }
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        Door stream;
        stream.option = fd == STDOUT_FILENO ? "standard output" : "standard error";
        stream.path = "-";
        stream.stream = fd;
        stream.output = true;
        stream.comparedOnly = true;
        doors.push_back(stream);
    }
    return doorRefusal(doors).why;
}

std::string openAppending(const std::string& path, bool anyFileType, AppendingFile* file) {
    // A FIFO opened for reading and writing does not wait for a reader, so
    // a regular-only door is opened so when it may be read; for one that
    // may be a FIFO, write-only and non-blocking fails at once without one.
    int mode = anyFileType ? O_WRONLY : O_RDWR;
    int kFlags = mode | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    file->created = false;
    int fd = open(path.c_str(), kFlags);
    if (fd < 0 && errno == EACCES && mode == O_RDWR) {  // may be written, not read
        kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
        fd = open(path.c_str(), kFlags);
    }
    for (int tries = 0; fd < 0 && errno == ENOENT && tries < 8; ++tries) {
        // Missing: made here, unless another process made it meanwhile.
        fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            file->created = true;
        } else if (errno == EEXIST) {
            fd = open(path.c_str(), kFlags);
        } else {
            break;
        }
    }
    struct stat st;
    if (fd < 0 && errno == ENXIO && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        return "a FIFO with no reader (No such device or address)";
    }
    if (fd < 0) return strerror(errno);
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return strerror(error);
    }
    if (!S_ISREG(st.st_mode) && !anyFileType) {
        close(fd);
        return "not a regular file";
    }
    // Opened: a pipe or a terminal with a reader is written to as any pipe is.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file->fd = fd;
    return "";
}

int closeAppending(AppendingFile* file) {
    if (file->fd < 0) return 0;
    const int error = close(file->fd) != 0 ? errno : 0;
    file->fd = -1;
    return error;
}

void abandonAppending(const std::string& path, AppendingFile* file) {
    struct stat st;
    const bool empty =
            file->fd >= 0 && fstat(file->fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    struct stat now;
    // Only the file this open made, still at its name and still empty.
    const bool same = empty && stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
                      now.st_ino == st.st_ino;
    if (file->created && same) unlink(path.c_str());
    closeAppending(file);
}
