package keltra.replay;

import android.location.Location;
import android.os.Bundle;
import java.util.Arrays;

/**
 * Turns one CSV line of a track into a fix. The columns are found by the
 * header's names, in any order, or without a header in the order of
 * COLUMNS. A cell that is empty, not a number, past the range of its type
 * or holds a control character (NUL, 0x01-0x1f but tab and CR, DEL) is
 * refused with its place ("FILE:LINE"), column and value.
 */
final class CsvTrackParser {
    static final String[] COLUMNS = {
        "time_ms", "latitude", "longitude", "altitude", "speed", "bearing", "accuracy",
        "vertical_accuracy", "speed_accuracy", "bearing_accuracy", "elapsed_realtime_ns",
        "elapsed_realtime_uncertainty_ns", "quality_type", "conformity_index", "tech_mask",
    };
    static final int REQUIRED = 12;  // the extras columns may be left out or empty
    static final int EXTRAS = 3;

    /** Where each of COLUMNS stands in a line: at[c] is its place, or -1 where lines have none. */
    static final class Layout {
        final int[] at;
        final int cells;  // in every line
        final boolean extras;

        Layout(int[] at, int cells, boolean extras) {
            this.at = at;
            this.cells = cells;
            this.extras = extras;
        }

        /** The extras are the last columns: a line may leave them out. */
        boolean extrasLast() {
            if (!extras) return false;
            for (int c = REQUIRED; c < COLUMNS.length; c++) {
                if (at[c] < cells - EXTRAS) return false;
            }
            return true;
        }

        /** Without a header: the order of COLUMNS, the extras with 15 cells. */
        static Layout inOrder(int cells) {
            int[] at = new int[COLUMNS.length];
            for (int c = 0; c < at.length; c++) at[c] = c < cells ? c : -1;
            return new Layout(at, cells, cells == COLUMNS.length);
        }
    }

    private CsvTrackParser() {}

    /** A line that starts with a letter is the header, not a fix. */
    static boolean isHeader(String line) {
        return !line.isEmpty() && Character.isLetter(line.charAt(0));
    }

    /**
     * The layout the header names: every name one of COLUMNS, none twice, the
     * first twelve all there and the extras all or none. Refused otherwise,
     * never read by position under another order.
     */
    static Layout fromHeader(String where, String line) throws TrackError {
        String[] names = line.split(",", -1);
        int[] at = new int[COLUMNS.length];
        Arrays.fill(at, -1);
        for (int place = 0; place < names.length; place++) {
            String name = names[place].strip();
            int c = Arrays.asList(COLUMNS).indexOf(name);
            if (c < 0) {
                throw new TrackError(where + ": the header's column " + (place + 1) + " is '"
                        + TrackError.shown(name) + "', not one of " + String.join(",", COLUMNS));
            }
            if (at[c] >= 0) {
                throw new TrackError(where + ": the header names " + name + " twice (columns "
                        + (at[c] + 1) + " and " + (place + 1) + ")");
            }
            at[c] = place;
        }
        int extras = 0;
        for (int c = 0; c < COLUMNS.length; c++) {
            if (at[c] < 0 && c < REQUIRED) {
                throw new TrackError(where + ": the header has no column " + COLUMNS[c]);
            }
            if (at[c] >= 0 && c >= REQUIRED) ++extras;
        }
        if (extras != 0 && extras != EXTRAS) {
            throw new TrackError(where + ": the header names some of quality_type, conformity_index "
                    + "and tech_mask: all three or none");
        }
        return new Layout(at, names.length, extras != 0);
    }

    /** A fix of a track without a header: its columns in the order of COLUMNS. */
    static Location parseFix(String where, String line) throws TrackError {
        int cells = line.split(",", -1).length;
        if (cells != REQUIRED && cells != COLUMNS.length) {
            throw new TrackError(where + ": " + cells + " columns, expected " + REQUIRED
                    + " or " + COLUMNS.length + " (" + String.join(",", COLUMNS) + ")");
        }
        return parseFix(where, line, Layout.inOrder(cells));
    }

    static Location parseFix(String where, String line, Layout layout) throws TrackError {
        String[] cells = line.split(",", -1);
        if (cells.length != layout.cells && !(layout.extrasLast() && cells.length == layout.cells - EXTRAS)) {
            throw new TrackError(where + ": " + cells.length + " columns, where the header has "
                    + layout.cells + (layout.extrasLast() ? " (or " + (layout.cells - EXTRAS)
                    + " without quality_type, conformity_index and tech_mask)" : ""));
        }
        boolean extras = layout.extras && cells.length == layout.cells;
        Cells row = new Cells(where, cells, layout);
        for (int column = 0; column < cells.length; column++) {
            refuseControl(where, cells[column], column, row.nameAt(column));
        }
        Location l = new Location("replay");
        l.setTime(row.parseLong(0));
        l.setLatitude(row.parseDouble(1));
        l.setLongitude(row.parseDouble(2));
        l.setAltitude(row.parseDouble(3));
        l.setSpeed(row.parseFloat(4));
        l.setBearing(row.parseFloat(5));
        l.setAccuracy(row.parseFloat(6));
        l.setVerticalAccuracyMeters(row.parseFloat(7));
        l.setSpeedAccuracyMetersPerSecond(row.parseFloat(8));
        l.setBearingAccuracyDegrees(row.parseFloat(9));
        l.setElapsedRealtimeNanos(row.parseLong(10));
        l.setElapsedRealtimeUncertaintyNanos(row.parseDouble(11));
        if (extras) {
            boolean none = true;
            for (int c = REQUIRED; c < COLUMNS.length; c++) none &= cells[layout.at[c]].strip().isEmpty();
            if (!none) {
                Bundle b = new Bundle();
                b.putInt("Quality_type", row.parseInt(12, false));
                b.putFloat("Conformity_index", row.parseFloat(13));
                b.putInt("Tech_mask", row.parseInt(14, true));
                l.setExtras(b);
            }
        }
        return l;
    }

    /** A control character in a cell is refused, not trimmed as a space. */
    static void refuseControl(String where, String cell, int place, String name) throws TrackError {
        for (int i = 0; i < cell.length(); i++) {
            char ch = cell.charAt(i);
            if ((ch < 0x20 && ch != '\t' && ch != '\r') || ch == 0x7f) {
                throw new TrackError(where + ": column " + (place + 1) + " (" + name
                        + "): a control character (" + String.format("0x%02x", (int) ch) + ") in the cell");
            }
        }
    }

    /** One line's cells, each found by its column's name through the layout. */
    static final class Cells {
        private final String where;
        private final String[] cells;
        private final Layout layout;

        Cells(String where, String[] cells, Layout layout) {
            this.where = where;
            this.cells = cells;
            this.layout = layout;
        }

        String nameAt(int place) {
            for (int c = 0; c < COLUMNS.length; c++) {
                if (layout.at[c] == place) return COLUMNS[c];
            }
            return "?";
        }

        String cell(int column) throws TrackError {
            String c = cells[layout.at[column]].strip();
            if (c.isEmpty()) {
                throw new TrackError(where + ": column " + (layout.at[column] + 1) + " (" + COLUMNS[column]
                        + ") is empty");
            }
            return c;
        }

        TrackError notA(String kind, int column, String value) {
            return new TrackError(where + ": column " + (layout.at[column] + 1) + " (" + COLUMNS[column]
                    + "): not " + kind + ": '" + value + "'");
        }

        /**
         * A number; one past the range of a double (1e400) is refused, where
         * Java would read it as infinity. NaN and Infinity written so are kept.
         */
        double parseDouble(int column) throws TrackError {
            String c = cell(column);
            double v;
            try {
                v = Double.parseDouble(c);
            } catch (NumberFormatException e) {
                throw notA("a number", column, c);
            }
            if (Double.isInfinite(v) && !c.replaceFirst("^[+-]", "").equals("Infinity")) {
                throw notA("a number within the range of a double (past it)", column, c);
            }
            return v;
        }

        /** As parseDouble, and within the range of the float it is kept as. */
        float parseFloat(int column) throws TrackError {
            double v = parseDouble(column);
            float f = (float) v;
            if (Float.isInfinite(f) && !Double.isInfinite(v)) {
                throw notA("a number within the range of a float (past it)", column, cell(column));
            }
            return f;
        }

        long parseLong(int column) throws TrackError {
            String c = cell(column);
            try {
                return Long.parseLong(c);
            } catch (NumberFormatException e) {
                throw notA("a 64-bit integer", column, c);
            }
        }

        /**
         * A 32-bit integer, decimal, or with |hex| also 0x-prefixed hexadecimal
         * (all 32 bits).
         */
        int parseInt(int column, boolean hex) throws TrackError {
            String c = cell(column);
            try {
                if (hex && (c.startsWith("0x") || c.startsWith("0X"))) {
                    return Integer.parseUnsignedInt(c.substring(2), 16);
                }
                return Integer.parseInt(c);
            } catch (NumberFormatException e) {
                throw notA(hex ? "a 32-bit integer (decimal or 0x hex)" : "a decimal 32-bit integer", column, c);
            }
        }
    }
}
