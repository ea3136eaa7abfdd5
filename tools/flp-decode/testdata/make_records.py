#!/usr/bin/env python3
"""Writes FLP batch records (log code 0x1D4C, 1780 bytes each) from a CSV of
fixes, for the command-line tests: an encoder of its own, from the record's
documented layout, independent of the library's.

Usage: make_records.py FIXES.csv RECORDS.bin

FIXES.csv has a header row: batch,time_ms,latitude,longitude,altitude,speed,
bearing,accuracy,flags (flags in hex, e.g. ff7), and optionally
uncertainty_ns, vertical_accuracy, speed_accuracy, bearing_accuracy and
conformity_index; the other fields of each entry are fixed. Rows with the same batch number form one record; a row whose
time_ms is "empty" stands for an empty batch's record.
"""
import csv
import struct
import sys

RECORD_SIZE, LOG_CODE, ENTRY_SIZE, MAX_ENTRIES = 1780, 0x1D4C, 88, 20
# Columns a CSV may have, and each one's value where it has not.
OPTIONAL_FLOATS = (("vertical_accuracy", 4.5), ("speed_accuracy", 0.4), ("bearing_accuracy", 8.0),
                   ("conformity_index", 0.9))
ENTRY = struct.Struct("<IHQdddfffffffHQQi")
assert ENTRY.size == ENTRY_SIZE


def record(fixes, empty):
    out = bytearray(RECORD_SIZE)
    struct.pack_into("<HHQ", out, 0, RECORD_SIZE, LOG_CODE, 1766400000000)
    if empty:
        return bytes(out)  # version and count as the service handed them out
    struct.pack_into("<II", out, 12, 1, len(fixes))
    for i, f in enumerate(fixes):
        struct.pack_into(ENTRY.format, out, 20 + ENTRY_SIZE * i, ENTRY_SIZE, int(f["flags"], 16),
                         int(f["time_ms"]) & (2**64 - 1), float(f["latitude"]),
                         float(f["longitude"]), float(f["altitude"]), float(f["speed"]),
                         float(f["bearing"]), float(f["accuracy"]),
                         *(float(f.get(k) or v) for k, v in OPTIONAL_FLOATS), 0x13,
                         (i + 1) * 1000000000, int(f.get("uncertainty_ns") or 1500000), 1)
    return bytes(out)


def main():
    batches = {}
    with open(sys.argv[1], newline="") as f:
        for row in csv.DictReader(f):
            batches.setdefault(int(row["batch"]), []).append(row)
    with open(sys.argv[2], "wb") as out:
        for b in sorted(batches):
            rows = batches[b]
            empty = rows[0]["time_ms"] == "empty"
            for at in range(0, 1 if empty else len(rows), MAX_ENTRIES):
                out.write(record(rows[at:at + MAX_ENTRIES], empty))


if __name__ == "__main__":
    main()
