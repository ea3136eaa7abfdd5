// JNI side of keltra.hostlog.HostLog: liblog's logger hook and minimum
// priority, driven from Java.
#include <android/log.h>
#include <jni.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gMutex;
std::vector<std::string> gLines;
FILE* gFile = nullptr;

void memoryLogger(const struct __android_logger_data* data, const char* message) {
    std::lock_guard<std::mutex> lock(gMutex);
    gLines.push_back(std::to_string(data->priority) + " " + (data->tag ? data->tag : "") + " " +
                     message);
}

void fileLogger(const struct __android_logger_data* data, const char* message) {
    static const char kLetters[] = "  VDIWEFS";
    const int p = data->priority;
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile == nullptr) return;
    fprintf(gFile, "%s %c %s\n", data->tag ? data->tag : "", p >= 2 && p <= 8 ? kLetters[p] : '?',
            message);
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
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    for (size_t i = 0; i < lines.size(); ++i) {
        jstring s = env->NewStringUTF(lines[i].c_str());
        env->SetObjectArrayElement(out, static_cast<jsize>(i), s);
        env->DeleteLocalRef(s);
    }
    return out;
}

JNIEXPORT void JNICALL Java_keltra_hostlog_HostLog_writeToFile(JNIEnv* env, jclass, jstring path) {
    const char* p = env->GetStringUTFChars(path, nullptr);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gFile != nullptr) fclose(gFile);
        gFile = fopen(p, "a");
    }
    env->ReleaseStringUTFChars(path, p);
    __android_log_set_logger(fileLogger);
}

}  // extern "C"
