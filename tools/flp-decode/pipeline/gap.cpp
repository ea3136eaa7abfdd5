/*
 * Keeps a given gap, 0 included, or derives one from the median interval.
 */
#include "pipeline/gap.h"

int64_t runGapMillis(int64_t givenMillis, const Distribution& intervals) {
    if (givenMillis >= 0) return givenMillis;
    if (intervals.count() < 2) return 0;
    const double gap = kGapMedianIntervals * intervals.quantile(0.5);
    // Casting a double beyond int64_t's range is undefined, so a huge gap becomes INT64_MAX.
    return gap < 9.2e18 ? static_cast<int64_t>(gap) : INT64_MAX;
}
