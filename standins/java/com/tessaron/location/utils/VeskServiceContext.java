package com.tessaron.location.utils;

import android.location.Location;

/**
 * Host stand-in for the location service class that owns the native method.
 * Loading it loads libkeltra_diag_jni, whose JNI_OnLoad registers the method.
 */
public class VeskServiceContext {
    static {
        System.loadLibrary("keltra_diag_jni");
    }

    /** Encodes the batch into one diagnostic record and logs each fix. */
    public native void native_diag_log_flp_batch(Location[] batch);
}
