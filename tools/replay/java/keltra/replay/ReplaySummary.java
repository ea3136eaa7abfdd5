package keltra.replay;

import java.nio.file.Path;

/**
 * Says what this process delivered: one line on standard output, and an
 * error on standard error for each thing that was lost.
 */
final class ReplaySummary {
    /** Standard error, its lines' control characters escaped: they name files. */
    private static final java.io.PrintStream SHOWN_ERR = WordsStream.shown(System.err);
    private final ReplaySource source;
    private final Path records;  // null when OSMET_RECORD_FILE is not set
    private final String log;  // null for standard error
    private final NativeBatches.Delivery delivery;

    ReplaySummary(ReplaySource source, Path records, String log, NativeBatches.Delivery delivery) {
        this.source = source;
        this.records = records;
        this.log = log;
        this.delivery = delivery;
    }

    /**
     * Prints the summary. |logError| is why log lines were lost, or null.
     * Returns the exit status: 1 when a record or a log line was lost, or
     * the summary could not be written.
     */
    int print(String logError) {
        int status = 0;
        if (logError != null) {
            SHOWN_ERR.println("error: log lines lost: " + (log != null ? log : "standard error") + ": "
                    + logError);
            status = 1;
        }
        String line = TrackError.shown(String.format("%s: %d batches, %d fixes, %d records, %d bytes appended to %s",
                source.name, source.batchCount, source.fixCount, delivery.records, delivery.bytes,
                records == null ? "(no record file: OSMET_RECORD_FILE is not set)" : records))
                + System.lineSeparator();
        String why = writeOut(line);
        if (why != null) {
            SHOWN_ERR.println("error: cannot write the summary to standard output: " + why);
            status = 1;
        }
        if (delivery.failed > 0) {
            SHOWN_ERR.println("error: " + delivery.failed + " of " + source.batchCount
                    + " records not delivered to " + records + ": last failure: " + delivery.lastFailure());
            status = 1;
        }
        return status;
    }

    /**
     * Writes |text| to standard output unbuffered: null, or the system's
     * reason it could not ("No space left on device"), which PrintStream
     * would swallow.
     */
    static String writeOut(String text) {
        System.out.flush();
        try {
            java.io.FileOutputStream out = new java.io.FileOutputStream(java.io.FileDescriptor.out);
            out.write(text.getBytes(java.nio.charset.Charset.defaultCharset()));
            out.flush();
            return null;
        } catch (java.io.IOException e) {
            return TrackError.reason(e);
        }
    }
}
