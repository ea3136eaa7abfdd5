package keltra.replay;

import android.location.Location;
import android.os.Bundle;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;

/**
 * The fixes of a CSV track as it is checked, kept in a temporary file in
 * their binary form, so that the track itself is read once and memory stays
 * flat: nothing is sent until the whole track has been read and found good,
 * then the fixes are sent from here, 20 at a time. The file is made in
 * $TMPDIR (else /tmp) and unlinked at once, so that nothing is left behind
 * however the replay ends; it holds FIX_BYTES a fix while the replay runs.
 *
 * A fix read back is the one parsed, value for value: every setter is called
 * with the value the parser gave it, in the parser's order.
 */
final class TrackSpill implements AutoCloseable {
    /** time, 3 doubles, 6 floats, elapsed, uncertainty, extras flag, quality, conformity, tech mask. */
    static final int FIX_BYTES = 8 + 3 * 8 + 6 * 4 + 8 + 8 + 1 + 4 + 4 + 4;

    private final FileChannel channel;
    private final ByteBuffer buffer = ByteBuffer.allocateDirect(FIX_BYTES * 1024).order(ByteOrder.LITTLE_ENDIAN);
    private long fixes;

    private final Path dir;

    private TrackSpill(Path dir, FileChannel channel) {
        this.dir = dir;
        this.channel = channel;
    }

    /** A failure of the temporary file, not of the track: its message says so. */
    static final class SpillError extends IOException {
        private static final long serialVersionUID = 1L;

        SpillError(Path dir, IOException e) {
            super("cannot keep the track's fixes in a temporary file in " + dir + ": " + TrackError.reason(e));
        }
    }

    /** A fresh spill, unlinked already. */
    static TrackSpill create() throws TrackError {
        String tmp = System.getenv("TMPDIR");
        Path dir = Paths.get(tmp == null || tmp.isEmpty() ? "/tmp" : tmp);
        try {
            Path path = Files.createTempFile(dir, ".replay-track-", ".fixes");
            FileChannel channel;
            try {
                channel = FileChannel.open(path, StandardOpenOption.READ, StandardOpenOption.WRITE);
            } finally {
                Files.delete(path);
            }
            return new TrackSpill(dir, channel);
        } catch (IOException e) {
            throw new TrackError(new SpillError(dir, e).getMessage());
        }
    }

    long fixes() {
        return fixes;
    }

    void add(Location fix) throws SpillError {
        if (buffer.remaining() < FIX_BYTES) drain();
        buffer.putLong(fix.getTime());
        buffer.putDouble(fix.getLatitude()).putDouble(fix.getLongitude()).putDouble(fix.getAltitude());
        buffer.putFloat(fix.getSpeed()).putFloat(fix.getBearing()).putFloat(fix.getAccuracy());
        buffer.putFloat(fix.getVerticalAccuracyMeters()).putFloat(fix.getSpeedAccuracyMetersPerSecond());
        buffer.putFloat(fix.getBearingAccuracyDegrees());
        buffer.putLong(fix.getElapsedRealtimeNanos()).putDouble(fix.getElapsedRealtimeUncertaintyNanos());
        Bundle extras = fix.getExtras();
        buffer.put((byte) (extras == null ? 0 : 1));
        buffer.putInt(extras == null ? 0 : extras.getInt("Quality_type"));
        buffer.putFloat(extras == null ? 0 : extras.getFloat("Conformity_index"));
        buffer.putInt(extras == null ? 0 : extras.getInt("Tech_mask"));
        ++fixes;
    }

    /** Writes what the buffer holds to the file. */
    private void drain() throws SpillError {
        buffer.flip();
        try {
            while (buffer.hasRemaining()) channel.write(buffer);
        } catch (IOException e) {
            throw new SpillError(dir, e);
        }
        buffer.clear();
    }

    /** Hands every fix, in batches of up to 20, to |sink|. */
    void sendTo(BatchSink sink) throws SpillError {
        drain();
        try {
            if (channel.size() != fixes * FIX_BYTES) {  // written whole, each fix its FIX_BYTES
                throw new IOException("it holds " + channel.size() + " bytes, not " + fixes * FIX_BYTES);
            }
            channel.position(0);
        } catch (IOException e) {
            throw new SpillError(dir, e);
        }
        buffer.limit(0);
        Batcher batcher = new Batcher(sink);
        for (long i = 0; i < fixes; i++) {
            if (buffer.remaining() < FIX_BYTES) fill();
            batcher.add(readFix());
        }
        batcher.finish();
    }

    /** Moves what is left to the front and reads more behind it. */
    private void fill() throws SpillError {
        buffer.compact();
        try {
            while (buffer.position() < FIX_BYTES) {
                if (channel.read(buffer) < 0) throw new IOException("it ended early");
            }
        } catch (IOException e) {
            throw new SpillError(dir, e);
        }
        buffer.flip();
    }

    /** As CsvTrackParser.parseFix set it. */
    private Location readFix() {
        Location l = new Location("replay");
        l.setTime(buffer.getLong());
        l.setLatitude(buffer.getDouble());
        l.setLongitude(buffer.getDouble());
        l.setAltitude(buffer.getDouble());
        l.setSpeed(buffer.getFloat());
        l.setBearing(buffer.getFloat());
        l.setAccuracy(buffer.getFloat());
        l.setVerticalAccuracyMeters(buffer.getFloat());
        l.setSpeedAccuracyMetersPerSecond(buffer.getFloat());
        l.setBearingAccuracyDegrees(buffer.getFloat());
        l.setElapsedRealtimeNanos(buffer.getLong());
        l.setElapsedRealtimeUncertaintyNanos(buffer.getDouble());
        boolean extras = buffer.get() != 0;
        int quality = buffer.getInt();
        float conformity = buffer.getFloat();
        int techMask = buffer.getInt();
        if (extras) {
            Bundle b = new Bundle();
            b.putInt("Quality_type", quality);
            b.putFloat("Conformity_index", conformity);
            b.putInt("Tech_mask", techMask);
            l.setExtras(b);
        }
        return l;
    }

    @Override
    public void close() throws IOException {
        channel.close();
    }
}
