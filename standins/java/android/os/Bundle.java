package android.os;

import java.util.HashMap;
import java.util.Map;

/**
 * Host stand-in for the framework's Bundle: the typed getters and setters the
 * library and its tests use, with the framework's defaults for a missing key
 * (or one that holds another type): 0 from getInt, 0.0f from getFloat.
 */
public final class Bundle {
    private final Map<String, Object> values = new HashMap<>();

    public void putInt(String key, int value) {
        values.put(key, value);
    }

    public void putFloat(String key, float value) {
        values.put(key, value);
    }

    public int getInt(String key) {
        Object v = values.get(key);
        return v instanceof Integer ? (Integer) v : 0;
    }

    public float getFloat(String key) {
        Object v = values.get(key);
        return v instanceof Float ? (Float) v : 0.0f;
    }

    public boolean containsKey(String key) {
        return values.containsKey(key);
    }
}
