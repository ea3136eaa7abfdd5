package keltra.replay;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;

/** Refuses a record file that appending records to would harm, before anything is sent. */
final class RecordFileCheck {
    static final int RECORD_SIZE = 1780;
    static final int RECORD_LOG_CODE = 0x1D4C;

    private RecordFileCheck() {}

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
            throw new TrackError(name + ": cannot append records: " + TrackError.reason(e));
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

    static boolean isRecordHeader(FileChannel f, long at) throws IOException {
        ByteBuffer head = ByteBuffer.allocate(4).order(ByteOrder.LITTLE_ENDIAN);
        while (head.hasRemaining() && f.read(head, at + head.position()) > 0) {}
        return !head.hasRemaining() && (head.getShort(0) & 0xFFFF) == RECORD_SIZE
                && (head.getShort(2) & 0xFFFF) == RECORD_LOG_CODE;
    }
}
