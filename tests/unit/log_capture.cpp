/*
 * Keeps the lines liblog passes to its logger hook in one vector, each split into function, line
 * and text; a mutex guards it, and readers get a copy.
 */
#include "log_capture.h"

#include <android/log.h>
#include <stdlib.h>

#include <mutex>
#include <regex>

namespace {

std::mutex gMutex;
std::vector<LogLine> gLines;

LogLine parse(int priority, const char* tag, const char* message) {
    // The class [\s\S] also matches newlines, which a dot would not, so "f:12] a" gives f, 12 and
    // all of the text.
    static const std::regex kPrefix(R"(^([A-Za-z_][A-Za-z0-9_]*):([0-9]+)\] ([\s\S]*)$)");
    LogLine line{priority, tag != nullptr ? tag : "", "", -1, message, message};
    std::cmatch m;
    if (std::regex_match(message, m, kPrefix)) {
        line.function = m[1];
        line.line = atoi(m[2].str().c_str());
        line.text = m[3];
    }
    return line;
}

void captureLogger(const struct __android_logger_data* data, const char* message) {
    std::lock_guard<std::mutex> lock(gMutex);
    gLines.push_back(parse(data->priority, data->tag, message));
}

}  // namespace

void startLogCapture() {
    __android_log_set_logger(captureLogger);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    std::lock_guard<std::mutex> lock(gMutex);
    gLines.clear();
}

std::vector<LogLine> capturedLogs() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLines;
}
