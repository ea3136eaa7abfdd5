/*
 * The doors of one flp-decode run, as the door policy (doors/door_check.h)
 * takes them: every input (the records, standard input, the log) and every
 * output (standard output, each export).
 */
#ifndef FLP_RUN_DOORS_H
#define FLP_RUN_DOORS_H

#include <vector>

#include "doors/door_check.h"
#include "pipeline/options.h"

std::vector<Door> doorsOf(const Options& options);

// Says why on stderr and returns false when a door may not be passed.
bool doorsHold(const Options& options);

#endif  // FLP_RUN_DOORS_H
