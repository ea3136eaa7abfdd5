package keltra.replay;

import android.location.Location;
import android.os.Bundle;
import java.util.Arrays;

/**
 * Turns one CSV line of a track into a fix. A cell that is empty, not a
 * number or holds a control character (NUL, 0x01-0x1f but tab and CR, DEL)
 * is refused with its place ("FILE:LINE"), column and value.
 */
final class CsvTrackParser {
    static final String[] COLUMNS = {
        "time_ms", "latitude", "longitude", "altitude", "speed", "bearing", "accuracy",
        "vertical_accuracy", "speed_accuracy", "bearing_accuracy", "elapsed_realtime_ns",
        "elapsed_realtime_uncertainty_ns", "quality_type", "conformity_index", "tech_mask",
    };
    static final int REQUIRED = 12;  // the extras columns may be left out or empty

    private CsvTrackParser() {}

    static Location parseFix(String where, String line) throws TrackError {
        String[] cells = line.split(",", -1);
        if (cells.length != REQUIRED && cells.length != COLUMNS.length) {
            throw new TrackError(where + ": " + cells.length + " columns, expected " + REQUIRED
                    + " or " + COLUMNS.length + " (" + String.join(",", COLUMNS) + ")");
        }
        for (int column = 0; column < cells.length; column++) {
            refuseControl(where, cells[column], column);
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

    /** A control character in a cell is refused, not trimmed as a space. */
    static void refuseControl(String where, String cell, int column) throws TrackError {
        for (int i = 0; i < cell.length(); i++) {
            char ch = cell.charAt(i);
            if ((ch < 0x20 && ch != '\t' && ch != '\r') || ch == 0x7f) {
                throw new TrackError(where + ": column " + (column + 1) + " (" + COLUMNS[column]
                        + "): a control character (" + String.format("0x%02x", (int) ch) + ") in the cell");
            }
        }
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
