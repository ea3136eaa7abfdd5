package keltra.replay;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;

/**
 * The record file named by OSMET_RECORD_FILE, made ready before anything is
 * sent. What it may be (not the track, not the log, a regular file or none
 * yet, holding whole records) is the door policy's to say (ReplayDoors);
 * this opens it for appending once, which creates it when missing and says
 * the system's reason when it cannot be written.
 */
final class RecordFileCheck {
    private RecordFileCheck() {}

    /** The record file, and whether this replay made it. */
    static final class RecordFile {
        final Path path;
        final boolean made;
        private final Object key;  // the file made, as the system knows it

        RecordFile(Path path, boolean made, Object key) {
            this.path = path;
            this.made = made;
            this.key = key;
        }

        /**
         * Removes the file if this replay made it and nothing was appended
         * since: a replay that stops before sending leaves no empty record
         * file behind.
         */
        void removeIfMadeAndEmpty() {
            if (!made) return;
            try {
                BasicFileAttributes now = Files.readAttributes(path, BasicFileAttributes.class);
                if (now.size() == 0 && key != null && key.equals(now.fileKey())) Files.delete(path);
            } catch (IOException e) {
                // gone or changed: nothing of ours to remove
            }
        }
    }

    /** Throws when the name is empty: the stand-in would deliver nowhere. */
    static void checkName(String name) throws TrackError {
        if (name.isEmpty()) throw new TrackError("the record file name (OSMET_RECORD_FILE, RECORDS) is empty");
    }

    /** Opens the record file for appending once, making it when missing. */
    static RecordFile openRecordFile(String name) throws TrackError {
        Path path = Paths.get(name);
        boolean made = true;
        try {
            try {
                FileChannel.open(path, StandardOpenOption.WRITE, StandardOpenOption.APPEND,
                        StandardOpenOption.CREATE_NEW).close();
            } catch (FileAlreadyExistsException e) {
                made = false;
                FileChannel.open(path, StandardOpenOption.WRITE, StandardOpenOption.APPEND).close();
            }
            Object key = made ? Files.readAttributes(path, BasicFileAttributes.class).fileKey() : null;
            return new RecordFile(path, made, key);
        } catch (IOException e) {
            throw new TrackError(name + ": cannot append records: " + TrackError.reason(e));
        }
    }
}
