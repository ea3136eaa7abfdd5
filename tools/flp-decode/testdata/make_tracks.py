#!/usr/bin/env python3
"""Writes the export tests' tracks as FLP batch records (make_records.py's
encoder), each a shape of time or place the exports must draw and hold:

  one_fix        a single fix
  lone_fix       a drive, a gap, one fix alone, a gap, a drive
  fixes_100      100 fixes at 1 Hz, 5 records
  fixes_5000     5,000 fixes, 250 records, three gaps
  fixes_200000   200,000 fixes, 10,000 records, a gap every 50,000
  gap_6h         two 100-second drives 6 hours apart
  days_30        30 days of a fix every 3 minutes, an hour-long gap or two a
                 day, two days without fixes
  pole           a loop around the north pole, 2 km across
  antimeridian   a zig-zag across 180 degrees east and west
  stationary     a device that does not move: no speed, no bearing
  square_1km     a 1 km square, the map filled to its corners
  faults         the values the exports' bounds are tested on: a course of
                 exactly 360, an altitude of 12 km and one of 1e300, a NaN
                 altitude
  before_1970    a drive of 40 minutes in 1969

Usage: make_tracks.py NAME RECORDS.bin   (make_tracks.py --list: the names)
Positions are on a sphere (enough for test tracks: the tests compare what
the exports write with what the decoder reads, and the map with the
geodesic between the fixes themselves).
"""
import math
import random
import sys

from make_records import MAX_ENTRIES, record

T0 = 1766400000000  # 2025-12-22T10:40:00Z
ALL = 0x1F | 0x20 | 0x40 | 0x80  # lat/long, altitude, speed, bearing, the accuracies
EARTH = 6371008.8


def moved(lat, lon, bearing, metres):
    """The point |metres| from (lat, lon) along |bearing| on a sphere."""
    d, b = metres / EARTH, math.radians(bearing)
    p1, l1 = math.radians(lat), math.radians(lon)
    p2 = math.asin(math.sin(p1) * math.cos(d) + math.cos(p1) * math.sin(d) * math.cos(b))
    l2 = l1 + math.atan2(math.sin(b) * math.sin(d) * math.cos(p1),
                         math.cos(d) - math.sin(p1) * math.sin(p2))
    lon2 = (math.degrees(l2) + 540) % 360 - 180
    return math.degrees(p2), lon2


def fix(t, lat, lon, alt=35.0, speed=12.0, bearing=90.0, accuracy=4.5, flags=ALL):
    return {"time_ms": str(t), "latitude": repr(lat), "longitude": repr(lon),
            "altitude": repr(alt), "speed": repr(speed), "bearing": repr(bearing),
            "accuracy": repr(accuracy), "flags": "%x" % flags}


def drive(t, lat, lon, n, step_ms=1000, speed=12.0, heading=60.0, rng=None, accuracy=4.5):
    """n fixes from (lat, lon) at |speed|, turning slowly; the last place."""
    rng = rng or random.Random(1)
    fixes = []
    for i in range(n):
        heading = (heading + rng.uniform(-4, 4)) % 360
        acc = accuracy * (1 + 0.5 * math.sin(i / 40.0)) + rng.uniform(0, 1)
        fixes.append(fix(t + i * step_ms, lat, lon, 35 + 5 * math.sin(i / 90.0), speed,
                         heading, acc))
        lat, lon = moved(lat, lon, heading, speed * step_ms / 1000.0)
    return fixes, (lat, lon)


def track(name):
    rng = random.Random(name)
    if name == "one_fix":
        return [fix(T0, 48.8583, 2.2945)]
    if name == "lone_fix":
        a, end = drive(T0, 48.85, 2.29, 30, rng=rng)
        b, _ = drive(T0 + 150000, *moved(*end, 90, 400), 30, rng=rng)
        return a + [fix(T0 + 90000, *moved(*end, 90, 200))] + b
    if name == "fixes_100":
        return drive(T0, 51.5007, -0.1246, 100, rng=rng)[0]
    if name == "fixes_5000":
        fixes, at = [], (45.76, 4.84)
        for k in range(4):
            part, at = drive(T0 + k * 1450000, *at, 1250, rng=rng)
            fixes += part
        return fixes
    if name == "fixes_200000":
        fixes, at = [], (52.52, 13.40)
        for k in range(4):
            part, at = drive(T0 + k * 50600000, *at, 50000, speed=20.0, rng=rng)
            fixes += part
        return fixes
    if name == "gap_6h":
        a, end = drive(T0, 40.4168, -3.7038, 100, rng=rng)
        b, _ = drive(T0 + 6 * 3600000 + 100000, *end, 100, heading=240, rng=rng)
        return a + b
    if name == "days_30":
        return thirty_days(rng)
    if name == "pole":  # 1 km from the pole, once around it
        lat = 90 - math.degrees(1000.0 / EARTH)
        return [fix(T0 + i * 1000, lat, i * 0.6 - 180, 10.0, 10.5, (270 - i * 0.6) % 360, 8.0)
                for i in range(600)]
    if name == "antimeridian":
        fixes = []
        for i in range(300):
            lon = 179.995 + 0.0001 * ((i % 100) if (i // 100) % 2 == 0 else 100 - i % 100)
            fixes.append(fix(T0 + i * 1000, -16.8 + 0.00005 * i, (lon + 540) % 360 - 180))
        return fixes
    if name == "stationary":
        return [fix(T0 + i * 5000, 35.6812 + rng.gauss(0, 2e-5), 139.7671 + rng.gauss(0, 2e-5),
                    40.0, 0.0, 0.0, 6 + 10 * rng.random(), 0x1 | 0x2 | 0x10 | 0x20)
                for i in range(720)]
    if name == "square_1km":
        return square(rng)
    if name == "faults":
        return faults()
    if name == "before_1970":  # from 1969-07-20T20:17:40Z, 40 minutes
        return drive(-14182940000, 28.5729, -80.6490, 240, step_ms=10000, rng=rng)[0]
    sys.exit("make_tracks.py: no track " + name)


def thirty_days(rng):
    """A fix every 3 minutes for 30 days: on the move by day, still by
    night; an hour without fixes once or twice a day, and two days without
    any."""
    fixes, at, t, heading = [], (59.33, 18.07), T0, 0.0
    end = T0 + 30 * 86400000
    outage = (T0 + 14 * 86400000, T0 + 16 * 86400000)
    while t < end:
        if outage[0] <= t < outage[1]:
            t = outage[1]
            continue
        if rng.random() < 1.5 / 480:
            t += 3600000
            continue
        hour = (t // 3600000) % 24
        moving = 7 <= hour < 19
        speed = 1.5 + rng.random() if moving else 0.0
        heading = (heading + rng.uniform(-15, 15)) % 360
        fixes.append(fix(t, *at, 20.0, speed, heading, 5 + 10 * rng.random() + (0 if moving else 10)))
        if moving:
            at = moved(*at, heading, speed * 180)
        t += 180000
    return fixes


def square(rng):
    corners = [(60.17, 24.94)]
    for b in (90, 0, 270, 180):
        corners.append(moved(*corners[-1], b, 1000))
    fixes, t = [], T0
    for (a, b), heading in zip(zip(corners, corners[1:]), (90, 0, 270, 180)):
        for i in range(100):
            fixes.append(fix(t, *moved(*a, heading, 10.0 * i), 35.0, 10.0, heading,
                             3 + rng.random()))
            t += 1000
    return fixes


def faults():
    at = (47.0, 8.0)
    rows = []
    for i, (alt, bearing, flags) in enumerate([
            (12000.0, 360.0, ALL), (12000.0, 359.9, ALL), (1e300, 10.0, ALL),
            (float("nan"), 10.0, ALL), (500.0, 0.0, ALL)]):
        rows.append(fix(T0 + i * 1000, *moved(*at, 45, 10.0 * i), alt, 5.0, bearing, 4.0, flags))
    return rows


def main():
    if sys.argv[1:] == ["--list"]:
        print("one_fix lone_fix fixes_100 fixes_5000 fixes_200000 gap_6h days_30 pole "
              "antimeridian stationary square_1km faults before_1970")
        return
    name, out_path = sys.argv[1:3]
    fixes = track(name)
    with open(out_path, "wb") as out:
        for at in range(0, len(fixes), MAX_ENTRIES):
            out.write(record(fixes[at:at + MAX_ENTRIES], False))


if __name__ == "__main__":
    main()
