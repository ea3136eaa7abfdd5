package keltra.osmet;

/**
 * What the stand-in diagnostic service (libosmet_system.so) tells the demo
 * about its deliveries to $OSMET_RECORD_FILE. Not part of the device's
 * interface: only the stand-in has it.
 */
public final class OsmetStandIn {
    static {
        System.loadLibrary("osmet_system");  // the one the library is linked against
    }

    private OsmetStandIn() {}

    /** Records that could not be appended since the process started. */
    public static native long failedDeliveries();

    /** Records this process appended to the record file, and their bytes. */
    public static native long deliveredRecords();

    public static native long deliveredBytes();

    /** "FILE: what: reason" of the last failed delivery; "" when none failed. */
    public static native String lastDeliveryError();
}
