package keltra.replay;

import android.location.Location;
import com.tessaron.location.utils.VeskServiceContext;
import keltra.osmet.OsmetStandIn;

/**
 * The library's native entry, as the location service calls it, and what
 * the stand-in diagnostic service delivered of the batches sent through it.
 * The stand-in's counters are for the whole process, so only what they
 * gained since this object was made is this replay's.
 */
final class NativeBatches implements BatchSink {
    private final VeskServiceContext context;
    private final long failedBefore;
    private final long recordsBefore;
    private final long bytesBefore;

    /** Loads the library (VeskServiceContext's class does) and notes the counters. */
    NativeBatches() {
        context = new VeskServiceContext();
        failedBefore = OsmetStandIn.failedDeliveries();
        recordsBefore = OsmetStandIn.deliveredRecords();
        bytesBefore = OsmetStandIn.deliveredBytes();
    }

    /** Sends one batch through native_diag_log_flp_batch. */
    @Override
    public void batch(Location[] fixes) {
        context.native_diag_log_flp_batch(fixes);
    }

    /** What was delivered since this object was made. */
    Delivery delivered() {
        return new Delivery(OsmetStandIn.failedDeliveries() - failedBefore,
                OsmetStandIn.deliveredRecords() - recordsBefore, OsmetStandIn.deliveredBytes() - bytesBefore);
    }

    /** Records delivered and not, and the bytes appended to the record file. */
    static final class Delivery {
        final long failed;
        final long records;
        final long bytes;

        Delivery(long failed, long records, long bytes) {
            this.failed = failed;
            this.records = records;
            this.bytes = bytes;
        }

        /** Why the stand-in could not deliver the last record it failed on. */
        String lastFailure() {
            return OsmetStandIn.lastDeliveryError();
        }
    }
}
