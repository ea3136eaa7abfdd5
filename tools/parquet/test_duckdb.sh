#!/usr/bin/env bash
# DuckDB as the reader of flp-decode's JSON Lines and CSV, and of the
# Parquet that flp-parquet makes, on records this test makes and on the
# demo's. Skipped (exit 77) with a line saying why where @duckdb/node-api
# could not be installed (no npm registry).
# Usage: test_duckdb.sh FLP_DECODE SAMPLE_RECORDS WORK_DIR
set -uo pipefail
decode=$1 sample=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
testdata=$(cd "$here/../flp-decode/testdata" && pwd)
if ! command -v node >/dev/null || [ ! -d "$here/node_modules/@duckdb/node-api" ]; then
  echo "SKIPPED: @duckdb/node-api is not installed in $here (make deps installs it from the npm registry)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "FAILED: $*"; exit 1; }

# 30,000 fixes of whole accuracy, then one of 3.5; a NaN speed, a saturated
# uncertainty (2^64 - 1), a time before 1970, two days.
python3 - <<'PY' >fixes.csv
print("batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags,uncertainty_ns")
t = 1766400000000
for i in range(30000):
    print(f"{i // 20},{t + 1000 * i},48.85,2.29,35.0,1.5,10.0,{3 + i % 5}.0,fff,1500000")
n = 30000 // 20
print(f"{n},{t + 86400000},48.85,2.29,35.0,NaN,10.0,3.5,fff,18446744073709551615")
print(f"{n},-1000,48.85,2.29,35.0,1.5,10.0,4.0,fff,1500000")
PY
python3 "$testdata/make_records.py" fixes.csv r.bin || fail "make_records"
"$decode" --jsonl r.bin >r.jsonl && "$decode" --csv r.bin >r.csv || fail "flp-decode"
"$decode" --schema duckdb >columns.jsonl && "$decode" --schema duckdb --csv >columns.csv || fail "--schema"
FLP_DECODE=$decode "$here/flp-parquet" pq r.bin || fail "flp-parquet"
FLP_DECODE=$decode "$here/flp-parquet" pq r.bin 2>err && fail "flp-parquet wrote over its folder"
grep -q "pq exists and is not an empty folder; nothing written" err || fail "$(cat err)"
"$decode" --jsonl "$sample" >sample.jsonl || fail "flp-decode sample"
FLP_DECODE=$decode "$here/flp-parquet" sample-pq "$sample" || fail "flp-parquet sample"
cd "$here" && exec node test_duckdb.mjs "$work"
