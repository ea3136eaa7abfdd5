package android.location;

import android.os.Bundle;

/**
 * Host stand-in for the framework's Location: a provider name, the values the
 * library reads with their API level 33 signatures, and setters. A value never
 * set reads 0; the extras are null until set.
 */
public class Location {
    private final String provider;
    private long time;
    private double latitude;
    private double longitude;
    private double altitude;
    private float speed;
    private float bearing;
    private float accuracy;
    private float verticalAccuracyMeters;
    private float speedAccuracyMetersPerSecond;
    private float bearingAccuracyDegrees;
    private long elapsedRealtimeNanos;
    private double elapsedRealtimeUncertaintyNanos;
    private Bundle extras;

    public Location(String provider) {
        this.provider = provider;
    }

    public String getProvider() { return provider; }

    public long getTime() { return time; }
    public double getLatitude() { return latitude; }
    public double getLongitude() { return longitude; }
    public double getAltitude() { return altitude; }
    public float getSpeed() { return speed; }
    public float getBearing() { return bearing; }
    public float getAccuracy() { return accuracy; }
    public float getVerticalAccuracyMeters() { return verticalAccuracyMeters; }
    public float getSpeedAccuracyMetersPerSecond() { return speedAccuracyMetersPerSecond; }
    public float getBearingAccuracyDegrees() { return bearingAccuracyDegrees; }
    public long getElapsedRealtimeNanos() { return elapsedRealtimeNanos; }
    public double getElapsedRealtimeUncertaintyNanos() { return elapsedRealtimeUncertaintyNanos; }
    public Bundle getExtras() { return extras; }

    public void setTime(long v) { time = v; }
    public void setLatitude(double v) { latitude = v; }
    public void setLongitude(double v) { longitude = v; }
    public void setAltitude(double v) { altitude = v; }
    public void setSpeed(float v) { speed = v; }
    public void setBearing(float v) { bearing = v; }
    public void setAccuracy(float v) { accuracy = v; }
    public void setVerticalAccuracyMeters(float v) { verticalAccuracyMeters = v; }
    public void setSpeedAccuracyMetersPerSecond(float v) { speedAccuracyMetersPerSecond = v; }
    public void setBearingAccuracyDegrees(float v) { bearingAccuracyDegrees = v; }
    public void setElapsedRealtimeNanos(long v) { elapsedRealtimeNanos = v; }
    public void setElapsedRealtimeUncertaintyNanos(double v) { elapsedRealtimeUncertaintyNanos = v; }
    public void setExtras(Bundle v) { extras = v; }
}
