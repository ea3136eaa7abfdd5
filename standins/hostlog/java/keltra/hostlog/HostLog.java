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
     * |path| (appended, each line with one write as it is logged), or to
     * standard error when |path| is null. False when the file may not be
     * appended to: see appendLogcatTo().
     */
    public static native boolean logcatTo(String path);

    /**
     * As logcatTo(), but says why not: null when the lines now go to
     * |path|, else the reason alone, the system's ("No such file or
     * directory", "a FIFO with no reader (No such device or address)") or
     * the door policy's: the file is the record file ($OSMET_RECORD_FILE)
     * or this process's standard output or error, exists and is not text,
     * or is a dangling symlink or a directory.
     */
    public static native String appendLogcatTo(String path);

    /**
     * Null when every line logcatTo() wrote since it was called reached
     * the log, else the system's reason the first did not. Nothing is
     * buffered, so there is nothing to flush.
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
