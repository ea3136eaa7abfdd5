package android.os;

import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;

/**
 * Host stand-in for the framework's Bundle: the typed getters and setters the
 * library and its tests use, with the framework's defaults for a missing key
 * (or one that holds another type): 0 from getInt, 0.0f from getFloat.
 *
 * On a device a Bundle sent by a provider unpacks its contents lazily, and a
 * read throws when they are malformed. The stand-in shows that with
 * putUnreadable: any later read of that key throws.
 */
public final class Bundle {
    private final Map<String, Object> values = new HashMap<>();
    private final Set<String> unreadable = new HashSet<>();

    public void putInt(String key, int value) {
        values.put(key, value);
    }

    public void putFloat(String key, float value) {
        values.put(key, value);
    }

    /** Test hook: reads of |key| throw, as malformed contents do on a device. */
    public void putUnreadable(String key) {
        unreadable.add(key);
    }

    private Object read(String key) {
        if (unreadable.contains(key)) {
            throw new RuntimeException("Bundle: malformed contents for key " + key);
        }
        return values.get(key);
    }

    public int getInt(String key) {
        Object v = read(key);
        return v instanceof Integer ? (Integer) v : 0;
    }

    public float getFloat(String key) {
        Object v = read(key);
        return v instanceof Float ? (Float) v : 0.0f;
    }

    public boolean containsKey(String key) {
        return values.containsKey(key);
    }
}
