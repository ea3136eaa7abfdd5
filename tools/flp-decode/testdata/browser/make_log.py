#!/usr/bin/python3
"""Writes a log beside records (logcat threadtime lines, as the library
writes them) in which every fix's line has another latitude: --log finds
each fix's values differ, a finding per fix. For the HTML report's bound.

Usage: flp-decode --csv RECORDS | make_log.py > LOG
"""
import csv
import sys

HEAD = "12-25 14:50:08.857 28444 28445 V KELTRA_DIAG_JNI: populateFlpBatch:226] "


def number(row, name):
    return float(row[name]) if row[name] not in ("", "NaN", "inf", "-inf") else 0.0


def main():
    rows = list(csv.DictReader(sys.stdin))
    counts = {}
    for r in rows:
        counts[r["record"]] = counts.get(r["record"], 0) + 1
    out = sys.stdout
    for r in rows:
        out.write(HEAD + "FLP batch, count: %d num: %s qualityType: 0 timestamp: %s lat: %f "
                  "long: %f alt: %f speed: %f bearing: %f accu: %f conformityInd: %f techMask: "
                  "13 flags: ff\n" % (counts[r["record"]], r["index"], r["timestamp_ms"],
                                      number(r, "latitude") + 0.01, number(r, "longitude"),
                                      number(r, "altitude"), number(r, "speed"),
                                      number(r, "bearing"), number(r, "accuracy"),
                                      number(r, "conformity_index")))


if __name__ == "__main__":
    main()
