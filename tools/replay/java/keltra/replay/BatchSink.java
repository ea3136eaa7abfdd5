package keltra.replay;

import android.location.Location;

/** Takes each batch of a track as it is read. */
interface BatchSink {
    void batch(Location[] fixes);
}
