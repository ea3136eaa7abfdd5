#!/usr/bin/python3
"""Writes a long drive as FLP batch records (log code 0x1D4C, 1780 bytes,
20 fixes each), for the HTML report's tests and benchmark: a car wandering
a region at 5 to 25 m/s, a fix a second, with gaps, empty records, absent
entries, a jump and time going backwards across records where a drive has
them. An encoder of its own (numpy), from the record's documented layout.

Usage: make_drive.py RECORDS OUT.bin [SEED]
"""
import sys

import numpy as np

ENTRY = np.dtype([("size", "<u4"), ("flags", "<u2"), ("time", "<u8"), ("lat", "<f8"),
                  ("lon", "<f8"), ("alt", "<f8"), ("speed", "<f4"), ("bearing", "<f4"),
                  ("accuracy", "<f4"), ("vacc", "<f4"), ("sacc", "<f4"), ("bacc", "<f4"),
                  ("conformity", "<f4"), ("tech", "<u2"), ("elapsed", "<u8"),
                  ("uncertainty", "<u8"), ("quality", "<i4")])
RECORD = np.dtype([("length", "<u2"), ("code", "<u2"), ("stamp", "<u8"), ("version", "<u4"),
                   ("count", "<u4"), ("entries", ENTRY, (20,))])
assert ENTRY.itemsize == 88 and RECORD.itemsize == 1780
START_MS = 1766390400000  # 2025-12-22T08:00:00Z


def fold(v, lo, hi):
    """v folded into [lo, hi] as a ball bounces between walls."""
    span = hi - lo
    t = np.mod(v - lo, 2 * span)
    return lo + np.where(t > span, 2 * span - t, t)


def drive(n, rng):
    heading = np.cumsum(rng.normal(0, 0.06, n)) + np.cumsum(rng.normal(0, 0.002, n))
    speed = np.clip(15 + 8 * np.sin(np.arange(n) / 900.0) + rng.normal(0, 1, n), 0, 25)
    north = np.cumsum(speed * np.cos(heading))
    east = np.cumsum(speed * np.sin(heading))
    # Within about 40 by 30 km of the start.
    lat = fold(48.10 + north / 111_200.0, 47.95, 48.30)
    lon = fold(11.50 + east / 74_300.0, 11.25, 11.80)
    return lat, lon, speed, np.mod(np.degrees(heading), 360)


def main():
    records, out = int(sys.argv[1]), sys.argv[2]
    rng = np.random.default_rng(int(sys.argv[3]) if len(sys.argv) > 3 else 32)
    n = records * 20
    lat, lon, speed, bearing = drive(n, rng)
    time = START_MS + np.arange(n, dtype=np.int64) * 1000
    for at in (n // 5, n // 2, 3 * n // 4):  # stops: the time jumps on 20 min to 6 h
        time[at:] += int(rng.integers(20, 360)) * 60_000
    r = np.zeros(records, RECORD)
    r["length"], r["code"], r["stamp"], r["version"], r["count"] = 1780, 0x1D4C, START_MS, 1, 20
    e = r["entries"]  # records by 20; a fix's values below come as one row of n
    shape = (records, 20)
    e["size"], e["flags"], e["time"] = 88, 0xFFF, time.reshape(shape)
    e["lat"], e["lon"] = lat.reshape(shape), lon.reshape(shape)
    e["alt"] = (520 + 30 * np.sin(np.arange(n) / 3000.0)).reshape(shape)
    e["speed"], e["bearing"] = speed.reshape(shape), bearing.reshape(shape)
    e["accuracy"] = np.round(np.abs(rng.normal(4, 2, n)) + 1, 1).reshape(shape)
    e["vacc"], e["sacc"], e["bacc"], e["conformity"], e["tech"] = 6, 0.5, 8, 0.9, 0x13
    e["elapsed"] = (np.arange(n, dtype=np.uint64) * 1_000_000_000).reshape(shape)
    e["uncertainty"], e["quality"] = 1_500_000, 1
    jump = n // 3 + 7
    e["lat"][jump // 20, jump % 20] += 0.05  # 5.5 km off in a second
    a, b = (n // 3 + 400) // 20, (n // 3 + 400) // 20 + 1  # two records in the wrong order
    r[[a, b]] = r[[b, a]]
    for k in (records // 7, records // 3 + 5):  # empty batches' records
        r["version"][k], r["count"][k] = 0, 0
        r["entries"][k] = np.zeros(20, ENTRY)
    for k in (records // 4, 2 * records // 3):  # a null element in a batch
        r["entries"][k, 3] = np.zeros(1, ENTRY)[0]
        r["entries"]["size"][k, 3] = 88
    r.tofile(out)


if __name__ == "__main__":
    main()
