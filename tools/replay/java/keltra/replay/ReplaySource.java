package keltra.replay;

import android.location.Location;
import java.nio.file.Path;
import java.util.List;

/** What is replayed: the built-in sample or edge sequence, or a CSV track. */
final class ReplaySource {
    final String name;
    final Path csv;  // null for a built-in one
    final List<Location[]> batches;  // built-in ones only: a CSV track is streamed
    final int batchCount;
    final long fixCount;

    private ReplaySource(String name, Path csv, List<Location[]> batches, int batchCount, long fixCount) {
        this.name = name;
        this.csv = csv;
        this.batches = batches;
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
        return new ReplaySource(name, null, batches, batches.size(), fixes);
    }

    /** A CSV track, once it has been read whole and found good (TrackReader.checkTrack). */
    static ReplaySource csvTrack(Path path) throws TrackError {
        long fixes = TrackReader.checkTrack(path);
        return new ReplaySource(path.toString(), path, null, Batcher.batchCount(fixes), fixes);
    }

    /**
     * Hands every batch to |sink|. A CSV track is read again, so a track
     * that changed since its check can still fail here, after some of its batches were sent.
     */
    void sendTo(BatchSink sink) throws TrackError {
        if (csv == null) {
            for (Location[] batch : batches) sink.batch(batch);
        } else {
            TrackReader.readTrack(csv, sink);
        }
    }
}
