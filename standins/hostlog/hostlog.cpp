// JNI side of keltra.hostlog.HostLog: liblog's logger hook and minimum
// priority, driven from Java. Every line it writes or keeps is in logcat's
// threadtime format, as `adb logcat -v threadtime` prints it:
//
//   12-22 20:37:00.123  6281  6282 V KELTRA_DIAG_JNI: populateFlpBatch:226] ...
//
// (local time, pid and tid right-aligned in five columns, the priority
// letter, the tag padded to eight: threadtime.h). Only the host's line
// format changes; what the library passes to __android_log_print is
// untouched (liblog formats the message, its %f included, before the
// logger is handed it).
//
// A log file goes through the door policy (common/doors): not the record
// file ($OSMET_RECORD_FILE) nor this process's standard output or error,
// text if it exists, opened without waiting (a FIFO with no reader fails at
// once) and appended to, its mode kept. Each line is written with one
// write() as it is logged, nothing buffered: a process killed at any point
// (kill -9 included) has written every line logged before the record that
// followed it was delivered. A line that cannot be written whole (a full
// disk, RLIMIT_FSIZE) is cut back off a regular file, as a torn record is,
// and no line is written after it: the log ends in whole lines. A log that
// ends in a partial line someone else left is refused, not glued onto.
#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "doors/appending_file.h"
#include "doors/write_all.h"
#include "threadtime.h"

namespace {

std::mutex gMutex;
std::vector<std::string> gLines;
int gFd = -1;         // STDERR_FILENO, or the file named last
bool gOwnFd = false;  // gFd is a file logcatTo() opened
int gWriteError = 0;  // errno of the first line that could not be written to gFd

// The whole line, in logcat's threadtime format (threadtime.h), in a
// buffer of the calling thread's, then |end| ("" or "\n").
const std::string& threadtime(const struct __android_logger_data* data, const char* message,
                              const char* end) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char head[kThreadtimeHeadMax + 1];
    const size_t n =
            threadtimeHead(now, static_cast<int>(getpid()), static_cast<int>(syscall(SYS_gettid)),
                           data->priority, data->tag, head);
    thread_local std::string line;
    line.assign(head, n);
    line += message;
    line += end;
    return line;
}

void memoryLogger(const struct __android_logger_data* data, const char* message) {
    std::string line = threadtime(data, message, "");
    std::lock_guard<std::mutex> lock(gMutex);
    gLines.push_back(std::move(line));
}

void fileLogger(const struct __android_logger_data* data, const char* message) {
    const std::string& line = threadtime(data, message, "\n");
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFd < 0 || gWriteError != 0) return;
    struct stat st;
    const bool regular = fstat(gFd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t before = regular ? lseek(gFd, 0, SEEK_END) : 0;  // where the line begins
    int error = 0;
    if (writeAll(gFd, line.data(), line.size(), &error)) return;
    gWriteError = error;
    if (regular && before >= 0 && ftruncate(gFd, before) != 0) {
        // The cut failed too: the partial line stays; the reason said is the write's.
    }
}

// Why the log at |path| may not be appended to as it ends: "" when it is
// empty, ends in a newline, is no regular file or cannot be read.
std::string partialLineFault(const char* path, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return "";
    const int in = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return "";
    struct stat same;
    char last = '\n';
    if (fstat(in, &same) == 0 && same.st_dev == st.st_dev && same.st_ino == st.st_ino &&
        pread(in, &last, 1, same.st_size - 1) != 1) {
        last = '\n';
    }
    close(in);
    return last == '\n' ? "" : "it ends in a partial line; not appending behind it";
}

// From now on, the lines go to |path| (null: standard error). "" or why
// the file may not be appended to, the system's reason or the door
// policy's ("that is standard output", "not a regular file").
std::string logTo(const char* path) {
    int fd = STDERR_FILENO;
    if (path != nullptr) {
        AppendingDoor door;
        door.option = "the log";
        door.path = path;
        door.kind = "a text file";
        door.anyFileType = true;  // /dev/null, a terminal, a pipe with a reader
        door.besideOption = "OSMET_RECORD_FILE";
        door.beside = getenv("OSMET_RECORD_FILE");
        std::string why = refusedAppending(door);
        if (!why.empty()) return why;
        AppendingFile file;
        why = openAppending(path, true, &file);
        if (!why.empty()) return why;
        why = partialLineFault(path, file.fd);
        if (!why.empty()) {
            abandonAppending(path, &file);
            return why;
        }
        fd = file.fd;
    }
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gOwnFd) close(gFd);
        gFd = fd;
        gOwnFd = path != nullptr;
        gWriteError = 0;
    }
    __android_log_set_logger(fileLogger);
    return "";
}

// Why |path| from Java could not be logged to, or "".
std::string logTo(JNIEnv* env, jstring path) {
    if (path == nullptr) return logTo(nullptr);
    const char* p = env->GetStringUTFChars(path, nullptr);
    if (p == nullptr) return "out of memory";  // OutOfMemoryError pending
    const std::string why = logTo(p);
    env->ReleaseStringUTFChars(path, p);
    return why;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_keltra_hostlog_HostLog_setMinimumPriority(JNIEnv*, jclass, jint p) {
    __android_log_set_minimum_priority(p);
}

JNIEXPORT void JNICALL Java_keltra_hostlog_HostLog_captureToMemory(JNIEnv*, jclass) {
    __android_log_set_logger(memoryLogger);
}

JNIEXPORT jobjectArray JNICALL Java_keltra_hostlog_HostLog_takeCaptured(JNIEnv* env, jclass) {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        lines.swap(gLines);
    }
    jclass stringClass = env->FindClass("java/lang/String");
    if (stringClass == nullptr) return nullptr;
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    if (out == nullptr) return nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        jstring s = env->NewStringUTF(lines[i].c_str());
        if (s == nullptr) return nullptr;  // OutOfMemoryError pending
        env->SetObjectArrayElement(out, static_cast<jsize>(i), s);
        env->DeleteLocalRef(s);
    }
    return out;
}

// |path| null: standard error. False when the file may not be appended to.
JNIEXPORT jboolean JNICALL Java_keltra_hostlog_HostLog_logcatTo(JNIEnv* env, jclass, jstring path) {
    return logTo(env, path).empty() ? JNI_TRUE : JNI_FALSE;
}

// The same; null when the file was opened, else the reason it was not.
JNIEXPORT jstring JNICALL Java_keltra_hostlog_HostLog_appendLogcatTo(JNIEnv* env, jclass,
                                                                     jstring path) {
    const std::string why = logTo(env, path);
    if (why.empty() || env->ExceptionCheck()) return nullptr;
    return env->NewStringUTF(why.c_str());
}

// Null when every line reached the log, else the reason the first did not.
JNIEXPORT jstring JNICALL Java_keltra_hostlog_HostLog_flushLog(JNIEnv* env, jclass) {
    int error;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        error = gWriteError;
    }
    return error == 0 ? nullptr : env->NewStringUTF(strerror(error));
}

}  // extern "C"
