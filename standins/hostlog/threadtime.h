/*
 * The head of a line in logcat's threadtime format, as `adb logcat -v
 * threadtime` prints it:
 *
 *   12-22 20:37:00.123  6281  6282 V KELTRA_DIAG_JNI:
 *
 * local time to the millisecond, pid and tid right-aligned in five columns,
 * the priority letter, the tag padded to eight, ": ". Byte for byte what
 * snprintf(buf, 128, "%.*s.%03ld %5d %5d %c %-8s: ", ...) over strftime's
 * "%m-%d %H:%M:%S" gives (cut at 127 bytes, as that did), without either:
 * the local time of a second is worked out once per thread and second,
 * the numbers are written with std::to_chars.
 */
#ifndef HOSTLOG_THREADTIME_H
#define HOSTLOG_THREADTIME_H

#include <stddef.h>
#include <time.h>

constexpr size_t kThreadtimeHeadMax = 127;

// The priority's letter: V D I W E F S, '?' for any other.
char threadtimePriorityLetter(int priority);

// Writes the head into |out| (room for kThreadtimeHeadMax + 1 bytes, NUL
// ended); returns its length. |tag| null: an empty tag.
size_t threadtimeHead(const timespec& now, int pid, int tid, int priority, const char* tag,
                      char* out);

#endif  // HOSTLOG_THREADTIME_H
