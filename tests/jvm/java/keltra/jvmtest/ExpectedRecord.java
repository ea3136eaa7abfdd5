package keltra.jvmtest;

import android.location.Location;
import android.os.Bundle;
import java.math.BigDecimal;
import java.math.RoundingMode;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * What the library must commit for a batch, worked out in Java on its own:
 * the record bytes after the service's 12-byte header (the stand-in service
 * zero-fills fresh buffers) and the verbose line of each fix.
 */
final class ExpectedRecord {
    static final int RECORD_SIZE = 1780;
    static final int HEADER_SIZE = 12;
    static final int ENTRY_SIZE = 88;
    static final int MAX_ENTRIES = 20;
    static final int LOG_CODE = 0x1D4C;

    // Record offsets.
    static final int VERSION = 12;
    static final int COUNT = 16;
    static final int ENTRIES = 20;

    // Entry offsets, from the entry's start.
    static final int SIZE = 0;
    static final int FLAGS = 4;
    static final int TIMESTAMP = 6;
    static final int LATITUDE = 14;
    static final int LONGITUDE = 22;
    static final int ALTITUDE = 30;
    static final int SPEED = 38;
    static final int BEARING = 42;
    static final int ACCURACY = 46;
    static final int VERTICAL_ACCURACY = 50;
    static final int SPEED_ACCURACY = 54;
    static final int BEARING_ACCURACY = 58;
    static final int CONFORMITY_INDEX = 62;
    static final int TECH_MASK = 66;
    static final int ELAPSED_REALTIME_NANOS = 68;
    static final int ELAPSED_REALTIME_UNCERTAINTY_NANOS = 76;
    static final int QUALITY_TYPE = 84;

    // Validity mask bits.
    static final int HAS_LAT_LONG = 0x0001;
    static final int HAS_ALTITUDE = 0x0002;
    static final int HAS_SPEED = 0x0004;
    static final int HAS_BEARING = 0x0008;
    static final int HAS_ACCURACY = 0x0010;
    static final int HAS_VERTICAL_ACCURACY = 0x0020;
    static final int HAS_SPEED_ACCURACY = 0x0040;
    static final int HAS_BEARING_ACCURACY = 0x0080;
    static final int HAS_ELAPSED_REALTIME = 0x0100;
    static final int HAS_CONFORMITY_INDEX = 0x0200;
    static final int HAS_QUALITY_TYPE = 0x0400;
    static final int HAS_TECH_MASK = 0x0800;

    static final int QUALITY_TYPE_LIMIT = 4;  // HAS_QUALITY_TYPE below this, unsigned
    static final int TECH_MASK_BITS = 0xFFFF;
    static final int NO_EXTRAS_QUALITY_TYPE = -1;

    private ExpectedRecord() {}

    static boolean isZero(double x) {
        return x <= 1e-6 && x >= -1e-6;
    }

    static long uncertainty(double u) {
        if (!(u > 0)) return 0;
        if (u >= 0x1p64) return -1L;
        if (u < 0x1p63) return (long) u;
        return (long) (u - 0x1p63) + Long.MIN_VALUE;
    }

    static final class Extras {
        int qualityType = NO_EXTRAS_QUALITY_TYPE;
        float conformityIndex = 0f;
        int techMask = 0;
    }

    static Extras extras(Location l) {
        Extras e = new Extras();
        Bundle b = l.getExtras();
        if (b != null) {
            e.qualityType = b.getInt("Quality_type");
            e.conformityIndex = b.getFloat("Conformity_index");
            e.techMask = b.getInt("Tech_mask") & TECH_MASK_BITS;
        }
        return e;
    }

    static int flags(Location l) {
        Extras e = extras(l);
        int f = (!isZero(l.getLatitude()) && !isZero(l.getLongitude())) ? HAS_LAT_LONG : 0;
        if (!isZero(l.getAltitude())) f |= HAS_ALTITUDE;
        if (!isZero(l.getSpeed())) f |= HAS_SPEED;
        if (!isZero(l.getBearing())) f |= HAS_BEARING;
        if (!isZero(l.getAccuracy())) f |= HAS_ACCURACY;
        if (!isZero(l.getVerticalAccuracyMeters())) f |= HAS_VERTICAL_ACCURACY;
        if (!isZero(l.getSpeedAccuracyMetersPerSecond())) f |= HAS_SPEED_ACCURACY;
        if (!isZero(l.getBearingAccuracyDegrees())) f |= HAS_BEARING_ACCURACY;
        if (l.getElapsedRealtimeNanos() != 0) f |= HAS_ELAPSED_REALTIME;
        if (!isZero(e.conformityIndex)) f |= HAS_CONFORMITY_INDEX;
        if (Integer.compareUnsigned(e.qualityType, QUALITY_TYPE_LIMIT) < 0) f |= HAS_QUALITY_TYPE;
        if (e.techMask != 0) f |= HAS_TECH_MASK;
        return f;
    }

    /** Bytes 12..1779 of the record for |batch|. */
    static byte[] body(Location[] batch) {
        ByteBuffer b = ByteBuffer.allocate(RECORD_SIZE).order(ByteOrder.LITTLE_ENDIAN);
        int n = batch == null ? 0 : batch.length;
        if (n > 0) {
            b.putInt(VERSION, 1);
            b.putInt(COUNT, Math.min(n, MAX_ENTRIES));
            for (int i = 0; i < Math.min(n, MAX_ENTRIES); i++) {
                putEntry(b, ENTRIES + ENTRY_SIZE * i, batch[i]);
            }
        }
        byte[] out = new byte[RECORD_SIZE - HEADER_SIZE];
        System.arraycopy(b.array(), HEADER_SIZE, out, 0, out.length);
        return out;
    }

    private static void putEntry(ByteBuffer b, int at, Location l) {
        b.putInt(at + SIZE, ENTRY_SIZE);
        if (l == null) {  // a null element: every value 0, no extras
            b.putInt(at + QUALITY_TYPE, NO_EXTRAS_QUALITY_TYPE);
            return;
        }
        Extras e = extras(l);
        b.putShort(at + FLAGS, (short) flags(l));
        b.putLong(at + TIMESTAMP, l.getTime());
        b.putDouble(at + LATITUDE, l.getLatitude());
        b.putDouble(at + LONGITUDE, l.getLongitude());
        b.putDouble(at + ALTITUDE, l.getAltitude());
        b.putFloat(at + SPEED, l.getSpeed());
        b.putFloat(at + BEARING, l.getBearing());
        b.putFloat(at + ACCURACY, l.getAccuracy());
        b.putFloat(at + VERTICAL_ACCURACY, l.getVerticalAccuracyMeters());
        b.putFloat(at + SPEED_ACCURACY, l.getSpeedAccuracyMetersPerSecond());
        b.putFloat(at + BEARING_ACCURACY, l.getBearingAccuracyDegrees());
        b.putFloat(at + CONFORMITY_INDEX, e.conformityIndex);
        b.putShort(at + TECH_MASK, (short) e.techMask);
        b.putLong(at + ELAPSED_REALTIME_NANOS, l.getElapsedRealtimeNanos());
        b.putLong(at + ELAPSED_REALTIME_UNCERTAINTY_NANOS, uncertainty(l.getElapsedRealtimeUncertaintyNanos()));
        b.putInt(at + QUALITY_TYPE, e.qualityType);
    }

    /** C's "%f". */
    static String cf(double x) {
        if (Double.isNaN(x)) return (Double.doubleToRawLongBits(x) < 0 ? "-" : "") + "nan";
        if (Double.isInfinite(x)) return x < 0 ? "-inf" : "inf";
        String s = new BigDecimal(x).setScale(6, RoundingMode.HALF_EVEN).toPlainString();
        boolean negative = x < 0 || (x == 0 && 1 / x < 0);
        return negative && !s.startsWith("-") ? "-" + s : s;
    }

    /** The verbose line of fix |i| of a batch of |n|, after "func:line] ". */
    static String verboseLine(int n, int i, Location l) {
        Extras e = extras(l);
        return "FLP batch, count: " + n + " num: " + i + " qualityType: " + e.qualityType
                + " timestamp: " + Long.toUnsignedString(l.getTime())
                + " lat: " + cf(l.getLatitude()) + " long: " + cf(l.getLongitude())
                + " alt: " + cf(l.getAltitude()) + " speed: " + cf(l.getSpeed())
                + " bearing: " + cf(l.getBearing()) + " accu: " + cf(l.getAccuracy())
                + " conformityInd: " + cf(e.conformityIndex)
                + " techMask: " + Integer.toHexString(e.techMask)
                + " flags: " + Integer.toHexString(flags(l));
    }
}
