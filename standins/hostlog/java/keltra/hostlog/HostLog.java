package keltra.hostlog;

/**
 * Host-side control of liblog for the demo, tests and benchmarks: what a
 * device sets through its log properties. Load before the library under test.
 */
public final class HostLog {
    public static final int VERBOSE = 2;
    public static final int INFO = 4;
    public static final int ERROR = 6;
    public static final int SILENT = 8;

    static {
        System.loadLibrary("keltra_hostlog");
    }

    private HostLog() {}

    /** Lowest priority liblog writes (liblog's own default on a host: INFO). */
    public static native void setMinimumPriority(int priority);

    /** From now on, keeps every line in memory instead of writing it. */
    public static native void captureToMemory();

    /** Lines kept since the last call, as "priority tag message". */
    public static native String[] takeCaptured();

    /** From now on, appends every line to |path| as "TAG P message". */
    public static native void writeToFile(String path);
}
