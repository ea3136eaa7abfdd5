package keltra.replay;

import android.location.Location;
import java.util.ArrayList;
import java.util.List;

/**
 * Groups fixes into batches of up to 20, as the location service hands them
 * to the library. A streamed track goes through add() and finish(), so that
 * only one batch is ever held; a built-in track is cut up whole by batchesOf().
 */
final class Batcher {
    static final int BATCH = 20;

    private final BatchSink sink;
    private final List<Location> pending = new ArrayList<>(BATCH);

    Batcher(BatchSink sink) {
        this.sink = sink;
    }

    /** Adds a fix, handing the batch on once it holds 20. */
    void add(Location fix) {
        pending.add(fix);
        if (pending.size() == BATCH) {
            sink.batch(pending.toArray(new Location[0]));
            pending.clear();
        }
    }

    /** Hands on the last batch, when it holds fewer than 20 fixes. */
    void finish() {
        if (!pending.isEmpty()) sink.batch(pending.toArray(new Location[0]));
    }

    /** How many batches |fixes| fixes make. */
    static int batchCount(long fixes) {
        return (int) ((fixes + BATCH - 1) / BATCH);
    }

    static List<Location[]> batchesOf(List<Location> fixes) {
        List<Location[]> batches = new ArrayList<>();
        for (int at = 0; at < fixes.size(); at += BATCH) {
            batches.add(fixes.subList(at, Math.min(fixes.size(), at + BATCH)).toArray(new Location[0]));
        }
        return batches;
    }
}
