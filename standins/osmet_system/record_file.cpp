#include "record_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "doors/appending_file.h"
#include "doors/record_files.h"
#include "osmet_record_header.h"
#include "record_append.h"

namespace {

using Failure = AppendFailure;

Failure failure(const char* what, const std::string& reason) {
    Failure f;
    f.what = what;
    f.reason = reason;
    return f;
}

Failure failure(const char* what, int error) {
    return failure(what, std::string(strerror(error)));
}

std::mutex gReportMutex;  // guards gReport and gLastError; held for no system call
DeliveryReport gReport;
std::string gLastError;

void report(const std::string& path, const Failure& f) {
    if (!f.cutBack.empty()) {
        fprintf(stderr, "osmet stand-in: %s: cannot cut back a torn record: %s\n", path.c_str(),
                f.cutBack.c_str());
    }
    const std::string line = path + ": " + f.what + ": " + f.reason;
    {
        std::lock_guard<std::mutex> lock(gReportMutex);
        ++gReport.failed;
        gLastError = line;
    }
    fprintf(stderr, "osmet stand-in: record not delivered: %s\n", line.c_str());
}

void reportDelivered(size_t length) {
    std::lock_guard<std::mutex> lock(gReportMutex);
    ++gReport.records;
    gReport.bytes += length;
}

// The record file as this process holds it open, between records.
struct OpenRecordFile {
    std::string path;  // as OSMET_RECORD_FILE named it
    dev_t dev = 0;
    ino_t ino = 0;
    pid_t pid = 0;  // the process that opened it: a forked child opens its own
    int fd = -1;
    AppendQueue queue;  // this process's threads' records (record_append.h)

    ~OpenRecordFile() {
        if (close(fd) != 0) report(path, failure("cannot close", errno));
    }
};

// The file the last record went to. Its mutex is held only to copy or swap
// the pointer. Never destroyed: threads may still deliver while the process
// exits, and the system closes the file then.
std::mutex gCurrentMutex;
std::shared_ptr<OpenRecordFile>* const gCurrent = new std::shared_ptr<OpenRecordFile>();

std::shared_ptr<OpenRecordFile> currentFile() {
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    return *gCurrent;
}

bool sameFile(const struct stat& st, const OpenRecordFile& file) {
    return st.st_dev == file.dev && st.st_ino == file.ino;
}

// True when |file| is the file at |path| now, opened by this process, and
// neither standard output nor error has become it since the door policy
// passed it (the only hazard of the policy's that the same file at the
// same name can come to).
bool stillAt(const OpenRecordFile& file, const std::string& path) {
    if (file.path != path || file.pid != getpid()) return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !sameFile(st, file)) return false;
    for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fstat(stream, &st) == 0 && sameFile(st, file)) return false;
    }
    return true;
}

// Opens the file at |path| (made when missing) and makes it the current
// one; the one it replaces is closed by whoever lets it go last.
std::shared_ptr<OpenRecordFile> openAt(const std::string& path, Failure* why) {
    AppendingFile opened;
    const std::string reason = openAppending(path, false, &opened);
    if (!reason.empty()) {
        *why = failure("cannot open", reason);
        return nullptr;
    }
    auto file = std::make_shared<OpenRecordFile>();
    file->path = path;
    file->pid = getpid();
    file->fd = opened.fd;
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
        *why = failure("cannot stat", errno);
        return nullptr;
    }
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    std::shared_ptr<OpenRecordFile> replaced;
    {
        std::lock_guard<std::mutex> lock(gCurrentMutex);
        replaced = std::move(*gCurrent);
        *gCurrent = file;
    }
    return file;
}

bool anyHead(const std::string&) {
    return true;  // the kind is judged under the lock (record_append.h)
}

// The file to append to at |path|: the one open while it is still there,
// else, through the door policy (common/doors), the file at the name now:
// not this process's standard output or error, a regular file or none yet
// (a FIFO or a device is never written to: it is opened without blocking
// and refused). Null, and why, when there is none.
std::shared_ptr<OpenRecordFile> fileAt(const std::string& path, Failure* why) {
    std::shared_ptr<OpenRecordFile> file = currentFile();
    if (file != nullptr && stillAt(*file, path)) return file;
    AppendingDoor door;
    door.option = "OSMET_RECORD_FILE";
    door.path = path.c_str();
    door.isOwnKind = anyHead;
    const std::string refused = refusedAppending(door);
    if (!refused.empty()) {
        *why = failure("cannot append", refused);
        return nullptr;
    }
    return openAt(path, why);
}

}  // namespace

// Whole records of this one's length and log code and nothing else are
// appended to (record_append.h).
void deliverToRecordFile(const uint8_t* bytes, size_t length) {
    const char* named = getenv("OSMET_RECORD_FILE");
    if (named == nullptr || *named == '\0') return;
    const std::string path = named;
    Failure f;
    const std::shared_ptr<OpenRecordFile> file = fileAt(path, &f);
    if (file == nullptr) return report(path, f);
    PendingRecord record;
    record.bytes = bytes;
    record.length = length;
    record.shape.length = static_cast<uint16_t>(length);
    memcpy(&record.shape.logCode, bytes + offsetof(OsmetRecordHeader, logCode),
           sizeof(record.shape.logCode));
    f = appendQueued(file->fd, file->path, &file->queue, &record);
    if (f.what != nullptr) return report(path, f);
    reportDelivered(length);
}

DeliveryReport deliveryReport() {
    std::lock_guard<std::mutex> lock(gReportMutex);
    return gReport;
}

const char* lastDeliveryError() {
    std::lock_guard<std::mutex> lock(gReportMutex);
    return gLastError.c_str();
}

std::string lastDeliveryErrorCopy() {
    std::lock_guard<std::mutex> lock(gReportMutex);
    return gLastError;
}
