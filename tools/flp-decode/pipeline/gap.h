/*
 * --gap, one meaning for the summary and every export: fixes further apart
 * than the gap start a new segment, and the summary counts that interval
 * as a gap. --gap 0: no gap at all (one segment). None given: 3 times the
 * median interval between consecutive fixes (pipeline/sinks.h,
 * IntervalSink), taken once per run; with fewer than two intervals there
 * is no median, and so no gap.
 */
#ifndef FLP_GAP_H
#define FLP_GAP_H

#include <stdint.h>

#include "reports/summary.h"

constexpr double kGapMedianIntervals = 3;

// The run's gap in ms (0: none) from --gap's |givenMillis| (below 0: none
// given) and the run's |intervals|.
int64_t runGapMillis(int64_t givenMillis, const Distribution& intervals);

#endif  // FLP_GAP_H
