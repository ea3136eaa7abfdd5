package keltra.jvmtest;

import android.location.Location;
import android.os.Bundle;
import com.tessaron.location.utils.VeskServiceContext;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.atomic.AtomicReference;
import keltra.edges.ThrowingLocation;
import keltra.hostlog.HostLog;

/**
 * The whole path in a real JVM: the runtime loads the library and calls
 * JNI_OnLoad, batches go through the registered native method, and the
 * records the stand-in service delivers to $OSMET_RECORD_FILE are compared
 * byte for byte with what ExpectedRecord works out.
 *
 * Usage: JvmTests TEST, TEST one of endToEnd, threads, throwingReads,
 * hostMissing, noNativeMethod, logTargets. Each runs in a JVM of its own, since a library loads once.
 */
public final class JvmTests {
    private static final String TAG = "KELTRA_DIAG_JNI";
    private static int passed;
    private static int failed;

    private JvmTests() {}

    static void check(boolean ok, String what) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    static void checkEquals(Object expected, Object actual, String what) {
        check(expected.equals(actual), what + "\n  expected: " + expected + "\n  actual:   " + actual);
    }

    public static void main(String[] args) throws Exception {
        HostLog.captureToMemory();
        HostLog.setMinimumPriority(HostLog.VERBOSE);
        switch (args[0]) {
            case "endToEnd": endToEnd(); break;
            case "threads": threads(); break;
            case "throwingReads": throwingReads(); break;
            case "hostMissing": hostMissing(); break;
            case "noNativeMethod": noNativeMethod(); break;
            case "logTargets": logTargets(); break;
            default: throw new IllegalArgumentException("unknown test " + args[0]);
        }
        System.out.println(args[0] + ": " + passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }

    // --- fixes ---

    static Location fix(long time, double lat, double lon, boolean extras) {
        Location l = new Location("fused");
        l.setTime(time);
        l.setLatitude(lat);
        l.setLongitude(lon);
        l.setAltitude(35.0 + (time % 7));
        l.setSpeed(1.5f + (time % 3));
        l.setBearing((float) (time % 360));
        l.setAccuracy(3.5f);
        l.setVerticalAccuracyMeters(5.25f);
        l.setSpeedAccuracyMetersPerSecond(0.75f);
        l.setBearingAccuracyDegrees(12.0f);
        l.setElapsedRealtimeNanos(time * 1_000_000L + 17);
        l.setElapsedRealtimeUncertaintyNanos(2500.75);
        if (extras) {
            Bundle b = new Bundle();
            b.putInt("Quality_type", (int) (time % 5));
            b.putFloat("Conformity_index", 0.5f + (time % 4) / 8.0f);
            b.putInt("Tech_mask", 0x10000 | (int) (time % 0x100));
            l.setExtras(b);
        }
        return l;
    }

    static Location[] track(long base, int n) {
        Location[] batch = new Location[n];
        for (int i = 0; i < n; i++) {
            batch[i] = fix(base + i, 52.52 + i * 1e-4, 13.405 - i * 1e-4, i % 3 != 1);
        }
        return batch;
    }

    // --- records and lines ---

    static Path recordFile() {
        return Paths.get(System.getenv("OSMET_RECORD_FILE"));
    }

    static List<byte[]> readRecords() throws IOException {
        byte[] all = Files.exists(recordFile()) ? Files.readAllBytes(recordFile()) : new byte[0];
        check(all.length % ExpectedRecord.RECORD_SIZE == 0, "record file holds whole records");
        List<byte[]> records = new ArrayList<>();
        for (int at = 0; at + ExpectedRecord.RECORD_SIZE <= all.length; at += ExpectedRecord.RECORD_SIZE) {
            records.add(Arrays.copyOfRange(all, at, at + ExpectedRecord.RECORD_SIZE));
        }
        return records;
    }

    static void checkRecord(byte[] record, Location[] batch, String what) {
        ByteBuffer b = ByteBuffer.wrap(record).order(ByteOrder.LITTLE_ENDIAN);
        check((b.getShort(0) & 0xFFFF) == ExpectedRecord.RECORD_SIZE, what + ": header length");
        check((b.getShort(2) & 0xFFFF) == ExpectedRecord.LOG_CODE, what + ": header log code");
        byte[] body = Arrays.copyOfRange(record, ExpectedRecord.HEADER_SIZE, record.length);
        byte[] expected = ExpectedRecord.body(batch);
        if (!Arrays.equals(expected, body)) {
            int at = Arrays.mismatch(expected, body) + ExpectedRecord.HEADER_SIZE;
            check(false, what + ": record differs first at byte " + at);
        } else {
            check(true, what);
        }
    }

    /**
     * Captured lines of the library, "priority function: text". Every line
     * captured must be in logcat's threadtime format.
     */
    static List<String> libraryLines() {
        List<String> out = new ArrayList<>();
        for (String line : HostLog.takeCaptured()) {
            java.util.regex.Matcher m = HostLog.THREADTIME.matcher(line);
            if (!m.matches()) {
                check(false, "not a threadtime line: " + line);
                continue;
            }
            if (!m.group(5).equals(TAG)) continue;
            out.add(HostLog.priorityOf(m.group(4).charAt(0)) + " "
                    + m.group(6).replaceFirst("^([A-Za-z_]+):[0-9]+\\] ", "$1: "));
        }
        return out;
    }

    // --- tests ---

    /** The files this process holds open, as /proc/self/fd names them. */
    static List<String> openFiles() throws IOException {
        List<String> files = new ArrayList<>();
        try (var fds = Files.newDirectoryStream(Paths.get("/proc/self/fd"))) {
            for (Path fd : fds) {
                try {
                    files.add(Files.readSymbolicLink(fd).toString());
                } catch (IOException e) {
                    // closed while listed
                }
            }
        }
        return files;
    }

    /**
     * The host logger moved from one log to another: each line goes to the
     * log of its time, the log let go is closed, and standard error, when
     * it was the log, is never closed.
     */
    static void logTargets() throws IOException {
        VeskServiceContext context = new VeskServiceContext();
        Path dir = Files.createTempDirectory("keltra-log-targets");
        Path a = dir.resolve("a.log"), b = dir.resolve("b.log"), c = dir.resolve("c.log");
        Path[] order = {a, b, null, c, null};
        for (Path log : order) {
            check(HostLog.logcatTo(log == null ? null : log.toString()), "logcatTo " + log);
            context.native_diag_log_flp_batch(new Location[0]);  // one error line
        }
        for (Path log : new Path[] {a, b, c}) {
            List<String> lines = Files.readAllLines(log);
            check(lines.size() == 1 && lines.get(0).endsWith("Either batch is empty or diag buffer is unavailable, len: 0"),
                    log + " holds its one line: " + lines);
            check(!openFiles().contains(log.toString()), log + " is closed once the log moved on");
        }
        check(Files.exists(Paths.get("/proc/self/fd/2")), "standard error is still open");
        for (Path log : new Path[] {a, b, c}) Files.delete(log);
        Files.delete(dir);
    }

    static void endToEnd() throws IOException {
        Files.deleteIfExists(recordFile());
        VeskServiceContext context = new VeskServiceContext();
        checkEquals(List.of("4 JNI_OnLoad: JNI_OnLoad called"), libraryLines(), "load logs one info line");

        Location nan = fix(9, 1.0, 2.0, true);
        nan.setBearing(Float.NaN);
        nan.setTime(-5);
        nan.setElapsedRealtimeUncertaintyNanos(1e30);
        Location[] withNull = track(500, 4);
        withNull[2] = null;
        Location[][] batches = {
            track(1000, 1), track(2000, 3), track(3000, 20), new Location[0], track(4000, 25),
            {nan, fix(10, 0.0, 5.0, false)}, withNull,
        };
        for (Location[] batch : batches) {
            context.native_diag_log_flp_batch(batch);
            List<String> lines = libraryLines();
            String what = "batch of " + batch.length;
            List<String> expected = new ArrayList<>();
            if (batch.length == 0) {
                expected.add("6 populateFlpBatch: Either batch is empty or diag buffer is unavailable, len: 0");
            }
            if (batch.length > 20) {
                expected.add("6 populateFlpBatch: FLP batch of " + batch.length
                        + " fixes exceeds the record, " + (batch.length - 20) + " fixes not recorded");
            }
            for (int i = 0; i < batch.length; i++) {
                expected.add(batch[i] == null
                        ? "6 populateFlpBatch: FLP batch, null Location at num: " + i
                        : "2 populateFlpBatch: " + ExpectedRecord.verboseLine(batch.length, i, batch[i]));
            }
            checkEquals(expected, lines, what + ": log lines");
        }
        context.native_diag_log_flp_batch(null);
        checkEquals(List.of("6 populateFlpBatch: Either batch is empty or diag buffer is unavailable, len: 0"),
                libraryLines(), "null batch: log line");

        List<byte[]> records = readRecords();
        checkEquals(batches.length + 1, records.size(), "one record per call");
        for (int r = 0; r < Math.min(records.size(), batches.length); r++) {
            checkRecord(records.get(r), batches[r], "record " + r + " (batch of " + batches[r].length + ")");
        }
        if (records.size() == batches.length + 1) {
            checkRecord(records.get(batches.length), null, "record of the null batch");
        }
    }

    static void threads() throws Exception {
        Files.deleteIfExists(recordFile());
        HostLog.setMinimumPriority(HostLog.INFO);  // keep memory flat
        VeskServiceContext context = new VeskServiceContext();
        libraryLines();  // the load's info line
        final int threads = Math.max(4, Runtime.getRuntime().availableProcessors());
        final int batchesPerThread = 100;
        AtomicReference<Throwable> error = new AtomicReference<>();
        List<Thread> workers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final long base = (t + 1) * 1_000_000L;
            Thread w = new Thread(() -> {
                try {
                    for (int k = 0; k < batchesPerThread; k++) {
                        context.native_diag_log_flp_batch(track(base + k * 100L, k % 20 + 1));
                    }
                } catch (Throwable e) {
                    error.set(e);
                }
            });
            workers.add(w);
            w.start();
        }
        for (Thread w : workers) w.join();
        check(error.get() == null, "no thread failed: " + error.get());

        // Every record is intact and each batch arrived exactly once; the
        // first timestamp of a record names its thread and batch.
        List<byte[]> records = readRecords();
        checkEquals(threads * batchesPerThread, records.size(), "one record per call");
        Set<Long> seen = new HashSet<>();
        int intact = 0;
        for (byte[] r : records) {
            ByteBuffer b = ByteBuffer.wrap(r).order(ByteOrder.LITTLE_ENDIAN);
            long first = b.getLong(ExpectedRecord.ENTRIES + ExpectedRecord.TIMESTAMP);
            int n = b.getInt(ExpectedRecord.COUNT);
            int k = (int) ((first % 1_000_000L) / 100);
            if (Arrays.equals(ExpectedRecord.body(track(first, k % 20 + 1)),
                    Arrays.copyOfRange(r, ExpectedRecord.HEADER_SIZE, r.length)) && n == k % 20 + 1) {
                intact++;
            }
            seen.add(first);
        }
        checkEquals(records.size(), intact, "intact records");
        checkEquals(threads * batchesPerThread, seen.size(), "distinct batches");
        checkEquals(List.of(), libraryLines(), "no error line");
    }

    /**
     * Reads that throw: a getter, a Bundle read and both in one batch, at the
     * first fix, in the middle and past the 20th. Nothing reaches the caller,
     * the fix is recorded empty with one error line, and the others are exact.
     */
    static void throwingReads() throws IOException {
        Files.deleteIfExists(recordFile());
        VeskServiceContext context = new VeskServiceContext();
        libraryLines();  // the load's info line

        Location badBundle = fix(77, 1.5, 2.5, true);
        badBundle.getExtras().putUnreadable("Conformity_index");
        Location[] first = track(100, 3);
        first[0] = new ThrowingLocation();
        Location[] middle = track(200, 5);
        middle[2] = badBundle;
        Location[] past = track(300, 23);
        past[21] = new ThrowingLocation();
        past[4] = badBundle;
        Location[][] batches = {first, middle, past};
        for (Location[] batch : batches) {
            String what = "batch of " + batch.length;
            Throwable thrown = null;
            try {
                context.native_diag_log_flp_batch(batch);
            } catch (Throwable t) {
                thrown = t;
            }
            check(thrown == null, what + ": nothing thrown to the caller, got " + thrown);
            List<String> expected = new ArrayList<>();
            if (batch.length > 20) {
                expected.add("6 populateFlpBatch: FLP batch of " + batch.length
                        + " fixes exceeds the record, " + (batch.length - 20) + " fixes not recorded");
            }
            for (int i = 0; i < batch.length; i++) {
                if (batch[i] instanceof ThrowingLocation) {
                    expected.add("6 populateFlpBatch: FLP batch, exception at num: " + i + " in getAltitude()");
                } else if (batch[i] == badBundle) {
                    expected.add("6 populateFlpBatch: FLP batch, exception at num: " + i
                            + " in getFloat(Conformity_index)");
                } else {
                    expected.add("2 populateFlpBatch: " + ExpectedRecord.verboseLine(batch.length, i, batch[i]));
                }
            }
            checkEquals(expected, libraryLines(), what + ": log lines");
        }

        List<byte[]> records = readRecords();
        checkEquals(batches.length, records.size(), "one record per call");
        for (int r = 0; r < Math.min(records.size(), batches.length); r++) {
            // A fix whose read threw is recorded as a null element is.
            Location[] recorded = batches[r].clone();
            for (int i = 0; i < recorded.length; i++) {
                if (recorded[i] instanceof ThrowingLocation || recorded[i] == badBundle) recorded[i] = null;
            }
            checkRecord(records.get(r), recorded, "record " + r + " (batch of " + recorded.length + ")");
        }
    }

    interface Load {
        void run() throws Throwable;
    }

    /**
     * |load| fails with exactly |expected|, after the load's info line and
     * then |errorLine|.
     */
    static void checkLoadFails(Load load, Class<? extends Throwable> expected, String errorLine) {
        Throwable thrown = null;
        try {
            load.run();
        } catch (Throwable t) {
            thrown = t;
        }
        check(thrown != null && thrown.getClass() == expected,
                "the load fails with " + expected.getName() + ", got " + thrown);
        checkEquals(List.of("4 JNI_OnLoad: JNI_OnLoad called", errorLine), libraryLines(), "log lines");
    }

    static void hostMissing() {
        checkLoadFails(() -> System.loadLibrary("keltra_diag_jni"), NoClassDefFoundError.class,
                "6 JNI_OnLoad: Native registration failed find com/tessaron/location/utils/VeskServiceContext");
        check(!Files.exists(recordFile()), "nothing committed");
    }

    static void noNativeMethod() {
        checkLoadFails(() -> Class.forName("com.tessaron.location.utils.VeskServiceContext"),
                NoSuchMethodError.class, "6 JNI_OnLoad: RegisterNatives failed for VeskServiceContext");
    }
}
