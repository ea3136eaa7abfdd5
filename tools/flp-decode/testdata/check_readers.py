#!/usr/bin/env python3
"""Holds what a reader reads of an export to every fix with HAS_LAT_LONG in
flp-decode's CSV view: each fix found once, at its position and time.

Usage: check_readers.py READER KIND EXPORT FLP.csv
  READER: gdal, gpsbabel, gpxpy or togeojson; KIND: gpx, kml or geojson
  (gpsbabel reads GPX and KML, gpxpy GPX, togeojson GPX and KML).
  For GPX and GeoJSON the reader reads every fix and nothing else, each
  once; for KML it reads the line of the track besides, so every fix must
  be among what it reads (GDAL's fixes layer: exactly the fixes).
"""
import csv
import datetime
import io
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def millis(text):
    """An ISO-8601 or GDAL time (UTC) to ms; None when there is none."""
    if text in (None, ""):
        return None
    text = text.replace("/", "-").replace(" ", "T").replace("+00", "Z")
    if text.endswith("ZZ") or text.endswith("Z:00"):
        text = text[:text.index("Z") + 1]
    date, _, clock = text.rstrip("Z").partition("T")
    y, mo, d = (int(v) for v in date.split("-"))
    h, mi, s = clock.split(":")
    whole, _, frac = s.partition(".")
    t = datetime.datetime(y, mo, d, int(h), int(mi), int(whole), tzinfo=datetime.timezone.utc)
    return (t - EPOCH) // datetime.timedelta(milliseconds=1) + int((frac + "000")[:3])


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def gdal(kind, path):
    layers = {"gpx": ["track_points", "waypoints"], "kml": ["fixes"], "geojson": [None]}[kind]
    points = []
    for layer in layers:
        args = ["ogr2ogr", "-f", "CSV", "/vsistdout/", path] + ([layer] if layer else [])
        for row in csv.DictReader(io.StringIO(run(*args, "-lco", "GEOMETRY=AS_XY"))):
            points.append((float(row["X"]), float(row["Y"]),
                           millis(row.get("time") or row.get("timestamp"))))
    return points


def gpsbabel(kind, path):
    # GPX: its waypoints and its tracks, each asked for alone (unicsv writes
    # one kind); KML: its Points (the line's own times are interpolated)
    points = []
    for what in (["-w", "-t"] if kind == "gpx" else ["-w"]):
        text = run("gpsbabel", what, "-i", kind, "-f", path, "-o", "unicsv", "-F", "-")
        for row in csv.DictReader(io.StringIO(text.replace("\r", ""))):
            when = None
            if row.get("Date") and row.get("Time"):
                when = millis(row["Date"].replace("/", "-") + "T" + row["Time"] + "Z")
            points.append((float(row["Longitude"]), float(row["Latitude"]), when))
    return points


def gpxpy_points(_, path):
    script = """
import json, sys, gpxpy
g = gpxpy.parse(open(sys.argv[1]))
pts = [p for t in g.tracks for s in t.segments for p in s.points] + list(g.waypoints)
for p in pts:
    print(json.dumps([p.longitude, p.latitude, p.time.isoformat() if p.time else None]))
"""
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    out = run(python, "-c", script, path)
    return [(x, y, millis(t.replace("+00:00", "Z")) if t else None)
            for x, y, t in (json.loads(line) for line in out.splitlines())]


def togeojson(kind, path):
    out = run("node", os.path.join(HERE, "togeojson", "read.js"), kind, path)
    return [(x, y, millis(t)) for x, y, t in (json.loads(line) for line in out.splitlines())]


READERS = {"gdal": gdal, "gpsbabel": gpsbabel, "gpxpy": gpxpy_points, "togeojson": togeojson}


def near(a, b, tol):
    d = abs(a - b) % 360
    return min(d, 360 - d) <= tol


def main():
    reader, kind, path, flp_csv = sys.argv[1:5]
    fixes = [r for r in csv.DictReader(open(flp_csv, newline="")) if r["latitude"] != ""]
    read = READERS[reader](kind, path)
    # gpsbabel writes 6 decimals and whole seconds; the others every digit and the ms
    tol, tick = (2e-6, 1000) if reader == "gpsbabel" else (1e-9, 1)
    exact = kind != "kml" or reader == "gdal"
    if exact and len(read) != len(fixes):
        sys.exit(f"{reader} reads {len(read)} points of {kind}, {len(fixes)} fixes with HAS_LAT_LONG")
    by_time = {}
    for i, (x, y, t) in enumerate(read):
        by_time.setdefault(None if t is None else t // tick, []).append(i)
    used = set()
    for f in fixes:
        t = int(f["timestamp_ms"])
        year_ok = -62135596800000 <= t < 253402300800000  # the years the exports write
        key = t // tick if year_ok else None
        lon, lat = float(f["longitude"]), float(f["latitude"])
        found = next((i for i in by_time.get(key, []) if i not in used
                      and near(read[i][0], lon, tol) and abs(read[i][1] - lat) <= tol), None)
        if found is None:
            sys.exit(f"{reader} does not read the fix of record {f['record']} index {f['index']} "
                     f"({lat}, {lon}, {f['time']}) from the {kind}")
        used.add(found)
    print(f"{reader}: {kind}: every one of {len(fixes)} fixes read, at its place and time")


main()
