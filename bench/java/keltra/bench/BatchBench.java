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
 * then ROUNDS rounds of floor, library with verbose logging off (minimum
 * priority INFO) and library with verbose on (written to a file), taken in
 * turn so that drift hits all three alike; each round is timed in the
 * calling thread's CPU time, and the median round counts.
 * Then batches per second from 1, 2 and all cores' worth of threads.
 *
 * Usage: BatchBench LOG_FILE table|threads [SECONDS_PER_THREAD_RUN]
 */
public final class BatchBench {
    static final int[] SIZES = {1, 5, 20, 40};
    static final long ROUND_NANOS = 100_000_000L;
    static final int WARMUP_ROUNDS = 3;
    static final int ROUNDS = 15;

    private BatchBench() {}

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

    static double median(double[] values) {
        double[] v = values.clone();
        Arrays.sort(v);
        return v[v.length / 2];
    }

    public static void main(String[] args) throws Exception {
        String logFile = args[0];
        boolean table = args[1].equals("table");
        double threadSeconds = args.length > 2 ? Double.parseDouble(args[2]) : 2.0;
        HostLog.writeToFile(logFile);
        HostLog.setMinimumPriority(HostLog.INFO);
        VeskServiceContext context = new VeskServiceContext();
        if (table) {
            perCall(context, logFile);
        } else {
            threads(context, threadSeconds);
        }
    }

    static void perCall(VeskServiceContext context, String logFile) {
        // Verbose on and off differ only in liblog's minimum priority.
        Call floor = JniFloor::floorBatch;
        Call library = context::native_diag_log_flp_batch;

        System.out.println("JNI floor vs libkeltra_diag_jni, per call of native_diag_log_flp_batch"
                + " (thread CPU time, median of " + ROUNDS + " rounds, JVM " + System.getProperty("java.vm.name") + " "
                + System.getProperty("java.version") + ", " + Runtime.getRuntime().availableProcessors()
                + " cores)");
        System.out.println("verbose on: lines written to " + logFile);
        System.out.println();
        System.out.printf("%6s | %12s %10s | %12s %10s %7s | %12s %10s %7s%n", "fixes",
                "floor/batch", "floor/fix", "off/batch", "off/fix", "off/fl", "on/batch", "on/fix", "on/fl");
        System.out.println("-------+-------------------------+------------------------------------+"
                + "------------------------------------");
        for (int n : SIZES) {
            Location[] b = batch(n);
            HostLog.setMinimumPriority(HostLog.VERBOSE);
            int itOn = calibrate(library, b);
            HostLog.setMinimumPriority(HostLog.INFO);
            int itFloor = calibrate(floor, b);
            int itOff = calibrate(library, b);
            double[] f = new double[ROUNDS], off = new double[ROUNDS], on = new double[ROUNDS];
            for (int r = -WARMUP_ROUNDS; r < ROUNDS; r++) {
                double tf = round(floor, b, itFloor);
                double toff = round(library, b, itOff);
                HostLog.setMinimumPriority(HostLog.VERBOSE);
                double ton = round(library, b, itOn);
                HostLog.setMinimumPriority(HostLog.INFO);
                if (r >= 0) {
                    f[r] = tf;
                    off[r] = toff;
                    on[r] = ton;
                }
            }
            double mf = median(f), moff = median(off), mon = median(on);
            System.out.printf("%6d | %9.2f us %7.1f ns | %9.2f us %7.1f ns %7.3f | %9.2f us %7.1f ns %7.3f%n",
                    n, mf / 1e3, mf / n, moff / 1e3, moff / n, moff / mf, mon / 1e3, mon / n, mon / mf);
        }
    }

    static void threads(VeskServiceContext context, double threadSeconds) throws Exception {
        System.out.println("Throughput, batches of 20 fixes, verbose off (" + threadSeconds + " s per run),"
                + " library against the floor");
        System.out.printf("%8s | %14s %8s | %14s %8s%n", "threads", "library/s", "scaling", "floor/s",
                "scaling");
        int cores = Runtime.getRuntime().availableProcessors();
        List<Integer> counts = new ArrayList<>(List.of(1, 2));
        if (cores > 2) counts.add(cores);
        double single = 0, singleFloor = 0;
        for (int threads : counts) {
            double rate = throughput(context::native_diag_log_flp_batch, threads, threadSeconds);
            double floorRate = throughput(JniFloor::floorBatch, threads, threadSeconds);
            if (threads == 1) {
                single = rate;
                singleFloor = floorRate;
            }
            System.out.printf("%8d | %14.0f %7.2fx | %14.0f %7.2fx%n", threads, rate, rate / single,
                    floorRate, floorRate / singleFloor);
        }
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
