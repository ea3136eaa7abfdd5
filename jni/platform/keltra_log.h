/*
 * The library's one logging macro. Every line is prefixed "func:line] " with
 * the bare name of the enclosing function and the line of the statement.
 * Each source file defines LOG_TAG before including this header.
 */
#ifndef KELTRA_PLATFORM_KELTRA_LOG_H
#define KELTRA_PLATFORM_KELTRA_LOG_H

#include <android/log.h>

#ifndef LOG_TAG
#error "define LOG_TAG before including keltra_log.h"
#endif

#define KLOG(priority, fmt, ...) \
    __android_log_print((priority), LOG_TAG, "%s:%d] " fmt, __func__, __LINE__, ##__VA_ARGS__)

#endif  // KELTRA_PLATFORM_KELTRA_LOG_H
