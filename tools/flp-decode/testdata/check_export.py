#!/usr/bin/env python3
"""Holds an export, as GDAL reads it back, to the fixes flp-decode's CSV view
shows, value by value: position, UTC time, altitude, speed, course and
accuracy of every point, in time order.

Usage: check_export.py KIND FLP.csv GDAL.csv
  KIND: gpx, gpx10, kml or geojson; GDAL.csv is the point layer as
  `ogr2ogr -f CSV /vsistdout/ FILE LAYER -lco GEOMETRY=AS_XYZ` writes it.
"""
import csv
import sys

FIELDS = {  # GDAL's name of speed, course and accuracy in each export
    "gpx": ("flp_speed", "flp_bearing", "flp_accuracy"),
    "gpx10": ("speed", "course", None),
    "kml": ("speed_mps", "bearing_deg", "accuracy_m"),
    "geojson": ("speed", "bearing", "accuracy"),
}


def gdal_time(iso):
    """2025-12-22T10:40:00.000Z as GDAL prints it: 2025/12/22 10:40:00+00."""
    date, clock = iso.rstrip("Z").split("T")
    if clock.endswith(".000"):
        clock = clock[:-4]
    return date.replace("-", "/") + " " + clock + "+00"


def same(a, b, what, where):
    if a == "" and b == "":
        return
    if (a == "") != (b == ""):
        sys.exit(f"{where}: {what} is {a!r} in the export, {b!r} in the records")
    x, y = float(a), float(b)
    if abs(x - y) > 1e-9 * max(1.0, abs(y)):
        sys.exit(f"{where}: {what} is {x!r} in the export, {y!r} in the records")


def main():
    kind, flp_csv, gdal_csv = sys.argv[1:4]
    fixes = [r for r in csv.DictReader(open(flp_csv, newline="")) if r["latitude"] != ""]
    fixes.sort(key=lambda r: int(r["timestamp_ms"]))  # stable, as the exports order them
    points = list(csv.DictReader(open(gdal_csv, newline="")))
    if len(points) != len(fixes):
        sys.exit(f"{len(points)} points in the export, {len(fixes)} fixes with HAS_LAT_LONG")
    speed, course, accuracy = FIELDS[kind]
    for n, (p, f) in enumerate(zip(points, fixes)):
        where = f"point {n} (record {f['record']}, fix {f['index']})"
        lon = f["longitude"]
        if kind.startswith("gpx") and float(lon) == 180:
            lon = "-180"  # GPX's longitudes are [-180, 180)
        same(p["X"], lon, "longitude", where)
        same(p["Y"], f["latitude"], "latitude", where)
        same(p["ele"] if "ele" in p else p["Z"], f["altitude"], "altitude", where)
        time = p.get("time", p.get("timestamp"))
        if time != gdal_time(f["time"]):
            sys.exit(f"{where}: time {time!r}, expected {gdal_time(f['time'])!r}")
        same(p[speed], f["speed"], "speed", where)
        same(p[course], f["bearing"], "course", where)
        if accuracy:
            same(p[accuracy], f["accuracy"], "accuracy", where)
    print(f"{kind}: {len(points)} points, every value as in the records")


main()
