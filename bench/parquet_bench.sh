#!/usr/bin/env bash
# Records to Parquet (flp-parquet: flp-decode's CSV view streamed into
# DuckDB in chunks) for 1,000,000 records (1.78 GB, 17.9 M fixes over 26
# days), against the JSON Lines view alone to /dev/null at flp-decode's
# default -j 1: wall time, the ratio, the peak memory of all of
# flp-parquet's processes together and of the largest alone, and the most
# temporary disk seen beside the dataset; then a check that the Parquet
# holds every fix (count and days). Then the same at a quarter and at twice
# the length: the peak and the temporary disk stay flat (their ratio to
# the quarter's). The records are made on the fly (the demo's sample, moved
# a day at a time) and removed after; the disk must hold them and the
# dataset (some 4 GB).
# Usage: parquet_bench.sh FLP_DECODE REPLAY_TRACK WORK_DIR [RECORDS]
set -euo pipefail
decode=$1 replay=$2 work=$3 count=${4:-1000000}
here=$(cd "$(dirname "$0")/../tools/parquet" && pwd)
if [ ! -d "$here/node_modules/@duckdb/node-api" ]; then
  echo "records to Parquet: skipped, @duckdb/node-api is not installed (make deps)"
  exit 0
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)  # the read-back below runs in tools/parquet
sample="$work/parquet-sample.records" input="$work/parquet-bench.records" out="$work/parquet-bench"
trap 'rm -rf "$sample" "$input" "$out" "$work"/.flp-parquet-*' EXIT
rm -rf "$sample" "$out"
OSMET_RECORD_FILE="$sample" "$replay" >/dev/null 2>&1

# make_records N: the sample over and over, N records into $input, the
# i-th 26th of them moved by i days.
make_records() {
  /usr/bin/python3 - "$sample" "$1" 26 "$input" <<'PY'
import sys
import numpy as np
sample = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(-1, 1780)
n, days = int(sys.argv[2]), int(sys.argv[3])
recs = np.tile(sample, (n // len(sample) + 1, 1))[:n].copy()
count = recs[:, 16:20].copy().view("<u4").ravel()
shift = (np.arange(n) * days // n).astype(np.int64) * 86400000
for i in range(20):
    at = 20 + 88 * i + 6  # the entry's timestamp
    t = recs[:, at:at + 8].copy().view("<i8").ravel()
    recs[:, at:at + 8] = np.where(count > i, t + shift, t).astype("<i8").view(np.uint8).reshape(n, 8)
recs.tofile(sys.argv[4])
PY
}

# parquet: flp-parquet on $input into $out. Sets pqS (wall seconds),
# pqKb (the largest process's peak resident KB, from time), allKb (the most
# resident KB of flp-parquet and all its descendants together, sampled
# every 0.1 s) and temp (the most bytes seen in the temporary folder).
parquet() {
  rm -rf "$out"
  FLP_DECODE=$decode /usr/bin/time -f "%e %M" -o "$work/parquet-time" "$here/flp-parquet" "$out" "$input" >/dev/null &
  local pid=$! t m
  temp=0 allKb=0
  while kill -0 "$pid" 2>/dev/null; do
    t=$( (du -sb "$work"/.flp-parquet-* 2>/dev/null || true) | awk '{s += $1} END {print s + 0}')
    if [ "$t" -gt "$temp" ]; then temp=$t; fi
    m=$(ps -e -o pid=,ppid=,rss= | awk -v top="$pid" '
      { kids[$2] = kids[$2] " " $1; rss[$1] = $3 }
      function sum(p,   n, i, k, s) { n = split(kids[p], k, " "); s = rss[p]; for (i = 1; i <= n; i++) s += sum(k[i]); return s }
      END { print sum(top) + 0 }')
    if [ "$m" -gt "$allKb" ]; then allKb=$m; fi
    sleep 0.1
  done
  wait "$pid" || { echo "records to Parquet: flp-parquet failed" >&2; exit 1; }
  read -r pqS pqKb <"$work/parquet-time"
}

make_records "$count"
/usr/bin/time -f "%e %M" -o "$work/parquet-time" "$decode" --jsonl "$input" >/dev/null
read -r jsonlS jsonlKb <"$work/parquet-time"
parquet
printf 'records to Parquet, %d records (%d MB): JSON Lines view %.1f s; flp-parquet %.1f s (%.2fx), peak %.0f MB (all its processes; the largest %.0f MB), temporary disk at most %d MB, %d MB of Parquet (zstd)\n' \
  "$count" $((count * 1780 / 1000000)) "$jsonlS" "$pqS" "$(echo "$pqS / $jsonlS" | bc -l)" \
  "$(echo "$allKb / 1024" | bc -l)" "$(echo "$pqKb / 1024" | bc -l)" $((temp / 1000000)) $(($(du -sb "$out" | cut -f1) / 1000000))
want=$("$decode" --summary --json "$input" | /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["inputs"][0]["fixes"])' 2>/dev/null || true)
(cd "$here" && node --input-type=module -e '
import { DuckDBInstance } from "@duckdb/node-api";
const c = await (await DuckDBInstance.create(":memory:")).connect();
const r = (await c.runAndReadAll(`SELECT count(*) AS n, count(DISTINCT day) AS d, count(file) AS f FROM read_parquet(${JSON.stringify(process.argv[1] + "/**/*.parquet").replaceAll("\"", "\x27")}, hive_partitioning = true)`)).getRowObjects()[0];
console.log(`the Parquet: ${r.n} fixes (the records: ${process.argv[2] || "?"}), ${r.d} days, file on ${r.f} rows`);
if (process.argv[2] && String(r.n) !== process.argv[2] || r.f !== r.n) process.exit(1);' "$out" "$want")

# The peak and the temporary disk by length: a quarter, the whole, twice;
# and the largest peak against the limit the README states.
limitMb=3072
mainKb=$allKb mainTemp=$temp mostKb=0
line="records to Parquet, memory and temporary disk by length:"
for n in $((count / 4)) "$count" $((count * 2)); do
  if [ "$n" -eq "$count" ]; then
    allKb=$mainKb temp=$mainTemp
  else
    make_records "$n"
    parquet
  fi
  [ "$n" -eq $((count / 4)) ] && quarterKb=$allKb quarterTemp=$temp
  [ "$allKb" -gt "$mostKb" ] && mostKb=$allKb
  line+=$(printf ' %d records %.0f MB (%.2fx), %d MB (%.2fx);' "$n" "$(echo "$allKb / 1024" | bc -l)" \
    "$(echo "$allKb / $quarterKb" | bc -l)" $((temp / 1000000)) "$(echo "$temp / $quarterTemp" | bc -l)")
done
echo "${line%;} (the ratios to the quarter's)"
printf 'records to Parquet, the largest peak %.0f MB against the stated limit of %d MB: %.2f\n' \
  "$(echo "$mostKb / 1024" | bc -l)" "$limitMb" "$(echo "$mostKb / 1024 / $limitMb" | bc -l)"
