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

    /**
     * |text| as a terminal may show it: each control character (C0, DEL, C1)
     * as \\xNN (\\u00NN for C1), so that a name cannot act on the terminal.
     */
    static String shown(String text) {
        StringBuilder b = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); i++) {
            char ch = text.charAt(i);
            if (ch < 0x20 || ch == 0x7f) {
                b.append(String.format("\\x%02x", (int) ch));
            } else if (ch >= 0x80 && ch < 0xa0) {
                b.append(String.format("\\u%04x", (int) ch));
            } else {
                b.append(ch);
            }
        }
        return b.toString();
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
