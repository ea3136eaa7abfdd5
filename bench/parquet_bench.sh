#!/usr/bin/env bash
# Records to Parquet (flp-parquet: flp-decode's JSON Lines into DuckDB) for
# 100,000 records, against the JSON Lines view alone, and a check that the
# Parquet reads back exactly. Inputs are made on the fly and removed after.
# Usage: parquet_bench.sh FLP_DECODE REPLAY_TRACK WORK_DIR
set -euo pipefail
decode=$1 replay=$2 work=$3
here=$(cd "$(dirname "$0")/../tools/parquet" && pwd)
if [ ! -d "$here/node_modules/@duckdb/node-api" ]; then
  echo "records to Parquet: skipped, @duckdb/node-api is not installed (make deps)"
  exit 0
fi
mkdir -p "$work"
sample="$work/parquet-sample.records" input="$work/parquet-100k.records"
jsonl="$work/parquet-100k.jsonl" out="$work/parquet-100k"
trap 'rm -rf "$sample" "$input" "$jsonl" "$out"' EXIT
rm -rf "$sample" "$out"
OSMET_RECORD_FILE="$sample" "$replay" >/dev/null 2>&1
for _ in $(seq 14286); do cat "$sample"; done | head -c $((100000 * 1780)) >"$input"
/usr/bin/time -f "%e %M" -o "$work/parquet-time" "$decode" --jsonl "$input" >/dev/null
read -r jsonlS jsonlKb <"$work/parquet-time"
FLP_DECODE=$decode /usr/bin/time -f "%e %M" -o "$work/parquet-time" "$here/flp-parquet" "$out" "$input" >/dev/null
read -r pqS pqKb <"$work/parquet-time"
printf 'records to Parquet, 100,000 records (1.78 M fixes): JSON Lines view %.2f s; flp-parquet %.2f s (%.1fx), peak %.0f MB, %d MB of Parquet\n' \
  "$jsonlS" "$pqS" "$(echo "$pqS / $jsonlS" | bc -l)" "$(echo "$pqKb / 1024" | bc -l)" \
  $(($(du -sb "$out" | cut -f1) / 1000000))
"$decode" --jsonl "$input" >"$jsonl"
node "$here/same_rows.mjs" "$jsonl" "$out" "$("$decode" --schema duckdb | tr -d '\n')"
