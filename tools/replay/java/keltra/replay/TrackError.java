package keltra.replay;

import java.io.IOException;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.NoSuchFileException;

/**
 * A track, or a record file, that cannot be used. Its message is what the
 * replay prints after "error: ", so it names the file and says why.
 */
final class TrackError extends Exception {
    private static final long serialVersionUID = 1L;

    TrackError(String message) {
        super(message);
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
}
