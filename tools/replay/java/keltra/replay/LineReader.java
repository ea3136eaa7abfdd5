package keltra.replay;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;

/** Lines of bytes from a stream, read in blocks. */
final class LineReader implements AutoCloseable {
    private final InputStream in;
    private final byte[] block = new byte[1 << 16];
    private int at;
    private int end;

    LineReader(InputStream in) {
        this.in = in;
    }

    /**
     * The next line's bytes, without its "\n" or "\r\n"; -1 at the end. A
     * line that does not fit in |line| is refused rather than grown, so that
     * memory stays flat; |path| and |n| name it in the error.
     */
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
                throw new TrackError(path + ":" + n + ": longer than " + line.length + " bytes: not a track");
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
