package keltra.replay;

import android.location.Location;
import android.os.Bundle;
import com.tessaron.location.utils.VeskServiceContext;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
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

    /** What is replayed: the built-in sample or edge sequence, or a CSV track. */
    static final class Source {
        final String name;
        final Path csv;  // null for a built-in one
        final List<Location[]> batches;  // built-in ones only: a CSV track is streamed
        int batchCount;
        long fixCount;

        Source(String name, Path csv, List<Location[]> batches) {
            this.name = name;
            this.csv = csv;
            this.batches = batches;
            if (batches != null) {
                batchCount = batches.size();
                for (Location[] b : batches) fixCount += b == null ? 0 : b.length;
            }
        }
    }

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
                usage();
            }
        }
        if (edges && csv != null) usage();
        String recordPath = System.getenv("OSMET_RECORD_FILE");
        Source source;
        Path records = null;
        try {
            source = edges ? new Source("built-in edge sequence", null, edgeSequence())
                    : csv == null ? new Source("built-in sample track", null, batchesOf(sampleTrack()))
                                  : checkTrack(Paths.get(csv));
            if (recordPath != null) records = checkRecordFile(recordPath, source.csv);
        } catch (TrackError e) {
            System.err.println("error: " + e.getMessage() + " (nothing was sent)");
            System.exit(1);
            return;
        }
        try {
            System.exit(replay(source, records, log));
        } catch (TrackError e) {  // the track changed under us between its check and its replay
            System.err.println("error: " + e.getMessage());
            System.exit(1);
        }
    }

    static void usage() {
        System.err.println(USAGE);
        System.exit(2);
    }

    /**
     * Sends every batch of |source| through the library and says what this
     * process delivered. Returns the exit status: 1 when a record or a log
     * line was lost, or the summary could not be written.
     */
    static int replay(Source source, Path records, String log) throws TrackError {
        // The library's lines in logcat's threadtime format, to stderr or --log.
        if (!HostLog.logcatTo(log)) {
            System.err.println("error: " + log + ": cannot append log lines (nothing was sent)");
            return 1;
        }
        HostLog.setMinimumPriority(HostLog.VERBOSE);
        VeskServiceContext context = new VeskServiceContext();  // loads the library
        long failedBefore = OsmetStandIn.failedDeliveries();
        long recordsBefore = OsmetStandIn.deliveredRecords();
        long bytesBefore = OsmetStandIn.deliveredBytes();
        if (source.csv == null) {
            for (Location[] batch : source.batches) context.native_diag_log_flp_batch(batch);
        } else {
            readTrack(source.csv, batch -> context.native_diag_log_flp_batch(batch));
        }
        long failed = OsmetStandIn.failedDeliveries() - failedBefore;
        long delivered = OsmetStandIn.deliveredRecords() - recordsBefore;
        long bytes = OsmetStandIn.deliveredBytes() - bytesBefore;
        int status = 0;
        String logError = HostLog.flushLog();
        if (logError != null) {
            System.err.println("error: log lines lost: " + (log != null ? log : "standard error") + ": "
                    + logError);
            status = 1;
        }
        System.out.printf("%s: %d batches, %d fixes, %d records, %d bytes appended to %s%n",
                source.name, source.batchCount, source.fixCount, delivered, bytes,
                records == null ? "(no record file: OSMET_RECORD_FILE is not set)" : records);
        if (System.out.checkError()) {
            System.err.println("error: cannot write the summary to standard output");
            status = 1;
        }
        if (failed > 0) {
            System.err.println("error: " + failed + " of " + source.batchCount + " records not delivered to "
                    + records + ": last failure: " + OsmetStandIn.lastDeliveryError());
            status = 1;
        }
        return status;
    }

    static List<Location[]> batchesOf(List<Location> fixes) {
        List<Location[]> batches = new ArrayList<>();
        for (int at = 0; at < fixes.size(); at += BATCH) {
            batches.add(fixes.subList(at, Math.min(fixes.size(), at + BATCH)).toArray(new Location[0]));
        }
        return batches;
    }

    /**
     * The record file named by OSMET_RECORD_FILE, once it is known to take
     * appends without harm: not empty, not the track being replayed, a
     * regular file or none yet (a FIFO or a device is never opened), holding
     * whole records and nothing else, and opened for appending (which
     * creates it when missing).
     */
    static Path checkRecordFile(String name, Path track) throws TrackError {
        if (name.isEmpty()) throw new TrackError("the record file name (OSMET_RECORD_FILE, RECORDS) is empty");
        Path path = Paths.get(name);
        if (Files.isDirectory(path)) throw new TrackError(name + ": cannot append records: is a directory");
        boolean exists = Files.exists(path, LinkOption.NOFOLLOW_LINKS) || Files.exists(path);
        if (exists && !Files.isRegularFile(path)) {
            throw new TrackError(name + ": cannot append records: not a regular file");
        }
        try {
            if (exists && track != null && Files.isSameFile(path, track)) {
                throw new TrackError(name + ": cannot append records: it is the track being replayed");
            }
            if (exists) checkHoldsRecords(name, path);
            FileChannel.open(path, StandardOpenOption.WRITE, StandardOpenOption.APPEND, StandardOpenOption.CREATE)
                    .close();
            return path;
        } catch (IOException e) {
            throw new TrackError(name + ": cannot append records: " + reason(e));
        }
    }

    /**
     * An existing record file holds whole records and nothing else: a whole
     * number of them, the first and the last starting with a record's header
     * (length 1780, log code 0x1D4C).
     */
    static void checkHoldsRecords(String name, Path path) throws IOException, TrackError {
        long size = Files.size(path);
        if (size == 0) return;
        try (FileChannel f = FileChannel.open(path, StandardOpenOption.READ)) {
            if (!isRecordHeader(f, 0)) {
                throw new TrackError(name + ": cannot append records: it does not hold records"
                        + " (its first bytes are not a record header)");
            }
            long whole = size / RECORD_SIZE * RECORD_SIZE;
            if (whole != size) {
                throw new TrackError(String.format("%s: cannot append records: it ends in a torn record:"
                        + " the %d bytes from byte %d are not a whole record; to keep the %d whole records"
                        + " before it: truncate -s %d '%s'", name, size - whole, whole, whole / RECORD_SIZE,
                        whole, name));
            }
            if (!isRecordHeader(f, whole - RECORD_SIZE)) {
                throw new TrackError(String.format("%s: cannot append records: its last record, at byte %d,"
                        + " has no record header", name, whole - RECORD_SIZE));
            }
        }
    }

    static final int RECORD_LOG_CODE = 0x1D4C;

    static boolean isRecordHeader(FileChannel f, long at) throws IOException {
        ByteBuffer head = ByteBuffer.allocate(4).order(ByteOrder.LITTLE_ENDIAN);
        while (head.hasRemaining() && f.read(head, at + head.position()) > 0) {}
        return !head.hasRemaining() && (head.getShort(0) & 0xFFFF) == RECORD_SIZE
                && (head.getShort(2) & 0xFFFF) == RECORD_LOG_CODE;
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

    /** Takes each batch of a track as it is read. */
    interface BatchSink {
        void batch(Location[] fixes);
    }

    /**
     * Reads the whole track once, without sending anything: a track that
     * cannot be replayed whole is refused before its first batch is sent.
     * It must be a regular file, since it is read twice.
     */
    static Source checkTrack(Path path) throws TrackError {
        if (Files.isDirectory(path)) throw new TrackError(path + ": cannot read: Is a directory");
        if (Files.exists(path) && !Files.isRegularFile(path)) {
            throw new TrackError(path + ": cannot read: not a regular file (a track is read twice:"
                    + " checked whole, then sent)");
        }
        Source source = new Source(path.toString(), path, null);
        source.fixCount = readTrack(path, null);
        if (source.fixCount == 0) throw new TrackError(path + ": no fixes");
        source.batchCount = (int) ((source.fixCount + BATCH - 1) / BATCH);
        return source;
    }

    /** Lines of a track longer than this are refused, so that memory stays flat. */
    static final int MAX_LINE_BYTES = 4096;

    /**
     * Reads the track line by line, in constant memory, handing each batch
     * of up to 20 fixes to |sink| (null: only checks). Returns the fixes.
     */
    static long readTrack(Path path, BatchSink sink) throws TrackError {
        CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder()
                .onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        long fixes = 0;
        List<Location> batch = new ArrayList<>(BATCH);
        try (LineReader in = new LineReader(Files.newInputStream(path))) {
            byte[] line = new byte[MAX_LINE_BYTES];
            for (long n = 1;; n++) {
                int length = in.readLine(line, path, n);
                if (length < 0) break;
                int start = n == 1 && length >= 3 && (line[0] & 0xFF) == 0xEF && (line[1] & 0xFF) == 0xBB
                                && (line[2] & 0xFF) == 0xBF ? 3 : 0;  // a byte order mark
                String text = decodeLine(decoder, path, n, line, start, length).strip();
                if (text.isEmpty() || text.startsWith("#")) continue;
                if (fixes == 0 && text.startsWith("time_ms")) continue;  // header row
                Location fix = parseFix(path + ":" + n, text);
                ++fixes;
                if (sink == null) continue;
                batch.add(fix);
                if (batch.size() == BATCH) {
                    sink.batch(batch.toArray(new Location[0]));
                    batch.clear();
                }
            }
        } catch (IOException e) {
            throw new TrackError(path + ": cannot read: " + reason(e));
        }
        if (sink != null && !batch.isEmpty()) sink.batch(batch.toArray(new Location[0]));
        return fixes;
    }

    /** Lines of bytes from a stream, read in blocks. */
    static final class LineReader implements AutoCloseable {
        private final InputStream in;
        private final byte[] block = new byte[1 << 16];
        private int at;
        private int end;

        LineReader(InputStream in) {
            this.in = in;
        }

        /** The next line's bytes, without its "\n" or "\r\n"; -1 at the end. */
        int readLine(byte[] line, Path path, long n) throws IOException, TrackError {
            int length = 0;
            while (true) {
                if (at == end) {
                    end = in.read(block);
                    at = 0;
                    if (end <= 0) {
                        end = 0;
                        if (length == 0) return -1;
                        break;
                    }
                }
                byte c = block[at++];
                if (c == '\n') break;
                if (length == line.length) {
                    throw new TrackError(path + ":" + n + ": longer than " + MAX_LINE_BYTES
                            + " bytes: not a track");
                }
                line[length++] = c;
            }
            if (length > 0 && line[length - 1] == '\r') --length;
            return length;
        }

        @Override
        public void close() throws IOException {
            in.close();
        }
    }

    /** A line as UTF-8; invalid UTF-8 is reported with its line and byte. */
    static String decodeLine(CharsetDecoder decoder, Path path, long n, byte[] line, int start, int end)
            throws TrackError {
        ByteBuffer in = ByteBuffer.wrap(line, start, end - start);
        try {
            return decoder.decode(in).toString();
        } catch (CharacterCodingException e) {
            // decode() leaves the buffer at the first byte it could not decode.
            int bad = in.position();
            throw new TrackError(String.format("%s:%d: not UTF-8: byte 0x%02x at byte %d of the line", path, n,
                    line[bad] & 0xFF, bad - start + 1));
        }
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
                b.putInt("Quality_type", parseInt(where, cells, 12, false));
                b.putFloat("Conformity_index", (float) parseDouble(where, cells, 13));
                b.putInt("Tech_mask", parseInt(where, cells, 14, true));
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

    /**
     * A 32-bit integer, decimal, or with |hex| also 0x-prefixed hexadecimal
     * (all 32 bits).
     */
    static int parseInt(String where, String[] cells, int column, boolean hex) throws TrackError {
        String c = cell(where, cells, column);
        try {
            if (hex && (c.startsWith("0x") || c.startsWith("0X"))) {
                return Integer.parseUnsignedInt(c.substring(2), 16);
            }
            return Integer.parseInt(c);
        } catch (NumberFormatException e) {
            throw notA(hex ? "a 32-bit integer (decimal or 0x hex)" : "a decimal 32-bit integer", where,
                    column, c);
        }
    }
}
