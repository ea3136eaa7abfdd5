/*
 * Decoded records added to the track (model/track.h) the exports write:
 * each fix with usable coordinates a point, the others counted, and the
 * empty records and absent entries marked in time.
 */
#ifndef FLP_RECORD_TRACK_H
#define FLP_RECORD_TRACK_H

#include <string>

#include "decode/record_decoder.h"
#include "model/track.h"

// From now on, records added come from |name|.
void startTrackInput(Track* track, const std::string& name);
void addToTrack(Track* track, const DecodedRecord& record);

#endif  // FLP_RECORD_TRACK_H
