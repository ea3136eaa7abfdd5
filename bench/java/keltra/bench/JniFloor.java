package keltra.bench;

import android.location.Location;

/** The benchmark's floor: the same JNI calls as the library, nothing written. */
final class JniFloor {
    static {
        System.loadLibrary("keltra_jni_floor");
    }

    private JniFloor() {}

    static native void floorBatch(Location[] batch);
}
