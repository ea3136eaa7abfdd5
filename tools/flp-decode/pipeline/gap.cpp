#include "pipeline/gap.h"

#include <math.h>

#include "views/value_format.h"

int64_t runGapMillis(double gapSeconds, const Distribution& intervals) {
    // Up to the next millisecond: a gap of 0.0009 s is 1 ms, not none.
    if (gapSeconds >= 0) return static_cast<int64_t>(ceil(gapSeconds * kMillisPerSecond));
    if (intervals.count() < 2) return 0;
    const double gap = kGapMedianIntervals * intervals.quantile(0.5);
    return gap < 9.2e18 ? static_cast<int64_t>(gap) : INT64_MAX;
}
