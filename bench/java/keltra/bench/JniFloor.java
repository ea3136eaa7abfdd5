package keltra.bench;

import android.location.Location;

/**
 * The benchmark's floor: the library's JNI and service calls, nothing encoded
 * or logged; and the same without the exception checks.
 */
final class JniFloor {
    static {
        System.loadLibrary("keltra_jni_floor");
    }

    private JniFloor() {}

    static native void floorBatch(Location[] batch);

    static native void floorBatchUnchecked(Location[] batch);

    /** The stand-in service's record file from now on (null: none); only between rounds. */
    static native void setRecordFile(String path);
}
