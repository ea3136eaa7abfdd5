package keltra.replay;

import android.location.Location;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Reads a CSV track file: line by line, as UTF-8, skipping blank lines,
 * comments and the header row, and handing each fix to a Batcher.
 */
final class TrackReader {
    /** Lines of a track longer than this are refused, so that memory stays flat. */
    static final int MAX_LINE_BYTES = 4096;

    private TrackReader() {}

    /**
     * Reads the whole track once, line by line, without sending anything:
     * a track that cannot be replayed whole is refused before its first
     * batch is sent. Its fixes go to |spill|, to be sent from there. Returns
     * how many there are.
     */
    static long checkTrack(Path path, TrackSpill spill) throws TrackError {
        if (Files.isDirectory(path)) throw new TrackError(path + ": cannot read: Is a directory");
        long fixes = readTrack(path, spill);
        if (fixes == 0) throw new TrackError(path + ": no fixes");
        return fixes;
    }

    /** Reads the track line by line, in constant memory, each fix into |spill|. Returns the fixes. */
    static long readTrack(Path path, TrackSpill spill) throws TrackError {
        CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder()
                .onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        long fixes = 0;
        CsvTrackParser.Layout layout = null;  // from the header, or none: COLUMNS' order
        try (LineReader in = new LineReader(Files.newInputStream(path))) {
            byte[] line = new byte[MAX_LINE_BYTES];
            for (long n = 1;; n++) {
                int length = in.readLine(line, path, n);
                if (length < 0) break;
                int start = n == 1 && hasByteOrderMark(line, length) ? 3 : 0;
                String text = decodeLine(decoder, path, n, line, start, length).strip();
                if (text.isEmpty() || text.startsWith("#")) continue;
                if (fixes == 0 && layout == null && CsvTrackParser.isHeader(text)) {
                    layout = CsvTrackParser.fromHeader(path + ":" + n, text);
                    continue;
                }
                Location fix = layout == null ? CsvTrackParser.parseFix(path + ":" + n, text)
                        : CsvTrackParser.parseFix(path + ":" + n, text, layout);
                ++fixes;
                spill.add(fix);
            }
        } catch (TrackSpill.SpillError e) {
            throw new TrackError(e.getMessage());
        } catch (IOException e) {
            throw new TrackError(path + ": cannot read: " + TrackError.reason(e));
        }
        return fixes;
    }

    /** The line starts with UTF-8's byte order mark, EF BB BF. */
    static boolean hasByteOrderMark(byte[] line, int length) {
        return length >= 3 && (line[0] & 0xFF) == 0xEF && (line[1] & 0xFF) == 0xBB && (line[2] & 0xFF) == 0xBF;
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
}
