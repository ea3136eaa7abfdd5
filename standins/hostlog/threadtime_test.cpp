// threadtimeHead() against the formatting it replaced: strftime's
// "%m-%d %H:%M:%S" of localtime_r, then snprintf(buf, 128, "%.*s.%03ld %5d
// %5d %c %-8s: ", ...), kept here as it was, over random times (runs in
// one second, neighbouring and earlier seconds, around the zones' clock
// changes), pids, tids, priorities and tags (null, empty, up to past the
// 127-byte cut), from several threads at once. One CTest test per time
// zone (TZ set by CTest: localtime_r reads it once per process).
// Usage: threadtime_test [ROUNDS]
#include "threadtime.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The head as the host logger wrote it before threadtime.h.
std::string oldHead(const timespec& now, int pid, int tid, int priority, const char* tag) {
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char head[64];
    const size_t n = strftime(head, sizeof(head), "%m-%d %H:%M:%S", &local);
    char line[128];
    snprintf(line, sizeof(line), "%.*s.%03ld %5d %5d %c %-8s: ", static_cast<int>(n), head,
             now.tv_nsec / 1000000, pid, tid, threadtimePriorityLetter(priority),
             tag != nullptr ? tag : "");
    return line;
}

// UTC seconds of clock changes in the zones tested, 2026 and 1990.
const time_t kClockChanges[] = {
        1774746000,  // 2026-03-29 01:00 UTC, Europe
        1792890000,  // 2026-10-25 01:00 UTC, Europe
        1772953200,  // 2026-03-08 07:00 UTC, New York
        1793512800,  // 2026-11-01 06:00 UTC, New York
        1775314800,  // 2026-04-04 15:00 UTC, Lord Howe (half an hour)
        1791043200,  // 2026-10-03 15:00 UTC, Lord Howe
        638326800,   // 1990-03-25 01:00 UTC, Europe
        0,           // the epoch
        -1,          // the second before it
        INT_MAX,     // 2038-01-19 03:14:07 UTC
};

struct Sampler {
    std::mt19937_64 rng;
    std::uniform_int_distribution<int> die{0, 99};

    int pick(int below) { return static_cast<int>(rng() % static_cast<uint64_t>(below)); }

    time_t second(time_t last) {
        const int kind = die(rng);
        if (kind < 40) return last;                                      // the same second
        if (kind < 60) return last + 1;                                  // the next
        if (kind < 65) return last - pick(5);                            // back a little
        if (kind < 80) return kClockChanges[pick(10)] + pick(7) - 3;     // at a clock change
        return static_cast<time_t>(rng() % (1ull << 34)) - (1ll << 31);  // 1902 to 2514
    }
    long nanos() {
        // past the clock's range too: the old format took any value
        static const long kEdges[] = {0,        999999,    1000000,    999000000,  999999999,
                                      -1000000, -45000000, -999999999, 1000000000, 123456789012};
        return die(rng) < 10 ? kEdges[pick(10)] : static_cast<long>(rng() % 1000000000u);
    }
    int id() {
        static const int kEdges[] = {0, 1, 9999, 99999, 100000, 4194304, INT_MAX, -1, INT_MIN};
        return die(rng) < 15 ? kEdges[pick(9)] : 1 + pick(4194304);
    }
    std::string tag() {
        static const int kLengths[] = {0, 1, 7, 8, 9, 15, 70, 80, 90, 91, 92, 93, 94, 95, 140};
        const int n = die(rng) < 50 ? kLengths[pick(15)] : pick(150);
        std::string t;
        for (int i = 0; i < n; ++i) t += static_cast<char>(' ' + pick(95));
        return t;
    }
};

// |rounds| comparisons from one seed; the first difference, or "".
std::string compare(uint64_t seed, int rounds) {
    Sampler s{std::mt19937_64(seed)};
    time_t second = 1766400000;
    for (int i = 0; i < rounds; ++i) {
        second = s.second(second);
        timespec now{second, s.nanos()};
        const int pid = s.id(), tid = s.id(), priority = s.pick(13) - 2;
        const bool null = s.die(s.rng) < 5;
        const std::string tag = s.tag();
        const char* t = null ? nullptr : tag.c_str();
        char head[kThreadtimeHeadMax + 1];
        const size_t n = threadtimeHead(now, pid, tid, priority, t, head);
        const std::string want = oldHead(now, pid, tid, priority, t);
        if (std::string(head, n) != want || strlen(head) != n) {
            return "seed " + std::to_string(seed) + ", round " + std::to_string(i) + ": second " +
                   std::to_string(second) + " ns " + std::to_string(now.tv_nsec) + " pid " +
                   std::to_string(pid) + " tid " + std::to_string(tid) + " priority " +
                   std::to_string(priority) + "\n  is:       [" + std::string(head, n) +
                   "]\n  expected: [" + want + "]";
        }
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 200000;
    const uint64_t base = std::random_device()();
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] { failures[t] = compare(base + t, rounds); });
    }
    for (std::thread& t : threads) t.join();
    int failed = 0;
    for (const std::string& f : failures) {
        if (f.empty()) continue;
        fprintf(stderr, "threadtime head differs: %s\n", f.c_str());
        ++failed;
    }
    const char* tz = getenv("TZ");
    printf("threadtime heads, TZ=%s: %d x %d compared, %s (seeds %llu..%llu)\n",
           tz ? tz : "(unset)", static_cast<int>(failures.size()), rounds,
           failed ? "FAILED" : "identical", static_cast<unsigned long long>(base),
           static_cast<unsigned long long>(base + failures.size() - 1));
    return failed ? 1 : 0;
}
