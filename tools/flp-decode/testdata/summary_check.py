#!/usr/bin/python3
"""Every figure of `flp-decode --summary --json`, computed again here on
random tracks with GeographicLib (the geodesic) and numpy (the percentiles),
from the definitions tools/flp-decode/README.md names; the records are
written by make_records.py, an encoder of its own.

Usage: summary_check.py FLP_DECODE MAKE_RECORDS WORK_DIR [FIXES...]

Each track has positions with holes (fixes without HAS_LAT_LONG, absent
entries, coordinates off the globe), repeated times and duplicates, steps
back in time within and across records, gaps, jumps, and fixes without
speed, accuracy or altitude; the stress tracks step by a millimetre, 100 m
and half the globe, over the poles and across the antimeridian. Each is
checked with the default gap and with --gap, on one thread and on two
(which must write the same bytes), with --max-accuracy (the filtered track
computed here as well) and with --dedupe.
"""
import csv
import json
import math
import os
import random
import struct
import subprocess
import sys

import numpy
from geographiclib.geodesic import Geodesic

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "schemas"))
import contracts  # noqa: E402  (the schemas of what the tools write)

HAS = {name: 1 << bit for bit, name in enumerate(
    ["LAT_LONG", "ALTITUDE", "SPEED", "BEARING", "ACCURACY", "VERTICAL_ACCURACY",
     "SPEED_ACCURACY", "BEARING_ACCURACY", "ELAPSED_REALTIME", "CONFORMITY_INDEX",
     "QUALITY_TYPE", "TECH_MASK"])}
FLAG_NAMES = ["HAS_" + n for n in HAS]
VERTICAL_ACCURACY = 4.5  # what make_records.py writes for every entry
JUMP_SPEED, JUMP_FACTOR, MOVING_SPEED, ALTITUDE_BAND = 100.0, 3.0, 1 / 3.6, 5.0
WGS84 = Geodesic.WGS84


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def stress_step(lat, lon, rng):
    """Where a stress track goes next, for the distance's arithmetic: a step of a millimetre
    to a metre, one at the chord's bound of 100 m (within a millimetre or a metre), a long one,
    one to near the antipode, or a jump onto a pole or the antimeridian; east, west, north, south
    or anywhere, so that short steps cross the antimeridian and pass over the poles."""
    r = rng.random()
    if r < 0.05:
        return rng.choice([(90.0, rng.uniform(-180, 180)), (-90.0, 0.0), (89.9999999, 179.9999999),
                           (-89.9999, -180.0), (rng.uniform(-60, 60), 180.0),
                           (rng.uniform(-60, 60), -179.99999999)])
    if r < 0.45:
        metres = rng.uniform(1e-3, 1.0)
    elif r < 0.75:
        metres = 100 + rng.choice([1e-3, 1.0]) * rng.uniform(-1, 1)
    elif r < 0.9:
        metres = rng.uniform(1e5, 1e7)
    else:
        metres = rng.uniform(1.999e7, 2.0003e7)
    azimuth = rng.choice([90.0, -90.0, 0.0, 180.0, rng.uniform(-180, 180)])
    d = WGS84.Direct(lat, lon, azimuth, metres)
    return d["lat2"], d["lon2"]


def make_track(n, rng, stress=False):
    """n fixes in records of 1 to 20, some records empty: [[entry, ...], ...]. A stress track
    moves by stress_step."""
    records, t = [], 1766400000000 + rng.randrange(10 ** 6)
    lat, lon = rng.uniform(-80, 80), rng.uniform(-180, 180)
    if rng.random() < 0.3:
        lat, lon = rng.choice([(89.999, 0.0), (0.0, 179.9999), (-89.99, 45.0)])
    alt, made = rng.uniform(-50, 3000), 0
    last = None
    while made < n:
        if rng.random() < 0.03:
            records.append(None)  # an empty record
            continue
        size = min(n - made, rng.randint(1, 20))
        entries = []
        for _ in range(size):
            made += 1
            r = rng.random()
            if r < 0.03:
                entries.append({"absent": True})
                continue
            if last is not None and r < 0.06:
                entries.append(dict(last))  # a duplicate: the same time and position
                continue
            step = rng.random()
            dt = (0 if step < 0.04 else -rng.randint(1, 5000) if step < 0.08 else
                  rng.randint(20000, 900000) if step < 0.11 else rng.choice([1000, 1000, 999, 1001, 2000]))
            t += dt
            speed = rng.choice([0.0, rng.uniform(0, 0.3), rng.uniform(0, 45)])  # no speed on a threshold
            metres = speed * max(dt, 0) / 1000 if rng.random() > 0.01 else rng.uniform(1e3, 5e5)
            if stress:
                lat, lon = stress_step(lat, lon, rng)
            else:
                d = WGS84.Direct(lat, lon, rng.uniform(0, 360), metres)
                lat, lon = d["lat2"], d["lon2"]
            alt += rng.gauss(0, 3)
            flags = 0xFFF
            for bit, p in (("LAT_LONG", 0.1), ("SPEED", 0.15), ("ACCURACY", 0.1), ("ALTITUDE", 0.1),
                           ("VERTICAL_ACCURACY", 0.1)):
                if rng.random() < p:
                    flags &= ~HAS[bit]
            e = {"time": t, "lat": lat, "lon": lon, "alt": alt, "flags": flags,
                 "speed": f32(speed + rng.uniform(-1, 1)), "accuracy": f32(rng.choice([3.0, 5.0, rng.uniform(1, 60)]))}
            if rng.random() < 0.005:
                e["lat"] = rng.choice([95.0, float("nan")])  # HAS_LAT_LONG off the globe
            entries.append(e)
            last = e
        records.append(entries)
    return records


def write_csv(records, path):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["batch", "time_ms", "latitude", "longitude", "altitude", "speed", "bearing",
                    "accuracy", "flags"])
        for b, entries in enumerate(records):
            if entries is None:
                w.writerow([b, "empty", 0, 0, 0, 0, 0, 0, "0"])
                continue
            for e in entries:
                if e.get("absent"):
                    w.writerow([b, 0, 0, 0, 0, 0, 0, 0, "0"])
                else:
                    w.writerow([b, e["time"], repr(e["lat"]), repr(e["lon"]), repr(e["alt"]),
                                repr(e["speed"]), 0, repr(e["accuracy"]), "%x" % e["flags"]])


def percentile(values, q):
    return float(numpy.percentile(numpy.array(values, dtype=numpy.float64), q))


def stats(values, with_min, with_max):
    if not values:
        return None
    out = {}
    if with_min:
        out["min"] = float(min(values))
    out["p50"], out["p95"] = percentile(values, 50), percentile(values, 95)
    if with_max:
        out["max"] = float(max(values))
    return out


def usable(e):
    return (e["flags"] & HAS["LAT_LONG"] and math.isfinite(e["lat"]) and math.isfinite(e["lon"])
            and abs(e["lat"]) <= 90 and abs(e["lon"]) <= 180)


class Summary:
    """The summary of one track, fix by fix, as the README defines it."""

    def __init__(self):
        self.records = self.empty = self.fixes = self.absent = self.lat_long = 0
        self.times, self.intervals, self.speeds, self.implied, self.accuracies = [], [], [], [], []
        self.vertical, self.flags = [], [0] * 16
        self.distance = 0.0
        self.altitude = None  # [min, max, gain, loss, reference]
        self.moving = self.stopped = self.inside = self.between = 0
        self.gaps, self.anomalies = [], []  # gaps: (ms, sequence, from, to, record, index)
        self.prev = self.prev_pos = None

    def anomaly(self, kind, f):
        self.anomalies.append({"kind": kind, "record": f["record"], "index": f["index"], "time": f["time"]})

    def add_record(self, number, entries, ordinal):
        self.records += 1
        if entries is None:
            self.empty += 1
            return
        first, order, last = self.fixes, [], None
        for place, (index, e) in enumerate(entries):
            self.fixes += 1
            if e.get("absent"):
                self.absent += 1
                continue
            if last is not None and e["time"] < last:
                self.anomaly("backwards_in_batch", {"record": number, "index": index, "time": e["time"]})
            last = e["time"]
            order.append((index, e, first + place))
        order.sort(key=lambda x: x[1]["time"])  # stable
        for index, e, sequence in order:
            self.add_fix(dict(e, record=number, index=index, ordinal=ordinal, sequence=sequence))

    def add_fix(self, f):
        for bit in range(16):
            self.flags[bit] += (f["flags"] >> bit) & 1
        if f["flags"] & HAS["SPEED"]:
            self.speeds.append(f["speed"])
        if f["flags"] & HAS["ACCURACY"]:
            self.accuracies.append(f["accuracy"])
        if f["flags"] & HAS["VERTICAL_ACCURACY"]:
            self.vertical.append(VERTICAL_ACCURACY)
        if f["flags"] & HAS["ALTITUDE"]:
            self.add_altitude(f["alt"])
        self.lat_long += f["flags"] & HAS["LAT_LONG"]
        self.times.append(f["time"])
        if f["flags"] & HAS["LAT_LONG"] and not usable(f):
            self.anomaly("out_of_range", f)
        if self.prev is not None:
            self.time_step(self.prev, f)
        self.prev = f
        if usable(f):
            if self.prev_pos is not None:
                self.position_step(self.prev_pos, f)
            self.prev_pos = f

    def add_altitude(self, a):
        if self.altitude is None:
            self.altitude = [a, a, 0.0, 0.0, a]
            return
        h = self.altitude
        h[0], h[1] = min(h[0], a), max(h[1], a)
        if a - h[4] >= ALTITUDE_BAND:
            h[2] += a - h[4]
            h[4] = a
        elif h[4] - a >= ALTITUDE_BAND:
            h[3] += h[4] - a
            h[4] = a

    def time_step(self, a, f):
        dt = f["time"] - a["time"]
        same = a["ordinal"] == f["ordinal"]
        if dt < 0:
            self.anomaly("backwards_in_batch" if same else "backwards_across_batches", f)
        elif dt > 0:
            self.intervals.append(float(dt))
            if same:
                self.inside += dt
            else:
                self.between += dt
            self.gaps.append((dt, f["sequence"], a["time"], f["time"], f["record"], f["index"]))

    def position_step(self, a, f):
        dt = f["time"] - a["time"]
        if dt < 0:
            return
        metres = WGS84.Inverse(a["lat"], a["lon"], f["lat"], f["lon"])["s12"]
        if dt == 0:
            if f["lat"] == a["lat"] and f["lon"] == a["lon"]:
                self.anomaly("duplicate", f)
            if metres >= 0.001:
                self.anomaly("jump", f)
            return
        self.distance += metres
        implied = metres / (dt / 1000)
        self.implied.append(implied)
        if implied > MOVING_SPEED:
            self.moving += dt
        else:
            self.stopped += dt
        reported = f["speed"] if f["flags"] & HAS["SPEED"] else 0.0
        if implied > JUMP_SPEED and implied > JUMP_FACTOR * reported:
            self.anomaly("jump", f)


def iso(ms):
    s, milli = divmod(ms, 1000)
    import datetime
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=s)).strftime(
        "%Y-%m-%dT%H:%M:%S") + ".%03dZ" % milli


def expected(records, gap_seconds, max_accuracy=None, dedupe=False):
    s = Summary()
    prev_pos = None
    dropped = 0
    for number, entries in enumerate(expand(records)):
        if entries is not None:
            entries = [(i, e) for i, e in enumerate(entries)]
            if max_accuracy is not None:
                entries = [(i, e) for i, e in entries if not e.get("absent") and
                           e["flags"] & HAS["ACCURACY"] and e["accuracy"] <= f32(max_accuracy)]
                if not entries:
                    continue
            if dedupe:
                order = sorted([x for x in entries if not x[1].get("absent")], key=lambda x: x[1]["time"])
                drop = set()
                for i, e in order:
                    if not usable(e):
                        continue
                    if prev_pos is not None and (e["time"], e["lat"], e["lon"]) == prev_pos:
                        drop.add(i)
                        continue
                    prev_pos = (e["time"], e["lat"], e["lon"])
                dropped += len(drop)
                entries = [(i, e) for i, e in entries if i not in drop]
                if drop and not entries:
                    continue
        elif max_accuracy is not None:
            continue  # an empty record has no fix to pass
        s.add_record(number, entries, s.records)
    return report(s, gap_seconds, dropped if dedupe else None)


def expand(records):
    """The records as make_records.py writes them: a record per batch of at most 20."""
    for entries in records:
        if entries is None:
            yield None
        else:
            for at in range(0, len(entries), 20):
                yield entries[at:at + 20]


def report(s, gap_seconds, dropped):
    intervals = s.intervals
    if gap_seconds is not None:
        gap = int(gap_seconds * 1000)
    elif len(intervals) >= 2:
        gap = int(3 * percentile(intervals, 50))
    else:
        gap = 0
    longest = sorted(s.gaps, key=lambda g: (-g[0], g[1]))[:3]
    have = bool(s.times)
    a = s.altitude
    return {
        "records": s.records, "empty_records": s.empty, "fixes": s.fixes, "absent_entries": s.absent,
        "with_lat_long": s.lat_long,
        "first_time": iso(min(s.times)) if have else None, "last_time": iso(max(s.times)) if have else None,
        "duration_s": (max(s.times) - min(s.times)) / 1000 if have else 0.0,
        "median_interval_s": percentile(intervals, 50) / 1000 if intervals else None,
        "distance_m": s.distance,
        "altitude_m": None if a is None else {"min": a[0], "max": a[1], "gain": a[2], "loss": a[3],
                                              "threshold": ALTITUDE_BAND},
        "moving_s": s.moving / 1000, "stopped_s": s.stopped / 1000, "moving_threshold_mps": MOVING_SPEED,
        "duplicates_dropped": dropped,
        "speed_mps": stats(s.speeds, True, True), "implied_speed_mps": stats(s.implied, False, True),
        "accuracy_m": stats(s.accuracies, False, True), "vertical_accuracy_m": stats(s.vertical, False, False),
        "presence": {name: (s.flags[bit] / s.fixes if s.fixes else 0.0) for bit, name in enumerate(FLAG_NAMES)},
        "quality_type": {"1": len(s.times)} if have else {},
        "tech_mask": {"19": len(s.times)} if have else {},
        "gaps": {"threshold_s": gap / 1000 if gap > 0 else None,
                 "count": sum(1 for v in intervals if v > gap) if gap > 0 else 0,
                 "longest": [{"from": iso(g[2]), "to": iso(g[3]), "seconds": g[0] / 1000, "record": g[4],
                              "index": g[5]} for g in longest if gap > 0 and g[0] > gap],
                 "time_in_batches_s": s.inside / 1000, "time_between_batches_s": s.between / 1000},
        "anomalies_total": len(s.anomalies),
        "anomalies": [dict(x, time=iso(x["time"])) for x in s.anomalies[:1000]],
    }


# Figures computed from geodesic lengths: GeographicLib's Python and C++
# differ in the last bits, and flp-decode takes the chord under 100 m.
INEXACT = {"distance_m", "implied_speed_mps"}


def compare(want, got, path=""):
    """The differences, as 'path: want != got' lines."""
    if isinstance(want, dict) and isinstance(got, dict):
        if set(want) != set(got):
            return ["%s: keys %s != %s" % (path, sorted(want), sorted(got))]
        out = []
        for k in want:
            out += compare(want[k], got[k], path + "/" + k)
        return out
    if isinstance(want, list) and isinstance(got, list):
        if len(want) != len(got):
            return ["%s: %d items != %d" % (path, len(want), len(got))]
        out = []
        for i, (w, g) in enumerate(zip(want, got)):
            out += compare(w, g, "%s[%d]" % (path, i))
        return out
    if isinstance(want, float) and isinstance(got, (int, float)) and any(k in path for k in INEXACT):
        tolerance = 1e-9 * abs(want) + (0.0006 if "distance" in path else 0)
        return [] if abs(want - got) <= tolerance else ["%s: %r != %r" % (path, want, got)]
    if want != got or type(want) != type(got):
        return ["%s: %r != %r" % (path, want, got)]
    return []


def run(decode, *args):
    p = subprocess.run([decode, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        sys.exit("flp-decode %s: exit %d: %s" % (" ".join(args), p.returncode, p.stderr.decode()))
    broken = contracts.check_output([decode, *args], p.returncode, p.stdout, p.stderr)
    if broken:
        sys.exit("flp-decode %s: %s" % (" ".join(args), "\n  ".join(broken)))
    return p.stdout


def check(decode, path, records, label, args, **how):
    one = run(decode, "--summary", "--json", *args, path)
    two = run(decode, "--summary", "--json", "-j", "2", *args, path)
    if one != two:
        sys.exit("%s %s: -j 2 wrote other bytes than -j 1" % (label, args))
    got = json.loads(one)["all"]
    del got["name"]
    gap = float(args[args.index("--gap") + 1]) if "--gap" in args else None
    diffs = compare(expected(records, gap, **how), got)
    if diffs:
        sys.exit("%s %s: %d figures differ:\n  %s" % (label, args, len(diffs), "\n  ".join(diffs[:20])))
    return got


def main():
    decode, make_records, work = sys.argv[1:4]
    sizes = [int(n) for n in sys.argv[4:]] or [10, 100, 1000, 10000, 100000]
    os.makedirs(work, exist_ok=True)
    # The stress tracks (stress_step) at two sizes, or at those asked for.
    tracks = [(n, False) for n in sizes] + [(n, True) for n in (sys.argv[4:] and sizes or [1000, 20000])]
    for seed, (n, stress) in enumerate(tracks):
        rng = random.Random(1000 + seed)
        records = make_track(n, rng, stress)
        name = "%s%d" % ("stress" if stress else "track", n)
        fixes_csv, path = os.path.join(work, name + ".csv"), os.path.join(work, name + ".bin")
        write_csv(records, fixes_csv)
        subprocess.run([sys.executable, make_records, fixes_csv, path], check=True)
        label = "%d fixes%s" % (n, " (stress)" if stress else "")
        got = check(decode, path, records, label, [])
        check(decode, path, records, label, ["--gap", "30.5"])
        check(decode, path, records, label, ["--max-accuracy", "5"], max_accuracy=5.0)
        deduped = check(decode, path, records, label, ["--dedupe"], dedupe=True)
        duplicates = sum(1 for a in got["anomalies"] if a["kind"] == "duplicate")
        if got["anomalies_total"] <= 1000 and deduped["duplicates_dropped"] != duplicates:
            sys.exit("%s: --dedupe dropped %d, the summary found %d duplicates" %
                     (label, deduped["duplicates_dropped"], duplicates))
        kinds = {a["kind"] for a in got["anomalies"]}
        print("%s: every figure as computed here (%d anomalies: %s; %d gaps over %s s)" %
              (label, got["anomalies_total"], ", ".join(sorted(kinds)), got["gaps"]["count"],
               got["gaps"]["threshold_s"]))


main()
