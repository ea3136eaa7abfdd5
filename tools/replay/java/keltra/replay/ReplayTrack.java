package keltra.replay;

import android.location.Location;
import android.os.Bundle;
import com.tessaron.location.utils.VeskServiceContext;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import keltra.hostlog.HostLog;

/**
 * Replays a track of location fixes through libkeltra_diag_jni in batches of
 * up to 20, as the location service would, with verbose logging on. The
 * stand-in diagnostic service appends each committed record to the file named
 * by OSMET_RECORD_FILE.
 *
 * Usage: ReplayTrack [TRACK.csv]   (without a file: a built-in sample track)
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

    public static void main(String[] args) throws Exception {
        if (args.length > 1 || (args.length == 1 && args[0].startsWith("-"))) {
            System.err.println("usage: ReplayTrack [TRACK.csv]");
            System.exit(2);
        }
        List<Location> fixes;
        String source;
        try {
            if (args.length == 1) {
                fixes = readCsv(Paths.get(args[0]));
                source = args[0];
            } else {
                fixes = sampleTrack();
                source = "built-in sample track";
            }
        } catch (TrackError e) {
            System.err.println("error: " + e.getMessage() + " (nothing was sent)");
            System.exit(1);
            return;
        }

        String recordPath = System.getenv("OSMET_RECORD_FILE");
        Path records = recordPath == null || recordPath.isEmpty() ? null : Paths.get(recordPath);
        long before = records != null && Files.exists(records) ? Files.size(records) : 0;

        HostLog.setMinimumPriority(HostLog.VERBOSE);
        VeskServiceContext context = new VeskServiceContext();  // loads the library
        int batches = 0;
        for (int at = 0; at < fixes.size(); at += BATCH) {
            List<Location> batch = fixes.subList(at, Math.min(fixes.size(), at + BATCH));
            context.native_diag_log_flp_batch(batch.toArray(new Location[0]));
            batches++;
        }

        long bytes = (records != null && Files.exists(records) ? Files.size(records) : 0) - before;
        System.out.printf("%s: %d batches, %d fixes, %d records, %d bytes appended to %s%n",
                source, batches, fixes.size(), bytes / RECORD_SIZE, bytes,
                records == null ? "(no record file: OSMET_RECORD_FILE is not set)" : records);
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

    static List<Location> readCsv(Path path) throws TrackError, IOException {
        List<String> lines;
        try {
            lines = Files.readAllLines(path, StandardCharsets.UTF_8);
        } catch (IOException e) {
            throw new TrackError(path + ": cannot read: " + e.getMessage());
        }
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
