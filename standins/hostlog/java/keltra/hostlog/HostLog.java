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

    /** Lines kept since the last call, in logcat's threadtime format. */
    public static native String[] takeCaptured();

    /**
     * From now on, writes every line in logcat's threadtime format to
     * |path| (appended), or to standard error when |path| is null. False
     * when the file cannot be opened.
     */
    public static native boolean logcatTo(String path);

    /**
     * Flushes the lines logcatTo() writes; null when every one was written,
     * else the system's reason the first was not.
     */
    public static native String flushLog();

    /**
     * logcat's threadtime line: "MM-DD HH:MM:SS.mmm  PID  TID P TAG: message";
     * groups 1 time, 2 pid, 3 tid, 4 priority letter, 5 tag, 6 message.
     */
    public static final java.util.regex.Pattern THREADTIME = java.util.regex.Pattern.compile(
            "^(\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) +(\\d+) +(\\d+) ([VDIWEFS]) (.*?) *: (.*)$");

    /** The priority of a logcat letter: V 2 ... F 7, S 8. */
    public static int priorityOf(char letter) {
        return "??VDIWEFS".indexOf(letter);
    }
}
