package keltra.bench;

import android.location.Location;
import android.os.Bundle;
import com.tessaron.location.utils.VeskServiceContext;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicLong;
import keltra.hostlog.HostLog;

/**
 * Times native_diag_log_flp_batch in a real JVM against JniFloor, a native
 * that makes exactly the library's JNI calls and writes nothing.
 *
 * For each batch size: calibrated rounds of about ROUND_NANOS each, warmed up,
 * then ROUNDS rounds of the floor without exception checks, the floor, the
 * library with verbose logging off (minimum priority INFO) and the library
 * with verbose on (written to a file), taken in turn so that drift hits all
 * alike; each round is timed in the calling thread's CPU time. Every figure
 * is the median round with the fastest and slowest beside it, and a ratio is
 * taken round by round.
 * Then batches per second from 1, 2 and all cores' worth of threads, warmed
 * up, library and floor rounds taken in turn.
 *
 * "smoke" runs every call the benchmark times (but the unchecked floor) a few times, batches of every
 * size from two threads included, then times the library on batches of 20
 * for a second: run under the artcheck agent, it proves the benchmark's
 * paths keep ART's JNI rules, and its figure against a plain run is the
 * agent's overhead. (The timed runs are always made without the agent.)
 *
 * "rate THREADS SECONDS" prints one figure, the library's batches per second
 * from THREADS threads over SECONDS after a warm-up: bench/artcheck_cost.sh
 * compares it with and without the agent.
 *
 * "record-file RECORD_FILE" times the library from 1, 2, 4, 8 and all cores'
 * threads with the stand-in service appending every record to RECORD_FILE
 * and without a record file, rounds taken in turn, the file emptied before
 * each of its rounds and removed after when the run made it (else left empty). RECORD_FILE must
 * be new or an empty regular file: any other is refused unharmed.
 *
 * "replay-floor SECONDS" is what the replay's rows per second stand against
 * (bench/replay_rate.sh): fixes per second of the library, verbose on (its
 * lines to LOG_FILE), and of the JNI floor, from one thread in batches of
 * 20, rounds taken in turn over SECONDS; the record file is the
 * environment's, as the replay's is.
 */
public final class BatchBench {
    static final int[] SIZES = {1, 5, 20, 40};
    static final long ROUND_NANOS = 100_000_000L;
    static final int WARMUP_ROUNDS = 3;
    static final int ROUNDS = 21;

    static final String USAGE = String.join("\n",
            "usage: batch-bench LOG_FILE table",
            "       batch-bench LOG_FILE threads [SECONDS_PER_THREAD_COUNT]",
            "       batch-bench LOG_FILE smoke",
            "       batch-bench LOG_FILE rate THREADS SECONDS",
            "       batch-bench LOG_FILE record-file RECORD_FILE [SECONDS_PER_THREAD_COUNT]",
            "       batch-bench LOG_FILE replay-floor SECONDS",
            "LOG_FILE takes the library's verbose lines; RECORD_FILE (new, or an empty file) is emptied,"
                    + " appended to, then removed (or left empty when it was there).");

    private BatchBench() {}

    /** What the command line asks for, checked before anything runs. */
    record Command(String logFile, String mode, String path, int threads, double seconds) {}

    static final class UsageError extends Exception {
        private static final long serialVersionUID = 1L;

        UsageError(String message) {
            super(message);
        }
    }

    /** The largest SECONDS (or THREADS before its own bound) taken. */
    static final double MAX_NUMBER = 1e6;
    static final int MAX_THREADS = 4096;

    static double positive(String value, String what) throws UsageError {
        double v;
        try {
            v = Double.parseDouble(value);
        } catch (NumberFormatException e) {
            v = Double.NaN;
        }
        if (!(v > 0)) throw new UsageError(what + " must be a positive number, not '" + value + "'");
        if (!(v < MAX_NUMBER)) throw new UsageError(what + " must be below 1000000, not '" + value + "'");
        return v;
    }

    /**
     * Why RECORD_FILE may not be used, or null: the bench empties it before
     * each round and removes it after, so it must be a name of a file still
     * to be made, or of an empty regular file (which it then keeps).
     */
    static String recordFileFault(String path) {
        if (path.isEmpty()) return "RECORD_FILE is an empty name";
        java.nio.file.Path p = java.nio.file.Paths.get(path);
        if (java.nio.file.Files.isDirectory(p)) return "RECORD_FILE " + path + " is a directory";
        if (!java.nio.file.Files.exists(p) && !java.nio.file.Files.isSymbolicLink(p)) return null;
        if (!java.nio.file.Files.isRegularFile(p)) return "RECORD_FILE " + path + " is not a regular file";
        try {
            if (java.nio.file.Files.size(p) == 0) return null;
        } catch (java.io.IOException e) {
            return "RECORD_FILE " + path + ": " + e.getMessage();
        }
        return "RECORD_FILE " + path + " exists and is not empty; it would be emptied (name a new file)";
    }
    static Command parse(String[] args) throws UsageError {
        if (args.length < 2) throw new UsageError("a LOG_FILE and a mode are needed");
        String mode = args[1];
        int n = args.length;
        switch (mode) {
            case "table", "smoke" -> {
                if (n != 2) throw new UsageError(mode + " takes no further argument");
                return new Command(args[0], mode, null, 0, 0);
            }
            case "threads" -> {
                if (n > 3) throw new UsageError("threads takes at most SECONDS_PER_THREAD_COUNT");
                return new Command(args[0], mode, null, 0, n == 3 ? positive(args[2], "SECONDS") : 2.0);
            }
            case "rate" -> {
                if (n != 4) throw new UsageError("rate takes THREADS and SECONDS");
                double threads = positive(args[2], "THREADS");
                if (threads != Math.rint(threads)) {
                    throw new UsageError("THREADS must be a whole number of threads, not '" + args[2] + "'");
                }
                if (threads > MAX_THREADS) {
                    throw new UsageError("THREADS must be at most " + MAX_THREADS + ", not '" + args[2] + "'");
                }
                return new Command(args[0], mode, null, (int) threads, positive(args[3], "SECONDS"));
            }
            case "record-file" -> {
                if (n < 3 || n > 4) throw new UsageError("record-file takes RECORD_FILE [SECONDS_PER_THREAD_COUNT]");
                String fault = recordFileFault(args[2]);
                if (fault != null) throw new UsageError(fault);
                return new Command(args[0], mode, args[2], 0, n == 4 ? positive(args[3], "SECONDS") : 2.0);
            }
            case "replay-floor" -> {
                if (n != 3) throw new UsageError("replay-floor takes SECONDS");
                return new Command(args[0], mode, null, 1, positive(args[2], "SECONDS"));
            }
            default -> throw new UsageError("no mode '" + mode + "'");
        }
    }

    interface Call {
        void run(Location[] batch);
    }

    static Location[] batch(int n) {
        Location[] b = new Location[n];
        for (int i = 0; i < n; i++) {
            Location l = new Location("bench");
            l.setTime(1_766_400_000_000L + 1000L * i);
            l.setLatitude(48.8584 + i * 1e-5);
            l.setLongitude(2.2945 + i * 1e-5);
            l.setAltitude(35.5);
            l.setSpeed(1.5f);
            l.setBearing(90f);
            l.setAccuracy(4f);
            l.setVerticalAccuracyMeters(6f);
            l.setSpeedAccuracyMetersPerSecond(0.5f);
            l.setBearingAccuracyDegrees(10f);
            l.setElapsedRealtimeNanos(1_000_000_000L * (i + 1));
            l.setElapsedRealtimeUncertaintyNanos(1e6);
            Bundle e = new Bundle();
            e.putInt("Quality_type", 1);
            e.putFloat("Conformity_index", 0.9f);
            e.putInt("Tech_mask", 0x13);
            l.setExtras(e);
            b[i] = l;
        }
        return b;
    }

    static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    /**
     * CPU nanoseconds of this thread per call over |iterations| calls: steadier
     * than wall time on a shared machine, and the work is all on this thread.
     */
    static double round(Call call, Location[] batch, int iterations) {
        long start = THREADS.getCurrentThreadCpuTime();
        for (int i = 0; i < iterations; i++) call.run(batch);
        return (THREADS.getCurrentThreadCpuTime() - start) / (double) iterations;
    }

    static int calibrate(Call call, Location[] batch) {
        int iterations = 16;
        while (true) {
            long start = System.nanoTime();
            for (int i = 0; i < iterations; i++) call.run(batch);
            long took = System.nanoTime() - start;
            if (took > ROUND_NANOS / 4) return (int) Math.max(16, iterations * (double) ROUND_NANOS / took);
            iterations *= 4;
        }
    }

    /** "median [min-max]" of |values|, each scaled by |scale|, in |format|. */
    static String spread(double[] values, double scale, String format) {
        double[] v = values.clone();
        Arrays.sort(v);
        return String.format(format + " [" + format + "-" + format + "]", v[v.length / 2] * scale,
                v[0] * scale, v[v.length - 1] * scale);
    }

    static double[] ratios(double[] a, double[] b) {
        double[] r = new double[a.length];
        for (int i = 0; i < a.length; i++) r[i] = a[i] / b[i];
        return r;
    }

    public static void main(String[] args) throws Exception {
        Command command;
        try {
            command = parse(args);
        } catch (UsageError e) {
            System.err.println("batch-bench: " + e.getMessage());
            System.err.println(USAGE);
            System.exit(2);
            return;
        }
        String logFile = command.logFile();
        String why = logFile.isEmpty() ? "the name is empty" : HostLog.appendLogcatTo(logFile);
        if (why != null) {
            System.err.println("batch-bench: cannot append the log lines to '" + logFile + "': " + why);
            System.exit(2);
        }
        HostLog.setMinimumPriority(HostLog.INFO);
        VeskServiceContext context = new VeskServiceContext();
        switch (command.mode()) {
            case "table" -> perCall(context, logFile);
            case "smoke" -> smoke(context);
            case "rate" -> {
                throughput(context::native_diag_log_flp_batch, command.threads(), Math.min(1.0, command.seconds()));
                System.out.printf("%.0f%n",
                        throughput(context::native_diag_log_flp_batch, command.threads(), command.seconds()));
            }
            case "record-file" -> recordFile(context, command.path(), command.seconds());
            case "replay-floor" -> replayFloor(context, command.seconds());
            default -> threads(context, command.seconds());
        }
    }

    static void perCall(VeskServiceContext context, String logFile) {
        // Verbose on and off differ only in liblog's minimum priority.
        Call unchecked = JniFloor::floorBatchUnchecked;
        Call floor = JniFloor::floorBatch;
        Call library = context::native_diag_log_flp_batch;

        System.out.println("JNI floor vs libkeltra_diag_jni, per call of native_diag_log_flp_batch"
                + " (thread CPU time per batch, median [min-max] of " + ROUNDS + " interleaved rounds, JVM "
                + System.getProperty("java.vm.name") + " " + System.getProperty("java.version") + ", "
                + Runtime.getRuntime().availableProcessors() + " cores)");
        System.out.println("floor: the library's JNI and service calls, nothing encoded or logged;"
                + " unchecked: the same without ExceptionCheck");
        System.out.println("verbose on: lines written to " + logFile);
        System.out.println();
        final int kinds = 4;  // unchecked floor, floor, library verbose off, library verbose on
        double[][][] t = new double[SIZES.length][kinds][ROUNDS];
        for (int s = 0; s < SIZES.length; s++) {
            Location[] b = batch(SIZES[s]);
            HostLog.setMinimumPriority(HostLog.VERBOSE);
            int itOn = calibrate(library, b);
            HostLog.setMinimumPriority(HostLog.INFO);
            int itUnchecked = calibrate(unchecked, b);
            int itFloor = calibrate(floor, b);
            int itOff = calibrate(library, b);
            for (int r = -WARMUP_ROUNDS; r < ROUNDS; r++) {
                double tu = round(unchecked, b, itUnchecked);
                double tf = round(floor, b, itFloor);
                double toff = round(library, b, itOff);
                HostLog.setMinimumPriority(HostLog.VERBOSE);
                double ton = round(library, b, itOn);
                HostLog.setMinimumPriority(HostLog.INFO);
                if (r >= 0) {
                    t[s][0][r] = tu;
                    t[s][1][r] = tf;
                    t[s][2][r] = toff;
                    t[s][3][r] = ton;
                }
            }
        }

        System.out.println("The exception checks (ExceptionCheck after each of the 19 reads of a fix)");
        System.out.printf("%5s | %-26s | %-26s | %-23s%n", "fixes", "floor unchecked us", "floor us",
                "floor/unchecked");
        for (int s = 0; s < SIZES.length; s++) {
            System.out.printf("%5d | %-26s | %-26s | %-23s%n", SIZES[s], spread(t[s][0], 1e-3, "%6.2f"),
                    spread(t[s][1], 1e-3, "%6.2f"), spread(ratios(t[s][1], t[s][0]), 1, "%.3f"));
        }
        System.out.println();
        System.out.println("The library against the floor, verbose off and on");
        System.out.printf("%5s | %-26s | %-26s | %-23s | %-26s | %-23s%n", "fixes", "floor us", "off us",
                "off/floor", "on us", "on/floor");
        for (int s = 0; s < SIZES.length; s++) {
            System.out.printf("%5d | %-26s | %-26s | %-23s | %-26s | %-23s%n", SIZES[s],
                    spread(t[s][1], 1e-3, "%6.2f"), spread(t[s][2], 1e-3, "%6.2f"),
                    spread(ratios(t[s][2], t[s][1]), 1, "%.3f"), spread(t[s][3], 1e-3, "%6.2f"),
                    spread(ratios(t[s][3], t[s][1]), 1, "%.3f"));
        }
    }

    static void smoke(VeskServiceContext context) throws Exception {
        // The unchecked floor skips the exception checks on purpose, which the
        // agent (like HotSpot's -Xcheck:jni) reports: it is left out here.
        Call[] calls = {JniFloor::floorBatch, context::native_diag_log_flp_batch};
        for (int priority : new int[] {HostLog.INFO, HostLog.VERBOSE}) {
            HostLog.setMinimumPriority(priority);
            for (int n : SIZES) {
                Location[] b = batch(n);
                for (Call call : calls) {
                    for (int i = 0; i < 3; i++) call.run(b);
                }
            }
        }
        HostLog.setMinimumPriority(HostLog.INFO);
        throughput(context::native_diag_log_flp_batch, 2, 0.2);
        throughput(JniFloor::floorBatch, 2, 0.2);
        Location[] b = batch(20);
        Call library = context::native_diag_log_flp_batch;
        int iterations = calibrate(library, b);
        double[] t = new double[9];
        for (int r = 0; r < t.length; r++) t[r] = round(library, b, iterations / 4 + 1);
        boolean agent = ManagementFactory.getRuntimeMXBean().getInputArguments().stream()
                .anyMatch(a -> a.startsWith("-agentpath:") && a.contains("artcheck"));
        System.out.println("smoke run " + (agent ? "under the artcheck agent" : "without the agent")
                + ": every benchmarked call passed; library, 20 fixes, verbose off: "
                + spread(t, 1e-3, "%.2f") + " us per call");
    }

    static void threads(VeskServiceContext context, double threadSeconds) throws Exception {
        final int rounds = 7;
        double roundSeconds = threadSeconds / rounds;
        System.out.println("Throughput, batches of 20 fixes, verbose off: median [min-max] batches/s of " + rounds
                + " interleaved rounds of " + roundSeconds + " s, after a warm-up");
        System.out.printf("%7s | %-25s %8s | %-25s %8s | %-23s%n", "threads", "library/s", "scaling", "floor/s",
                "scaling", "library/floor");
        int cores = Runtime.getRuntime().availableProcessors();
        List<Integer> counts = new ArrayList<>(List.of(1, 2));
        if (cores > 2) counts.add(cores);
        Call library = context::native_diag_log_flp_batch;
        Call floor = JniFloor::floorBatch;
        throughput(library, cores, roundSeconds);
        throughput(floor, cores, roundSeconds);
        double single = 0, singleFloor = 0;
        for (int threads : counts) {
            double[] lib = new double[rounds], fl = new double[rounds];
            for (int r = 0; r < rounds; r++) {
                lib[r] = throughput(library, threads, roundSeconds);
                fl[r] = throughput(floor, threads, roundSeconds);
            }
            double ml = median(lib), mf = median(fl);
            if (threads == 1) {
                single = ml;
                singleFloor = mf;
            }
            System.out.printf("%7d | %-25s %7.2fx | %-25s %7.2fx | %-23s%n", threads, spread(lib, 1, "%7.0f"),
                    ml / single, spread(fl, 1, "%7.0f"), mf / singleFloor, spread(ratios(lib, fl), 1, "%.3f"));
        }
    }

    static void replayFloor(VeskServiceContext context, double seconds) throws Exception {
        final int rounds = 7;
        double roundSeconds = seconds / (2 * rounds);
        HostLog.setMinimumPriority(HostLog.VERBOSE);
        Call library = context::native_diag_log_flp_batch;
        Call floor = JniFloor::floorBatch;
        throughput(library, 1, Math.min(1.0, seconds / 4));
        throughput(floor, 1, Math.min(1.0, seconds / 4));
        double[] lib = new double[rounds], fl = new double[rounds];
        for (int r = 0; r < rounds; r++) {
            lib[r] = 20 * throughput(library, 1, roundSeconds);
            fl[r] = 20 * throughput(floor, 1, roundSeconds);
        }
        System.out.printf("library_verbose_fixes_per_s %.0f%nfloor_fixes_per_s %.0f%n", median(lib), median(fl));
    }

    /** The thread counts of the tables: 1, 2, 4, 8 and every core, as far as there are cores. */
    static List<Integer> threadCounts() {
        int cores = Runtime.getRuntime().availableProcessors();
        List<Integer> counts = new ArrayList<>();
        for (int c : new int[] {1, 2, 4, 8}) {
            if (c < cores) counts.add(c);
        }
        counts.add(cores);
        return counts;
    }

    static void recordFile(VeskServiceContext context, String path, double threadSeconds) throws Exception {
        final int rounds = 7;
        double roundSeconds = threadSeconds / rounds;
        System.out.println("The stand-in service with and without a record file, batches of 20 fixes, verbose off:"
                + " median [min-max] batches/s of " + rounds + " interleaved rounds of "
                + String.format("%.2f", roundSeconds) + " s, after a warm-up; with: each record appended to "
                + path);
        System.out.printf("%7s | %-25s %8s | %-25s %8s | %-23s%n", "threads", "without file/s", "scaling",
                "with file/s", "scaling", "with/without");
        Call library = context::native_diag_log_flp_batch;
        java.io.File file = new java.io.File(path);
        boolean made = !file.exists();  // removed after only when this run made it
        int cores = Runtime.getRuntime().availableProcessors();
        JniFloor.setRecordFile(path);
        throughput(library, cores, roundSeconds);
        JniFloor.setRecordFile(null);
        throughput(library, cores, roundSeconds);
        double single = 0, singleFile = 0;
        for (int threads : threadCounts()) {
            double[] without = new double[rounds], with = new double[rounds];
            for (int r = 0; r < rounds; r++) {
                without[r] = throughput(library, threads, roundSeconds);
                try (java.io.RandomAccessFile empty = new java.io.RandomAccessFile(file, "rw")) {
                    empty.setLength(0);  // the stand-in appends from byte 0 again
                }
                JniFloor.setRecordFile(path);
                with[r] = throughput(library, threads, roundSeconds);
                JniFloor.setRecordFile(null);
            }
            double mo = median(without), mw = median(with);
            if (threads == 1) {
                single = mo;
                singleFile = mw;
            }
            System.out.printf("%7d | %-25s %7.2fx | %-25s %7.2fx | %-23s%n", threads, spread(without, 1, "%7.0f"),
                    mo / single, spread(with, 1, "%7.0f"), mw / singleFile, spread(ratios(with, without), 1, "%.3f"));
        }
        if (made) {
            file.delete();
        } else {  // the empty file it was given, left empty again
            try (java.io.RandomAccessFile empty = new java.io.RandomAccessFile(file, "rw")) {
                empty.setLength(0);
            }
        }
    }

    static double median(double[] values) {
        double[] v = values.clone();
        Arrays.sort(v);
        return v[v.length / 2];
    }

    static double throughput(Call call, int threads, double seconds) throws Exception {
        AtomicLong done = new AtomicLong();
        long end = System.nanoTime() + (long) (seconds * 1e9);
        List<Thread> workers = new ArrayList<>();
        long start = System.nanoTime();
        for (int t = 0; t < threads; t++) {
            Thread w = new Thread(() -> {
                Location[] b = batch(20);
                long count = 0;
                while (System.nanoTime() < end) {
                    for (int i = 0; i < 64; i++) call.run(b);
                    count += 64;
                }
                done.addAndGet(count);
            });
            workers.add(w);
            w.start();
        }
        for (Thread w : workers) w.join();
        return done.get() / ((System.nanoTime() - start) / 1e9);
    }
}
