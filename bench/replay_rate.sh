#!/usr/bin/env bash
# The replay's rows per second on a long track against what it cannot go
# below: the library's own calls with verbose logging on, and the JNI floor
# (batch-bench replay-floor), from one thread in batches of 20, each with
# its log lines to /dev/null and its records appended to a file. A track of
# ROWS rows (1,000,000) made on the fly; three interleaved rounds, medians;
# the files are removed after.
# Usage: replay_rate.sh REPLAY_TRACK BATCH_BENCH WORK_DIR [ROWS]
set -euo pipefail
replay=$1 bench=$2 work=$3 rows=${4:-1000000}
mkdir -p "$work"
track="$work/replay-rate.csv" records="$work/replay-rate.records"
trap 'rm -f "$track" "$records" "$work/replay-rate-time" "$work/replay-rate.out"' EXIT
awk -v n="$rows" 'BEGIN {
  print "time_ms,latitude,longitude,altitude,speed,bearing,accuracy,vertical_accuracy,speed_accuracy,bearing_accuracy,elapsed_realtime_ns,elapsed_realtime_uncertainty_ns,quality_type,conformity_index,tech_mask"
  for (i = 0; i < n; i++)
    printf "%d,%.7f,2.2945,35.5,1.5,0.5,3.5,4.5,0.5,8.5,%d,1000000,1,0.9,19\n", 1766400000000 + 1000 * i, 48.8 + i * 1e-7, 1000000000 * (i + 1)
}' >"$track"
median() { sort -g | sed -n 2p; }
replay_rates="" library_rates="" floor_rates=""
for _ in 1 2 3; do
  rm -f "$records"
  OSMET_RECORD_FILE="$records" /usr/bin/time -f "%e" -o "$work/replay-rate-time" \
    "$replay" "$track" --log /dev/null >"$work/replay-rate.out"
  replay_rates+="$(echo "$rows / $(cat "$work/replay-rate-time")" | bc -l)"$'\n'
  rm -f "$records"
  out=$(OSMET_RECORD_FILE="$records" "$bench" /dev/null replay-floor 4)
  library_rates+="$(echo "$out" | sed -n 's/^library_verbose_fixes_per_s //p')"$'\n'
  floor_rates+="$(echo "$out" | sed -n 's/^floor_fixes_per_s //p')"$'\n'
done
r=$(echo -n "$replay_rates" | median) l=$(echo -n "$library_rates" | median) f=$(echo -n "$floor_rates" | median)
echo "The replay's rows per second, a $rows-row track, one thread, log lines to /dev/null, records to a file; median of 3 interleaved rounds"
printf '%-36s | %12s | %9s\n' "what" "rows/s" "x replay"
printf '%-36s | %12.0f | %9.2f\n' "replay-track (the whole run)" "$r" 1
printf '%-36s | %12.0f | %9.2f\n' "the library's calls, verbose on" "$l" "$(echo "$l / $r" | bc -l)"
printf '%-36s | %12.0f | %9.2f\n' "JNI floor: nothing encoded or logged" "$f" "$(echo "$f / $r" | bc -l)"
