#!/usr/bin/env bash
# flp-decode at fleet scale: records/s, MB/s and peak memory for each text
# view, against `cat FILE > /dev/null` of the same input in the same run.
# --summary on -j threads against one, its output compared byte for byte.
# Inputs are made on the fly from the demo's sample track and removed after;
# none is kept.
# Usage: decode_bench.sh FLP_DECODE REPLAY_TRACK WORK_DIR
set -euo pipefail
decode=$1 replay=$2 work=$3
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
trap 'rm -f "$sample" "$block" "$input" "$big"' EXIT
records 1000000 >"$big"
echo "1,000,000 records (1.78 GB) in a file: --summary against cat, the CSV view on -j threads"
read -r floor _ < <(measure cat "$big")
read -r s kb < <(measure "$decode" --summary "$big")
read -r csv1 _ < <(measure "$decode" --csv "$big")
printf 'cat %.2f s; --summary %.2f s (%.1f MB peak), the CSV view %.2f s\n' "$floor" "$s" \
  "$(echo "$kb / 1024" | bc -l)" "$csv1"
printf '%-6s | %8s | %10s | %s\n' jobs seconds "peak MB" "x -j 1"
for j in 1 2 4 8; do
  read -r s kb < <(measure "$decode" --csv -j "$j" "$big")
  printf '%-6s | %8.2f | %10.1f | %.2f\n' "-j $j" "$s" "$(echo "$kb / 1024" | bc -l)" \
    "$(echo "$csv1 / $s" | bc -l)"
done
echo
echo "--summary of the same 1,000,000 records on -j threads; each writes what -j 1 writes"
printf '%-6s | %8s | %10s | %s\n' jobs seconds "peak MB" "x -j 1"
summary1=""
for j in 1 2 4 8; do
  /usr/bin/time -f "%e %M" -o "$work/decode-time" "$decode" --summary --json -j "$j" "$big" >"$work/decode-summary-$j.json"
  read -r s kb <"$work/decode-time"
  [ -n "$summary1" ] || summary1=$s
  cmp -s "$work/decode-summary-1.json" "$work/decode-summary-$j.json" ||
    { echo "--summary -j $j wrote other bytes than -j 1"; exit 1; }
  printf '%-6s | %8.2f | %10.1f | %.2f\n' "-j $j" "$s" "$(echo "$kb / 1024" | bc -l)" \
    "$(echo "$summary1 / $s" | bc -l)"
done
rm -f "$work"/decode-summary-*.json
rm -f "$big"

echo
echo "Peak memory on 1,000,000 records (1.78 GB) made on the fly and piped in"
printf '%-8s | %8s | %10s\n' view seconds "peak MB"
for view in table csv json jsonl; do
  /usr/bin/time -f "%e %M" -o "$work/decode-time" bash -c \
    "$(declare -f records); record=$record block='$block'; records 1000000 | '$decode' --$view >/dev/null"
  read -r s kb <"$work/decode-time"
  printf '%-8s | %8.2f | %10.1f\n' "$view" "$s" "$(echo "$kb / 1024" | bc -l)"
done
