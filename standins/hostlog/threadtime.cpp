#include "threadtime.h"

#include <string.h>

#include <charconv>

namespace {

// "MM-DD HH:MM:SS" of the last second this thread logged in.
struct LocalSecond {
    // Second 0 is a real time, so the initial value of second cannot mark an empty cache.
    bool known = false;
    time_t second = 0;
    char text[64];
    size_t length = 0;
};

thread_local LocalSecond tLocalSecond;

const LocalSecond& localSecond(time_t second) {
    LocalSecond& s = tLocalSecond;
    if (!s.known || s.second != second) {
        struct tm local;
        localtime_r(&second, &local);
        s.length = strftime(s.text, sizeof(s.text), "%m-%d %H:%M:%S", &local);
        s.second = second;
        s.known = true;
    }
    return s;
}

// Appends to a buffer of kThreadtimeHeadMax bytes, dropping what does not
// fit, as snprintf does.
struct Head {
    char* out;
    size_t length = 0;

    void add(const char* text, size_t n) {
        // Cannot wrap: length never passes kThreadtimeHeadMax.
        const size_t room = kThreadtimeHeadMax - length;
        if (n > room) n = room;
        memcpy(out + length, text, n);
        length += n;
    }
    void add(char c) { add(&c, 1); }
    void pad(char c, size_t n) {
        for (size_t i = 0; i < n; ++i) add(c);
    }
    // %<width>d, or %0<width>ld with |zeros|.
    void number(long value, size_t width, bool zeros) {
        // A 64-bit long takes at most 20 characters, sign included, so to_chars has room.
        char digits[24];
        char* end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
        const size_t n = static_cast<size_t>(end - digits);
        // n counts the sign: -1 at width 3 has n = 2, so one zero is added, giving "-01".
        if (zeros && value < 0) {  // the sign goes before the zeros
            add('-');
            pad('0', width > n ? width - n : 0);
            add(digits + 1, n - 1);
            return;
        }
        pad(zeros ? '0' : ' ', width > n ? width - n : 0);
        add(digits, n);
    }
};

}  // namespace

char threadtimePriorityLetter(int priority) {
    static const char kLetters[] = "??VDIWEFS";  // ANDROID_LOG_VERBOSE is 2
    return priority >= 0 && priority <= 8 ? kLetters[priority] : '?';
}

size_t threadtimeHead(const timespec& now, int pid, int tid, int priority, const char* tag,
                      char* out) {
    const LocalSecond& second = localSecond(now.tv_sec);
    Head head{out};
    head.add(second.text, second.length);
    head.add('.');
    head.number(now.tv_nsec / 1000000, 3, true);
    head.add(' ');
    head.number(pid, 5, false);
    head.add(' ');
    head.number(tid, 5, false);
    head.add(' ');
    head.add(threadtimePriorityLetter(priority));
    head.add(' ');
    const size_t tagLength = tag != nullptr ? strlen(tag) : 0;
    head.add(tag != nullptr ? tag : "", tagLength);
    head.pad(' ', tagLength < 8 ? 8 - tagLength : 0);
    head.add(": ", 2);
    out[head.length] = '\0';
    return head.length;
}
