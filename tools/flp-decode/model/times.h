/*
 * The times of fixes: ms since the epoch, as the records hold them, and
 * the one rule for a gap between two of them, which the summary, the
 * filters and every export share.
 */
#ifndef FLP_MODEL_TIMES_H
#define FLP_MODEL_TIMES_H

#include <stdint.h>

constexpr int64_t kMillisPerSecond = 1000;
constexpr int64_t kMillisPerDay = 86400 * kMillisPerSecond;

// From |a| to |b|, in ms: a double, as two times may lie further apart than
// an int64 reaches.
inline double millisBetween(int64_t a, int64_t b) {
    return static_cast<double>(b) - static_cast<double>(a);
}

// True when fixes at |a| and then |b| lie further apart than |gapMillis|
// (0: no gap at all).
inline bool isGap(int64_t a, int64_t b, int64_t gapMillis) {
    return gapMillis > 0 && millisBetween(a, b) > static_cast<double>(gapMillis);
}

#endif  // FLP_MODEL_TIMES_H
