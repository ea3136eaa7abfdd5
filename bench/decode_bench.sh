#!/usr/bin/env bash
# flp-decode at fleet scale: records/s, MB/s and peak memory for each text
# view, against `cat FILE > /dev/null` of the same input in the same run;
# the CSV view and --summary against their floors (csv-floor); every view
# and --summary on -j threads against one, each output compared byte for
# byte.
# Inputs are made on the fly from the demo's sample track and removed after;
# none is kept.
# Usage: decode_bench.sh FLP_DECODE REPLAY_TRACK WORK_DIR [CSV_FLOOR]
# (CSV_FLOOR: bench/csv_floor.cpp's program, by default WORK_DIR/csv-floor,
# where make bench builds it). DECODE_ROUNDS (3) rounds of each timing;
# DECODE_JOBS ("1 2 4 8" and all cores) the -j counts.
set -euo pipefail
decode=$1 replay=$2 work=$3 loop=${4:-$3/csv-floor}
record=1780
mkdir -p "$work"
sample="$work/decode-sample.records"
block="$work/decode-block.records"
input="$work/decode-100k.records"
trap 'rm -f "$sample" "$block" "$input"' EXIT

rm -f "$sample"
OSMET_RECORD_FILE="$sample" "$replay" >/dev/null 2>&1
for _ in $(seq 1000); do cat "$sample"; done >"$block"  # 7,000 records

# records N: N records, the block repeated and cut.
records() {
  local n=$1 blocks
  blocks=$(( (n * record) / $(stat -c %s "$block") + 1 ))
  # head stops the loop early, which then dies of SIGPIPE: not a failure
  for _ in $(seq "$blocks"); do cat "$block"; done | head -c $((n * record)) || true
}
records 100000 >"$input"
bytes=$(stat -c %s "$input")

# measure CMD...: "seconds peak-KB" of CMD, output to /dev/null.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/decode-time" "$@" >/dev/null
  cat "$work/decode-time"
}

printf 'flp-decode, 100,000 records (%d MB, 1.78 M fixes), one core; floor: cat FILE > /dev/null\n' $((bytes / 1000000))
printf '%-8s | %8s | %12s | %9s | %10s | %s\n' view seconds records/s MB/s "peak MB" "x floor"
read -r floor floorKb < <(measure cat "$input")
printf '%-8s | %8.2f | %12.0f | %9.0f | %10.1f | %s\n' cat "$floor" \
  "$(echo "100000 / ($floor + 0.005)" | bc -l)" "$(echo "$bytes / 1000000 / ($floor + 0.005)" | bc -l)" \
  "$(echo "$floorKb / 1024" | bc -l)" 1
for view in table csv json jsonl; do
  read -r s kb < <(measure "$decode" "--$view" "$input")
  printf '%-8s | %8.2f | %12.0f | %9.0f | %10.1f | %.0f\n' "$view" "$s" \
    "$(echo "100000 / $s" | bc -l)" "$(echo "$bytes / 1000000 / $s" | bc -l)" \
    "$(echo "$kb / 1024" | bc -l)" "$(echo "$s / ($floor + 0.005)" | bc -l)"
done

echo
echo "Exports of the same 100,000 records (written to a file), against the CSV view"
printf '%-8s | %8s | %10s | %10s | %s\n' export seconds "peak MB" "size MB" "x csv"
read -r csv _ < <(measure "$decode" --csv "$input")
for kind in gpx kml geojson svg; do
  out="$work/decode-export.$kind"
  rm -f "$out"
  read -r s kb < <(measure "$decode" "--$kind" "$out" "$input")
  printf '%-8s | %8.2f | %10.1f | %10.1f | %.2f\n' "$kind" "$s" "$(echo "$kb / 1024" | bc -l)" \
    "$(echo "$(stat -c %s "$out") / 1000000" | bc -l)" "$(echo "$s / $csv" | bc -l)"
  rm -f "$out"
done

echo
big="$work/decode-1m.records"
trap 'rm -f "$sample" "$block" "$input" "$big" "$work"/decode-floor-*' EXIT
records 1000000 >"$big"
rounds=${DECODE_ROUNDS:-3}
load() { cut -d' ' -f1-3 /proc/loadavg; }

# cpu CMD...: CPU seconds (user + system) of CMD, output to /dev/null.
cpu() {
  /usr/bin/time -f "%U %S" -o "$work/decode-time" "$@" >/dev/null
  awk '{printf "%.3f\n", $1 + $2}' "$work/decode-time"
}
# wall CMD...: seconds of CMD, output to /dev/null.
wall() {
  /usr/bin/time -f "%e" -o "$work/decode-time" "$@" >/dev/null
  cat "$work/decode-time"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The floors: the CSV view against csv-floor --csv (a plain std::to_chars
# loop over the decoder's records, the same bytes), --summary against
# csv-floor --decode (reading and decoding alone) and against the loop.
# CPU seconds, medians of $rounds interleaved rounds; each ratio is the
# median of the rounds' own ratios.
echo "The CSV view and --summary against their floors, one thread: CPU seconds, medians of $rounds interleaved rounds (load $(load))"
printf '%-9s | %9s | %9s | %11s | %9s | %12s | %14s | %11s\n' records "loop s" "csv s" "csv x loop" \
  "decode s" "--summary s" "summary x loop" "x decode"
for file in "$input" "$big"; do
  cmp -s <("$loop" --csv "$file") <("$decode" --csv "$file") ||
    { echo "csv-floor --csv wrote other bytes than flp-decode --csv"; exit 1; }
  : >"$work/decode-floor-rounds"
  for _ in $(seq "$rounds"); do
    echo "$(cpu "$loop" --csv "$file") $(cpu "$decode" --csv "$file") $(cpu "$loop" --decode "$file") \
      $(cpu "$decode" --summary "$file")" >>"$work/decode-floor-rounds"
  done
  col() { awk "{print $1}" "$work/decode-floor-rounds" | median; }
  printf '%-9s | %9.2f | %9.2f | %11.3f | %9.2f | %12.2f | %14.3f | %11.1f\n' \
    "$(( $(stat -c %s "$file") / record ))" "$(col '$1')" "$(col '$2')" "$(col '$2 / $1')" \
    "$(col '$3')" "$(col '$4')" "$(col '$4 / $1')" "$(col '$4 / ($3 + 0.001)')"
done

# -j: every view and the summary on 1, 2, 4, 8 and all cores' threads,
# wall seconds, medians of interleaved rounds; each writes what -j 1
# writes (compared in full on the 100,000 records, and the summary on the
# 1,000,000 too).
n=$(nproc)
jobs=${DECODE_JOBS:-1 2 4 8}
[ -z "${DECODE_JOBS:-}" ] && [ "$n" -gt 8 ] && jobs="$jobs $n"
for view in table csv json jsonl summary; do
  for j in $jobs; do
    cmp -s <("$decode" "--$view" -j 1 "$input") <("$decode" "--$view" -j "$j" "$input") ||
      { echo "--$view -j $j wrote other bytes than -j 1"; exit 1; }
  done
done
"$decode" --summary --json "$big" >"$work/decode-floor-summary-1"
for j in $jobs; do
  "$decode" --summary --json -j "$j" "$big" | cmp -s - "$work/decode-floor-summary-1" ||
    { echo "--summary -j $j wrote other bytes than -j 1 on 1,000,000 records"; exit 1; }
done
echo
echo "1,000,000 records (1.78 GB) in a file on -j threads: wall seconds, medians of $rounds interleaved rounds, and x -j 1"
echo "(load before: $(load); every -j writes what -j 1 writes)"
header=$(printf '%-8s' view)
for j in $jobs; do header+=$(printf ' | %-13s' "-j $j"); done
echo "$header"
for view in table csv json jsonl summary; do
  : >"$work/decode-floor-rounds"
  for _ in $(seq "$rounds"); do
    line=""
    for j in $jobs; do line+="$(wall "$decode" "--$view" -j "$j" "$big") "; done
    echo "$line" >>"$work/decode-floor-rounds"
  done
  row=$(printf '%-8s' "$view")
  i=1
  for _ in $jobs; do
    s=$(awk "{print \$$i}" "$work/decode-floor-rounds" | median)
    x=$(awk "{print \$1 / \$$i}" "$work/decode-floor-rounds" | median)
    row+=$(printf ' | %6.2f %5.2fx' "$s" "$x")
    i=$((i + 1))
  done
  echo "$row"
done
echo "(load after: $(load))"
rm -f "$big" "$work"/decode-floor-*

echo
echo "Peak memory on 1,000,000 records (1.78 GB) made on the fly and piped in"
printf '%-8s | %8s | %10s\n' view seconds "peak MB"
for view in table csv json jsonl; do
  /usr/bin/time -f "%e %M" -o "$work/decode-time" bash -c \
    "$(declare -f records); record=$record block='$block'; records 1000000 | '$decode' --$view >/dev/null"
  read -r s kb <"$work/decode-time"
  printf '%-8s | %8.2f | %10.1f\n' "$view" "$s" "$(echo "$kb / 1024" | bc -l)"
done
