#!/usr/bin/env bash
# The replay's memory on a long track: a 10-million-row CSV (about 860 MB)
# made on the fly, replayed into a record file (890 MB) with its log lines
# to /dev/null, peak resident memory and time from /usr/bin/time. Both files
# are removed after.
# Usage: replay_memory.sh REPLAY_TRACK WORK_DIR [ROWS]
set -euo pipefail
replay=$1 work=$2 rows=${3:-10000000}
mkdir -p "$work"
track="$work/replay-long.csv" records="$work/replay-long.records"
trap 'rm -f "$track" "$records"' EXIT
awk -v n="$rows" 'BEGIN {
  print "time_ms,latitude,longitude,altitude,speed,bearing,accuracy,vertical_accuracy,speed_accuracy,bearing_accuracy,elapsed_realtime_ns,elapsed_realtime_uncertainty_ns,quality_type,conformity_index,tech_mask"
  for (i = 0; i < n; i++)
    printf "%d,%.7f,2.2945,35.5,1.5,0.5,3.5,4.5,0.5,8.5,%d,1000000,1,0.9,19\n", 1766400000000 + 1000 * i, 48.8 + i * 1e-7, 1000000000 * (i + 1)
}' >"$track"
rm -f "$records"
OSMET_RECORD_FILE="$records" /usr/bin/time -f "%e %M" -o "$work/replay-time" \
  "$replay" "$track" --log /dev/null
read -r s kb <"$work/replay-time"
printf 'replay of a %d-row track (%d MB): %.1f s, peak %.0f MB resident\n' "$rows" \
  $(($(stat -c %s "$track") / 1000000)) "$s" "$(echo "$kb / 1024" | bc -l)"
