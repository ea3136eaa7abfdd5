/*
 * One entry of a record as the library wrote it (FlpBatchLogEntry, in the
 * library's flp_batch_record.h): which of its values are present, and
 * whether it stands for no fix at all.
 */
#ifndef FLP_MODEL_ENTRY_H
#define FLP_MODEL_ENTRY_H

#include <stdint.h>

#include "flp_batch_record.h"

// True when |bit| of the entry's validity mask is set: the value it names
// is present.
inline bool has(const FlpBatchLogEntry& e, uint16_t bit) {
    return (e.flags & bit) != 0;
}

// True for an entry the library wrote for a null element or a failed read:
// no flag and no time.
inline bool isAbsentEntry(const FlpBatchLogEntry& e) {
    return e.flags == 0 && e.timestamp == 0;
}

#endif  // FLP_MODEL_ENTRY_H
