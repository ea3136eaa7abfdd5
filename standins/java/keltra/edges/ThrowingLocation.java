package keltra.edges;

import android.location.Location;

/**
 * A Location whose getAltitude throws, as a subclass or a framework change
 * may: what the JVM tests and the demo's edge sequence send the library.
 */
public final class ThrowingLocation extends Location {
    public ThrowingLocation() {
        super("throwing");
    }

    @Override
    public double getAltitude() {
        throw new IllegalStateException("altitude not available");
    }
}
