package keltra.replay;

import android.location.Location;
import android.os.Bundle;
import com.tessaron.location.utils.VeskServiceContext;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import keltra.edges.ThrowingLocation;
import keltra.hostlog.HostLog;
import keltra.osmet.OsmetStandIn;

/**
 * Replays a track of location fixes through libkeltra_diag_jni in batches of
 * up to 20, as the location service would, with verbose logging on. The
 * stand-in diagnostic service appends each committed record to the file named
 * by OSMET_RECORD_FILE. A record file that cannot be written is refused
 * before anything is sent; a record the service could not deliver makes the
 * replay fail, naming the file and the reason.
 *
 * Usage: ReplayTrack [--edges | TRACK.csv] [--log FILE]
 *   without a file: a built-in sample track; --edges: the built-in edge
 *   sequence. The library's log lines go to stderr, or to FILE, in logcat's
 *   threadtime format.
 */
public final class ReplayTrack {
    static final int BATCH = 20;
    static final int RECORD_SIZE = 1780;

    static final String[] COLUMNS = {
        "time_ms", "latitude", "longitude", "altitude", "speed", "bearing", "accuracy",
        "vertical_accuracy", "speed_accuracy", "bearing_accuracy", "elapsed_realtime_ns",
        "elapsed_realtime_uncertainty_ns", "quality_type", "conformity_index", "tech_mask",
    };
    static final int REQUIRED = 12;  // the extras columns may be left out or empty

    private ReplayTrack() {}

    /** A line of the track that cannot be read. */
    static final class TrackError extends Exception {
        private static final long serialVersionUID = 1L;

        TrackError(String message) {
            super(message);
        }
    }

    static final String USAGE = "usage: ReplayTrack [--edges | TRACK.csv] [--log FILE]";

    public static void main(String[] args) throws Exception {
        boolean edges = false;
        String csv = null;
        String log = null;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--edges")) {
                edges = true;
            } else if (args[i].equals("--log") && i + 1 < args.length) {
                log = args[++i];
            } else if (!args[i].startsWith("-") && csv == null) {
                csv = args[i];
            } else {
                System.err.println(USAGE);
                System.exit(2);
            }
        }
        if (edges && csv != null) {
            System.err.println(USAGE);
            System.exit(2);
        }
        List<Location[]> batches;
        int fixCount = 0;
        String source;
        try {
            if (edges) {
                batches = edgeSequence();
                source = "built-in edge sequence";
            } else {
                List<Location> fixes = csv != null ? readCsv(Paths.get(csv)) : sampleTrack();
                source = csv != null ? csv : "built-in sample track";
                batches = new ArrayList<>();
                for (int at = 0; at < fixes.size(); at += BATCH) {
                    batches.add(fixes.subList(at, Math.min(fixes.size(), at + BATCH)).toArray(new Location[0]));
                }
            }
        } catch (TrackError e) {
            System.err.println("error: " + e.getMessage() + " (nothing was sent)");
            System.exit(1);
            return;
        }
        for (Location[] b : batches) fixCount += b == null ? 0 : b.length;

        String recordPath = System.getenv("OSMET_RECORD_FILE");
        Path records = null;
        if (recordPath != null) {
            try {
                records = checkRecordFile(recordPath);
            } catch (TrackError e) {
                System.err.println("error: " + e.getMessage() + " (nothing was sent)");
                System.exit(1);
                return;
            }
        }
        long before = records != null && Files.exists(records) ? Files.size(records) : 0;

        // The library's lines in logcat's threadtime format, to stderr or --log.
        if (!HostLog.logcatTo(log)) {
            System.err.println("error: " + log + ": cannot append log lines (nothing was sent)");
            System.exit(1);
        }
        HostLog.setMinimumPriority(HostLog.VERBOSE);
        VeskServiceContext context = new VeskServiceContext();  // loads the library
        long failedBefore = OsmetStandIn.failedDeliveries();
        for (Location[] batch : batches) context.native_diag_log_flp_batch(batch);
        long failed = OsmetStandIn.failedDeliveries() - failedBefore;

        long bytes = (records != null && Files.isRegularFile(records) ? Files.size(records) : 0) - before;
        long delivered = records == null ? 0 : batches.size() - failed;
        System.out.printf("%s: %d batches, %d fixes, %d records, %d bytes appended to %s%n",
                source, batches.size(), fixCount, delivered, Math.max(0, bytes),
                records == null ? "(no record file: OSMET_RECORD_FILE is not set)" : records);
        if (failed > 0) {
            System.err.println("error: " + failed + " of " + batches.size() + " records not delivered to "
                    + records + ": last failure: " + OsmetStandIn.lastDeliveryError());
            System.exit(1);
        }
    }

    /**
     * The record file named by OSMET_RECORD_FILE, once it is known to take
     * appends: not empty, not a directory, and opened for appending (which
     * creates it when missing).
     */
    static Path checkRecordFile(String name) throws TrackError {
        if (name.isEmpty()) throw new TrackError("the record file name (OSMET_RECORD_FILE, RECORDS) is empty");
        Path path = Paths.get(name);
        if (Files.isDirectory(path)) throw new TrackError(name + ": cannot append records: is a directory");
        try {
            FileChannel.open(path, StandardOpenOption.WRITE, StandardOpenOption.APPEND, StandardOpenOption.CREATE)
                    .close();
            return path;
        } catch (IOException e) {
            throw new TrackError(name + ": cannot append records: " + reason(e));
        }
    }

    /** The system's reason for a failed file operation, as strerror words it. */
    static String reason(IOException e) {
        if (e instanceof NoSuchFileException) return "No such file or directory";
        if (e instanceof AccessDeniedException) return "Permission denied";
        if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
            return ((FileSystemException) e).getReason();
        }
        return e.getMessage() != null ? e.getMessage() : e.getClass().getSimpleName();
    }

    /**
     * The edges of what the library records, one batch each: an empty batch,
     * a null array, a batch of 25 (five more than a record holds), a batch
     * with a null element and a batch with a fix whose getter throws.
     */
    static List<Location[]> edgeSequence() {
        List<Location> track = sampleTrack();
        List<Location[]> batches = new ArrayList<>();
        batches.add(new Location[0]);
        batches.add(null);
        batches.add(track.subList(0, 25).toArray(new Location[0]));
        Location[] withNull = track.subList(25, 30).toArray(new Location[0]);
        withNull[2] = null;
        batches.add(withNull);
        Location[] withThrowing = track.subList(30, 35).toArray(new Location[0]);
        ThrowingLocation thrower = new ThrowingLocation();
        thrower.setTime(withThrowing[3].getTime());
        withThrowing[3] = thrower;
        batches.add(withThrowing);
        return batches;
    }

    /** About two minutes of walking round a 250 m circle, one fix a second. */
    static List<Location> sampleTrack() {
        List<Location> fixes = new ArrayList<>();
        final double lat0 = 48.85837;
        final double lon0 = 2.294481;
        final double radius = 250.0;
        final double metresPerDegree = 111_320.0;
        final long start = 1_766_400_000_000L;  // 2025-12-22T10:40:00Z
        for (int i = 0; i < 125; i++) {
            double angle = 2 * Math.PI * i / 125.0;
            Location l = new Location("fused");
            l.setTime(start + 1000L * i);
            l.setLatitude(lat0 + radius * Math.sin(angle) / metresPerDegree);
            l.setLongitude(lon0 + radius * Math.cos(angle) / (metresPerDegree * Math.cos(Math.toRadians(lat0))));
            l.setAltitude(35.0 + 2.0 * Math.sin(angle * 3));
            l.setSpeed(12.57f);
            l.setBearing((float) ((360.0 - Math.toDegrees(angle)) % 360.0));
            l.setAccuracy(3.0f + (i % 5));
            l.setVerticalAccuracyMeters(4.5f);
            l.setSpeedAccuracyMetersPerSecond(0.4f);
            l.setBearingAccuracyDegrees(8.0f);
            l.setElapsedRealtimeNanos(86_400_000_000_000L + 1_000_000_000L * i);
            l.setElapsedRealtimeUncertaintyNanos(1.5e6);
            if (i % 10 != 9) {  // every tenth fix comes without extras
                Bundle extras = new Bundle();
                extras.putInt("Quality_type", i % 4);
                extras.putFloat("Conformity_index", 0.9f);
                extras.putInt("Tech_mask", 0x13);
                l.setExtras(extras);
            }
            fixes.add(l);
        }
        return fixes;
    }

    static List<Location> readCsv(Path path) throws TrackError {
        byte[] bytes;
        try {
            bytes = Files.readAllBytes(path);
        } catch (IOException e) {
            throw new TrackError(path + ": cannot read: " + reason(e));
        }
        List<String> lines = decodeLines(path, bytes);
        List<Location> fixes = new ArrayList<>();
        for (int n = 1; n <= lines.size(); n++) {
            String line = lines.get(n - 1).strip();
            if (line.isEmpty() || line.startsWith("#")) continue;
            if (fixes.isEmpty() && line.startsWith("time_ms")) continue;  // header row
            fixes.add(parseFix(path + ":" + n, line));
        }
        if (fixes.isEmpty()) throw new TrackError(path + ": no fixes");
        return fixes;
    }

    /**
     * The lines of a UTF-8 file, a leading byte order mark skipped; invalid
     * UTF-8 is reported with its line and byte.
     */
    static List<String> decodeLines(Path path, byte[] bytes) throws TrackError {
        int start = bytes.length >= 3 && (bytes[0] & 0xFF) == 0xEF && (bytes[1] & 0xFF) == 0xBB
                        && (bytes[2] & 0xFF) == 0xBF ? 3 : 0;
        CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder()
                .onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        ByteBuffer in = ByteBuffer.wrap(bytes, start, bytes.length - start);
        CharBuffer text;
        try {
            text = decoder.decode(in);
        } catch (CharacterCodingException e) {
            // decode() leaves the buffer at the first byte it could not decode.
            int bad = in.position();
            int line = 1;
            int lineStart = start;
            for (int i = start; i < bad; i++) {
                if (bytes[i] == '\n') {
                    line++;
                    lineStart = i + 1;
                }
            }
            throw new TrackError(String.format("%s:%d: not UTF-8: byte 0x%02x at byte %d of the line",
                    path, line, bytes[bad] & 0xFF, bad - lineStart + 1));
        }
        return Arrays.asList(text.toString().split("\r?\n", -1));
    }

    static Location parseFix(String where, String line) throws TrackError {
        String[] cells = line.split(",", -1);
        if (cells.length != REQUIRED && cells.length != COLUMNS.length) {
            throw new TrackError(where + ": " + cells.length + " columns, expected " + REQUIRED
                    + " or " + COLUMNS.length + " (" + String.join(",", COLUMNS) + ")");
        }
        Location l = new Location("replay");
        l.setTime(parseLong(where, cells, 0));
        l.setLatitude(parseDouble(where, cells, 1));
        l.setLongitude(parseDouble(where, cells, 2));
        l.setAltitude(parseDouble(where, cells, 3));
        l.setSpeed((float) parseDouble(where, cells, 4));
        l.setBearing((float) parseDouble(where, cells, 5));
        l.setAccuracy((float) parseDouble(where, cells, 6));
        l.setVerticalAccuracyMeters((float) parseDouble(where, cells, 7));
        l.setSpeedAccuracyMetersPerSecond((float) parseDouble(where, cells, 8));
        l.setBearingAccuracyDegrees((float) parseDouble(where, cells, 9));
        l.setElapsedRealtimeNanos(parseLong(where, cells, 10));
        l.setElapsedRealtimeUncertaintyNanos(parseDouble(where, cells, 11));
        if (cells.length == COLUMNS.length) {
            String[] extras = Arrays.copyOfRange(cells, REQUIRED, COLUMNS.length);
            boolean none = Arrays.stream(extras).allMatch(c -> c.strip().isEmpty());
            if (!none) {
                Bundle b = new Bundle();
                b.putInt("Quality_type", parseInt(where, cells, 12));
                b.putFloat("Conformity_index", (float) parseDouble(where, cells, 13));
                b.putInt("Tech_mask", parseInt(where, cells, 14));
                l.setExtras(b);
            }
        }
        return l;
    }

    static String cell(String where, String[] cells, int column) throws TrackError {
        String c = cells[column].strip();
        if (c.isEmpty()) {
            throw new TrackError(where + ": column " + (column + 1) + " (" + COLUMNS[column] + ") is empty");
        }
        return c;
    }

    static TrackError notA(String kind, String where, int column, String value) {
        return new TrackError(where + ": column " + (column + 1) + " (" + COLUMNS[column] + "): not "
                + kind + ": '" + value + "'");
    }

    static double parseDouble(String where, String[] cells, int column) throws TrackError {
        String c = cell(where, cells, column);
        try {
            return Double.parseDouble(c);
        } catch (NumberFormatException e) {
            throw notA("a number", where, column, c);
        }
    }

    static long parseLong(String where, String[] cells, int column) throws TrackError {
        String c = cell(where, cells, column);
        try {
            return Long.parseLong(c);
        } catch (NumberFormatException e) {
            throw notA("an integer", where, column, c);
        }
    }

    /** A 32-bit integer, decimal or 0x-prefixed hexadecimal (all 32 bits). */
    static int parseInt(String where, String[] cells, int column) throws TrackError {
        String c = cell(where, cells, column);
        try {
            if (c.startsWith("0x") || c.startsWith("0X")) return Integer.parseUnsignedInt(c.substring(2), 16);
            return Integer.parseInt(c);
        } catch (NumberFormatException e) {
            throw notA("a 32-bit integer", where, column, c);
        }
    }
}
