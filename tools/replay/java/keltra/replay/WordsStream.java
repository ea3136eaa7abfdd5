package keltra.replay;

import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Paths;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.List;

/**
 * Where the replay's own words go (its refusals, usage and errors):
 * standard error, unless that is one of the files the command line names
 * (the track, the record file, the log), which the replay never writes
 * its words into; then standard output where that is none of them, else
 * nowhere. "2>>track.csv" must not add a line to the track.
 */
final class WordsStream {
    private WordsStream() {}

    static PrintStream of(List<String> named) {
        if (!isNamed(2, named)) return shown(System.err);
        if (!isNamed(1, named)) return shown(System.out);
        return new PrintStream(OutputStream.nullOutputStream());
    }

    /** |out|, whose lines show their control characters escaped (TrackError.shown). */
    static PrintStream shown(PrintStream out) {
        return new PrintStream(out, true) {
            @Override
            public void println(String line) {
                super.println(TrackError.shown(line));
            }
        };
    }

    /** Whether descriptor |fd| is a regular file one of |named| names (by device and inode). */
    private static boolean isNamed(int fd, List<String> named) {
        Object stream;
        try {
            BasicFileAttributes s = Files.readAttributes(Paths.get("/proc/self/fd/" + fd), BasicFileAttributes.class);
            if (!s.isRegularFile() || s.fileKey() == null) return false;
            stream = s.fileKey();
        } catch (IOException e) {
            return false;  // closed, or not to be looked at: no file of ours
        }
        for (String name : named) {
            try {
                if (stream.equals(Files.readAttributes(Paths.get(name), BasicFileAttributes.class).fileKey())) {
                    return true;
                }
            } catch (IOException | InvalidPathException e) {
                // no such file: not this one
            }
        }
        return false;
    }
}
