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
    static final int DIAG_ID = 0x1D4C;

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
        int qualityType = -1;
        float conformityIndex = 0f;
        int techMask = 0;
    }

    static Extras extras(Location l) {
        Extras e = new Extras();
        Bundle b = l.getExtras();
        if (b != null) {
            e.qualityType = b.getInt("Quality_type");
            e.conformityIndex = b.getFloat("Conformity_index");
            e.techMask = b.getInt("Tech_mask") & 0xFFFF;
        }
        return e;
    }

    static int flags(Location l) {
        Extras e = extras(l);
        int f = (!isZero(l.getLatitude()) && !isZero(l.getLongitude())) ? 0x1 : 0;
        if (!isZero(l.getAltitude())) f |= 0x2;
        if (!isZero(l.getSpeed())) f |= 0x4;
        if (!isZero(l.getBearing())) f |= 0x8;
        if (!isZero(l.getAccuracy())) f |= 0x10;
        if (!isZero(l.getVerticalAccuracyMeters())) f |= 0x20;
        if (!isZero(l.getSpeedAccuracyMetersPerSecond())) f |= 0x40;
        if (!isZero(l.getBearingAccuracyDegrees())) f |= 0x80;
        if (l.getElapsedRealtimeNanos() != 0) f |= 0x100;
        if (!isZero(e.conformityIndex)) f |= 0x200;
        if (Integer.compareUnsigned(e.qualityType, 4) < 0) f |= 0x400;
        if (e.techMask != 0) f |= 0x800;
        return f;
    }

    /** Bytes 12..1779 of the record for |batch|. */
    static byte[] body(Location[] batch) {
        ByteBuffer b = ByteBuffer.allocate(RECORD_SIZE).order(ByteOrder.LITTLE_ENDIAN);
        int n = batch == null ? 0 : batch.length;
        if (n > 0) {
            b.putInt(12, 1);
            b.putInt(16, Math.min(n, MAX_ENTRIES));
            for (int i = 0; i < Math.min(n, MAX_ENTRIES); i++) {
                putEntry(b, 20 + ENTRY_SIZE * i, batch[i]);
            }
        }
        byte[] out = new byte[RECORD_SIZE - HEADER_SIZE];
        System.arraycopy(b.array(), HEADER_SIZE, out, 0, out.length);
        return out;
    }

    private static void putEntry(ByteBuffer b, int at, Location l) {
        b.putInt(at, ENTRY_SIZE);
        if (l == null) {  // a null element: every value 0, no extras
            b.putInt(at + 84, -1);
            return;
        }
        Extras e = extras(l);
        b.putShort(at + 4, (short) flags(l));
        b.putLong(at + 6, l.getTime());
        b.putDouble(at + 14, l.getLatitude());
        b.putDouble(at + 22, l.getLongitude());
        b.putDouble(at + 30, l.getAltitude());
        b.putFloat(at + 38, l.getSpeed());
        b.putFloat(at + 42, l.getBearing());
        b.putFloat(at + 46, l.getAccuracy());
        b.putFloat(at + 50, l.getVerticalAccuracyMeters());
        b.putFloat(at + 54, l.getSpeedAccuracyMetersPerSecond());
        b.putFloat(at + 58, l.getBearingAccuracyDegrees());
        b.putFloat(at + 62, e.conformityIndex);
        b.putShort(at + 66, (short) e.techMask);
        b.putLong(at + 68, l.getElapsedRealtimeNanos());
        b.putLong(at + 76, uncertainty(l.getElapsedRealtimeUncertaintyNanos()));
        b.putInt(at + 84, e.qualityType);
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
