package keltra.replay;

import android.location.Location;
import android.os.Bundle;
import java.util.ArrayList;
import java.util.List;
import keltra.edges.ThrowingLocation;

/** The tracks replayed when no CSV track is named: the sample and the edges. */
final class BuiltInTracks {
    private BuiltInTracks() {}

    /**
     * The edges of what the library records, one batch each: an empty batch,
     * a null array, a batch of 25 (five more than a record holds), a batch
     * with a null element and a batch with a fix whose getter throws.
     */
    static List<Location[]> edgeSequence() {
        List<Location> track = sampleTrack();
        List<Location[]> batches = new ArrayList<>();
        batches.add(new Location[0]);
        batches.add(null);
        batches.add(track.subList(0, 25).toArray(new Location[0]));
        Location[] withNull = track.subList(25, 30).toArray(new Location[0]);
        withNull[2] = null;
        batches.add(withNull);
        Location[] withThrowing = track.subList(30, 35).toArray(new Location[0]);
        ThrowingLocation thrower = new ThrowingLocation();
        thrower.setTime(withThrowing[3].getTime());
        withThrowing[3] = thrower;
        batches.add(withThrowing);
        return batches;
    }

    /** About two minutes of walking round a 250 m circle, one fix a second. */
    static List<Location> sampleTrack() {
        List<Location> fixes = new ArrayList<>();
        final double lat0 = 48.85837;
        final double lon0 = 2.294481;
        final double radius = 250.0;
        final double metresPerDegree = 111_320.0;
        final long start = 1_766_400_000_000L;  // 2025-12-22T10:40:00Z
        for (int i = 0; i < 125; i++) {
            double angle = 2 * Math.PI * i / 125.0;
            Location l = new Location("fused");
            l.setTime(start + 1000L * i);
            l.setLatitude(lat0 + radius * Math.sin(angle) / metresPerDegree);
            l.setLongitude(lon0 + radius * Math.cos(angle) / (metresPerDegree * Math.cos(Math.toRadians(lat0))));
            l.setAltitude(35.0 + 2.0 * Math.sin(angle * 3));
            l.setSpeed(12.57f);
            l.setBearing((float) ((360.0 - Math.toDegrees(angle)) % 360.0));
            l.setAccuracy(3.0f + (i % 5));
            l.setVerticalAccuracyMeters(4.5f);
            l.setSpeedAccuracyMetersPerSecond(0.4f);
            l.setBearingAccuracyDegrees(8.0f);
            l.setElapsedRealtimeNanos(86_400_000_000_000L + 1_000_000_000L * i);
            l.setElapsedRealtimeUncertaintyNanos(1.5e6);
            if (i % 10 != 9) {  // every tenth fix comes without extras
                Bundle extras = new Bundle();
                extras.putInt("Quality_type", i % 4);
                extras.putFloat("Conformity_index", 0.9f);
                extras.putInt("Tech_mask", 0x13);
                l.setExtras(extras);
            }
            fixes.add(l);
        }
        return fixes;
    }
}
