package keltra.replay;

import java.io.PrintStream;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import keltra.hostlog.HostLog;

/**
 * Replays a track of location fixes through libkeltra_diag_jni in batches of
 * up to 20, as the location service would, with verbose logging on. The
 * stand-in diagnostic service appends each committed record to the file named
 * by OSMET_RECORD_FILE. A record file that cannot be written is refused
 * before anything is sent; a record the service could not deliver makes the
 * replay fail, naming the file and the reason.
 *
 * Usage: replay-track [--edges | TRACK.csv] [--log FILE]
 *   without a file: a built-in sample track; --edges: the built-in edge
 *   sequence. The library's log lines go to stderr, or to FILE, in logcat's
 *   threadtime format.
 *
 * The track is read once by TrackReader and CsvTrackParser, its fixes kept
 * by TrackSpill until they are sent; the files are checked
 * through the door policy by ReplayDoors (flp-doors) before anything is
 * made, and the record file made ready by RecordFileCheck; the track is
 * cut into batches by Batcher, sent by NativeBatches and reported on by
 * ReplaySummary.
 */
public final class ReplayTrack {
    static final String USAGE = "usage: replay-track [--edges | TRACK.csv] [--log FILE]";

    private ReplayTrack() {}

    /** Where the replay's refusals and errors go (WordsStream). */
    private static PrintStream words = System.err;

    public static void main(String[] args) throws Exception {
        List<String> named = new ArrayList<>(Arrays.asList(args));
        if (System.getenv("OSMET_RECORD_FILE") != null) named.add(System.getenv("OSMET_RECORD_FILE"));
        words = WordsStream.of(named);
        boolean edges = false;
        String csv = null;
        String log = null;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--edges")) {
                edges = true;
            } else if (args[i].equals("--log") && i + 1 < args.length) {
                if (log != null) refuse("--log is given twice: one log file only");
                log = args[++i];
            } else if (!args[i].startsWith("-") && csv == null) {
                csv = args[i];
            } else {
                usage();
            }
        }
        if (edges && csv != null) usage();
        if (csv != null && csv.isEmpty()) refuse("the track's name is empty");
        if (log != null && log.isEmpty()) refuse("the name after --log is empty");
        String recordPath = System.getenv("OSMET_RECORD_FILE");
        // The JVM reads names as UTF-8 and makes each byte that is not of it
        // U+FFFD: such a name would open or make another file than the one
        // named. It is refused, as flp-parquet refuses it.
        for (String name : new String[] {csv, log, recordPath}) {
            if (name != null && name.indexOf('\uFFFD') >= 0) {
                refuse(name + ": a name that is not UTF-8 (or holds U+FFFD); rename it; nothing was sent");
            }
        }
        ReplaySource source;
        RecordFileCheck.RecordFile records = null;
        try {
            source = edges ? ReplaySource.edgeSequence()
                    : csv == null ? ReplaySource.sampleTrack()
                                  : ReplaySource.csvTrack(Paths.get(csv));
            if (recordPath != null) RecordFileCheck.checkName(recordPath);
            ReplayDoors.check(source.csv, recordPath, log);
            if (recordPath != null) records = RecordFileCheck.openRecordFile(recordPath);
        } catch (TrackError e) {
            words.println("error: " + e.getMessage() + " (nothing was sent)");
            System.exit(1);
            return;
        }
        try {
            System.exit(replay(source, records, log));
        } catch (TrackError e) {  // the temporary file of the track's fixes failed (TrackSpill)
            words.println("error: " + e.getMessage());
            System.exit(1);
        }
    }

    /** A command line refused: one line, exit status 2. */
    static void refuse(String why) {
        words.println("replay-track: " + why);
        System.exit(2);
    }

    static void usage() {
        words.println(USAGE);
        System.exit(2);
    }

    /**
     * Sends every batch of |source| through the library and says what this
     * process delivered. Returns the exit status: 1 when a record or a log
     * line was lost, or the summary could not be written.
     */
    static int replay(ReplaySource source, RecordFileCheck.RecordFile records, String log) throws TrackError {
        // The library's lines in logcat's threadtime format, to stderr or --log.
        String why = HostLog.appendLogcatTo(log);
        if (why != null) {
            if (records != null) records.removeIfMadeAndEmpty();
            words.println("error: " + log + ": cannot append log lines: " + why + " (nothing was sent)");
            return 1;
        }
        HostLog.setMinimumPriority(HostLog.VERBOSE);
        NativeBatches library = new NativeBatches();
        source.sendTo(library);
        NativeBatches.Delivery delivery = library.delivered();
        String logError = HostLog.flushLog();
        return new ReplaySummary(source, records == null ? null : records.path, log, delivery).print(logError);
    }
}
