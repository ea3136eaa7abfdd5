#!/usr/bin/env bash
# What a durable replacement costs: flp-decode --gpx FILE (a temporary
# beside the file, synced, renamed over it, the folder synced) against the
# same export to standard output redirected into a file in the same
# folder (no temporary, no sync), for a small export (a drive of 1,000
# fixes) and a large one (300,000 fixes; testdata/browser/make_drive.py). farm-bench runs the two in turn and
# takes their ratio pair by pair; the median is printed. Made on the fly in
# WORK_DIR (on the disk the build is on) and removed after.
# Usage: durable_bench.sh FLP_DECODE WORK_DIR
set -euo pipefail
decode=$(realpath "$1") work=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work" && work=$(realpath "$work")
small="$work/durable-small.records" drive="$work/durable-drive.records"
trap 'rm -f "$small" "$drive" "$work"/durable-*.gpx "$work/durable-out"' EXIT
/usr/bin/python3 "$here/../tools/flp-decode/testdata/browser/make_drive.py" 50 "$small"
/usr/bin/python3 "$here/../tools/flp-decode/testdata/browser/make_drive.py" 15000 "$drive"
echo "flp-decode --gpx FILE (synced, renamed, its folder synced) ÷ --gpx - > FILE (neither), wall time, median of 9 pairs"
printf '%-24s | %10s | %s\n' input "GPX MB" "FILE ÷ stdout (min-max)"
for input in "$small" "$drive"; do
  command -v farm-bench >/dev/null || { echo "durable_bench.sh: no farm-bench; skipped"; exit 0; }
  farm-bench -n 9 --timeout 300 --vs "sh -c '$decode --gpx - $input >$work/durable-b.gpx 2>/dev/null'" \
    -- "$decode" --force --gpx "$work/durable-a.gpx" "$input" >"$work/durable-out" 2>&1
  ratio=$(awk '$1 == "A/B" && $2 == "wall" { print $4 " (" $3 "-" $5 ")" }' "$work/durable-out")
  printf '%-24s | %10.2f | %s\n' "$(basename "$input")" "$(echo "$(stat -c %s "$work/durable-a.gpx") / 1000000" | bc -l)" "$ratio"
done
