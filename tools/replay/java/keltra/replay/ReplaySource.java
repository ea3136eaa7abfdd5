package keltra.replay;

import android.location.Location;
import java.nio.file.Path;
import java.util.List;

/** What is replayed: the built-in sample or edge sequence, or a CSV track. */
final class ReplaySource {
    final String name;
    final Path csv;  // null for a built-in one
    final List<Location[]> batches;  // built-in ones only
    private final TrackSpill spill;  // a CSV track's fixes, read once
    final int batchCount;
    final long fixCount;

    private ReplaySource(String name, Path csv, List<Location[]> batches, TrackSpill spill, int batchCount,
            long fixCount) {
        this.name = name;
        this.csv = csv;
        this.batches = batches;
        this.spill = spill;
        this.batchCount = batchCount;
        this.fixCount = fixCount;
    }

    static ReplaySource sampleTrack() {
        return builtIn("built-in sample track", Batcher.batchesOf(BuiltInTracks.sampleTrack()));
    }

    static ReplaySource edgeSequence() {
        return builtIn("built-in edge sequence", BuiltInTracks.edgeSequence());
    }

    private static ReplaySource builtIn(String name, List<Location[]> batches) {
        long fixes = 0;
        for (Location[] b : batches) fixes += b == null ? 0 : b.length;
        return new ReplaySource(name, null, batches, null, batches.size(), fixes);
    }

    /**
     * A CSV track, once it has been read whole and found good
     * (TrackReader.checkTrack), its fixes kept to be sent (TrackSpill).
     */
    static ReplaySource csvTrack(Path path) throws TrackError {
        TrackSpill spill = TrackSpill.create();
        long fixes = TrackReader.checkTrack(path, spill);
        return new ReplaySource(path.toString(), path, null, spill, Batcher.batchCount(fixes), fixes);
    }

    /**
     * Hands every batch to |sink|. A CSV track's come from its spill, so
     * only a failure of the temporary file (a disk error) can stop it here.
     */
    void sendTo(BatchSink sink) throws TrackError {
        if (csv == null) {
            for (Location[] batch : batches) sink.batch(batch);
            return;
        }
        try {
            spill.sendTo(sink);
        } catch (TrackSpill.SpillError e) {
            throw new TrackError(e.getMessage());
        }
    }
}
