#!/usr/bin/env bash
# A bounded libFuzzer run from a fresh corpus, the seeds and the kept
# crashers; what it finds crashing lands in ARTIFACTS.
# Usage: run_fuzz.sh FUZZER SECONDS WORK_DIR SEEDS_DIR REGRESSIONS_DIR
set -euo pipefail
fuzzer=$1 seconds=$2 work=$3 seeds=$4 regressions=$5
rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -max_total_time="$seconds" -max_len=5400 -seed=1 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" "$regressions"
