package com.tessaron.location.utils;

/** A host class that loads the library but declares no native method. */
public class VeskServiceContext {
    static {
        System.loadLibrary("keltra_diag_jni");
    }
}
