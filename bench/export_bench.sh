#!/usr/bin/env bash
# flp-decode's exports at 100,000 and 1,000,000 records: each export's
# seconds and peak memory against the CSV view of the same input, and the
# ratio of each peak at 1,000,000 to its peak at 100,000. The inputs are a
# 10,000-record drive (make_tracks.py fixes_200000) repeated, each copy
# later than the one before, so that the track is one long drive in time
# order; then the same 1,000,000 records piped in, and 100,000 records
# out of time order (the demo's sample repeated at the same times), which
# the exports sort. Made on the fly and removed after; none is kept.
# Usage: export_bench.sh FLP_DECODE WORK_DIR
set -euo pipefail
decode=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
tracks="$here/../tools/flp-decode/testdata/make_tracks.py"
mkdir -p "$work"
base="$work/export-base.records"
small="$work/export-100k.records"
big="$work/export-1m.records"
out="$work/export-out"
trap 'rm -f "$base" "$small" "$big" "$out".* "$work/export-time"' EXIT

python3 "$tracks" fixes_200000 "$base"
# copies BASE N OUT: N copies of BASE (a drive of 2 days 8 hours), copy k k times 3 days later.
copies() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
base, n, out = open(sys.argv[1], "rb").read(), int(sys.argv[2]), sys.argv[3]
RECORD, ENTRY, STAMP = 1780, 88, 26  # a timestamp's offset in its record's first entry
records = len(base) // RECORD
at = [(r * RECORD + STAMP + ENTRY * i) for r in range(records)
      for i in range(struct.unpack_from("<I", base, r * RECORD + 16)[0])]
times = [struct.unpack_from("<Q", base, a)[0] for a in at]
q = struct.Struct("<Q")
with open(out, "wb") as f:
    for k in range(n):
        block = bytearray(base)
        shift = k * 3 * 86400000
        for a, t in zip(at, times):
            q.pack_into(block, a, t + shift)
        f.write(block)
PY
}
copies "$base" 10 "$small"
copies "$base" 100 "$big"

# measure CMD...: "seconds peak-KB" of CMD, its output to /dev/null.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/export-time" "$@" >/dev/null 2>&1
  cat "$work/export-time"
}
mb() { echo "$1 / 1024" | bc -l; }

echo "flp-decode's exports: 100,000 and 1,000,000 records (2 M and 20 M fixes in time order), one core;"
echo "each export to standard output, as the CSV view, into /dev/null (a file of it costs the disk's time)"
printf '%-8s | %9s | %9s | %9s | %9s | %11s | %8s | %s\n' "" "100k s" "100k MB" "1M s" "1M MB" \
  "1M/100k MB" "1M x csv" "100k file MB"
read -r cs ckb < <(measure "$decode" --csv "$small")
read -r cb ckbb < <(measure "$decode" --csv "$big")
printf '%-8s | %9.2f | %9.1f | %9.2f | %9.1f | %11.2f | %8s | %.0f\n' csv "$cs" "$(mb "$ckb")" "$cb" \
  "$(mb "$ckbb")" "$(echo "$ckbb / $ckb" | bc -l)" 1 "$("$decode" --csv "$small" | wc -c | awk '{print $1 / 1e6}')"
for kind in gpx kml geojson svg; do
  read -r s kb < <(measure "$decode" "--$kind" - "$small")
  read -r sb kbb < <(measure "$decode" "--$kind" - "$big")
  rm -f "$out.$kind"
  "$decode" "--$kind" "$out.$kind" "$small" >/dev/null
  printf '%-8s | %9.2f | %9.1f | %9.2f | %9.1f | %11.2f | %8.2f | %.1f\n' "$kind" "$s" "$(mb "$kb")" \
    "$sb" "$(mb "$kbb")" "$(echo "$kbb / $kb" | bc -l)" "$(echo "$sb / $cb" | bc -l)" \
    "$(echo "$(stat -c %s "$out.$kind") / 1000000" | bc -l)"
  # the bounds: within 1.25 times the peak at 100,000, plus 16 MB; within 2 times the CSV view
  if [ "$(echo "$kbb > $kb * 1.25 + 16384" | bc)" = 1 ]; then
    echo "export_bench: --$kind's peak is not flat: $(mb "$kb") MB at 100k, $(mb "$kbb") MB at 1M" >&2
  fi
  if [ "$(echo "$sb > $cb * 2" | bc)" = 1 ]; then
    echo "export_bench: --$kind takes $sb s at 1M, more than twice the CSV view's $cb s" >&2
  fi
  rm -f "$out.$kind"
done

echo
echo "The 1,000,000 records piped in (standard input): the points spill to a file all the same"
printf '%-8s | %9s | %9s\n' export seconds "peak MB"
for kind in gpx svg; do
  /usr/bin/time -f "%e %M" -o "$work/export-time" bash -c \
    "cat '$big' | '$decode' --$kind - >/dev/null 2>&1"
  read -r s kb <"$work/export-time"
  printf '%-8s | %9.2f | %9.1f\n' "$kind" "$s" "$(mb "$kb")"
  rm -f "$out.$kind"
done

echo
echo "100,000 records out of time order (copies at the same times): sorted in runs and merged"
rm -f "$big"
python3 - "$base" "$small" <<'PY'
import sys
base = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "wb") as f:
    for _ in range(10):
        f.write(base)
PY
printf '%-8s | %9s | %9s\n' export seconds "peak MB"
for kind in gpx svg; do
  read -r s kb < <(measure "$decode" "--$kind" - "$small")
  printf '%-8s | %9.2f | %9.1f\n' "$kind" "$s" "$(mb "$kb")"
done
