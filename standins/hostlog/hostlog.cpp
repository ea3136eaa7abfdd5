// JNI side of keltra.hostlog.HostLog: liblog's logger hook and minimum
// priority, driven from Java. Every line it writes or keeps is in logcat's
// threadtime format, as `adb logcat -v threadtime` prints it:
//
//   12-22 20:37:00.123  6281  6282 V KELTRA_DIAG_JNI: populateFlpBatch:226] ...
//
// (local time, pid and tid right-aligned in five columns, the priority
// letter, the tag padded to eight). Only the host's line format changes;
// what the library passes to __android_log_print is untouched.
#include <android/log.h>
#include <errno.h>
#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gMutex;
std::vector<std::string> gLines;
FILE* gFile = nullptr;  // stderr, or the file named last
int gWriteError = 0;    // errno of the first line that could not be written to gFile

char priorityLetter(int priority) {
    static const char kLetters[] = "??VDIWEFS";  // ANDROID_LOG_VERBOSE is 2
    return priority >= 0 && priority <= 8 ? kLetters[priority] : '?';
}

std::string threadtime(const struct __android_logger_data* data, const char* message) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char head[64];
    const size_t n = strftime(head, sizeof(head), "%m-%d %H:%M:%S", &local);
    char line[128];
    snprintf(line, sizeof(line), "%.*s.%03ld %5d %5d %c %-8s: ", static_cast<int>(n), head,
             now.tv_nsec / 1000000, static_cast<int>(getpid()),
             static_cast<int>(syscall(SYS_gettid)), priorityLetter(data->priority),
             data->tag != nullptr ? data->tag : "");
    return std::string(line) + message;
}

void memoryLogger(const struct __android_logger_data* data, const char* message) {
    std::string line = threadtime(data, message);
    std::lock_guard<std::mutex> lock(gMutex);
    gLines.push_back(std::move(line));
}

void fileLogger(const struct __android_logger_data* data, const char* message) {
    const std::string line = threadtime(data, message);
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile == nullptr) return;
    // A file is flushed by flushLog() or at exit; stderr is not buffered.
    if (fprintf(gFile, "%s\n", line.c_str()) < 0 && gWriteError == 0) gWriteError = errno;
}

// Flushes the file; the first write error since logcatTo(), or 0.
int flushLocked() {
    if (gFile != nullptr && fflush(gFile) != 0 && gWriteError == 0) gWriteError = errno;
    return gWriteError;
}

void flushAtExit() {
    std::lock_guard<std::mutex> lock(gMutex);
    flushLocked();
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

// |path| null: standard error. False when the file cannot be opened.
JNIEXPORT jboolean JNICALL Java_keltra_hostlog_HostLog_logcatTo(JNIEnv* env, jclass, jstring path) {
    FILE* f = stderr;
    if (path != nullptr) {
        const char* p = env->GetStringUTFChars(path, nullptr);
        if (p == nullptr) return JNI_FALSE;
        f = fopen(p, "a");
        env->ReleaseStringUTFChars(path, p);
        if (f == nullptr) return JNI_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gFile != nullptr && gFile != stderr) fclose(gFile);
        gFile = f;
        gWriteError = 0;
    }
    static const bool registered = atexit(flushAtExit) == 0;
    (void)registered;
    __android_log_set_logger(fileLogger);
    return JNI_TRUE;
}

// Null when every line reached the log, else the reason the first did not.
JNIEXPORT jstring JNICALL Java_keltra_hostlog_HostLog_flushLog(JNIEnv* env, jclass) {
    int error;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        error = flushLocked();
    }
    return error == 0 ? nullptr : env->NewStringUTF(strerror(error));
}

}  // extern "C"
