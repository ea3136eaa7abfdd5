#!/usr/bin/env bash
# What the artcheck agent costs the library: batches of 20 fixes per second
# plain, with -Xcheck:jni alone, and under the agent (which needs
# -Xcheck:jni: ART's verdict, and strict as the project runs it), from one
# thread and from every core, median of 5 interleaved runs of SECONDS each.
# A cost is plain / that: how many times slower.
# Usage: artcheck_cost.sh BATCH_BENCH LOG_DIR [SECONDS]
set -euo pipefail
bench=$1
logs=$2
seconds=${3:-2}
runs=5
cores=$(nproc)

rate() {  # MODE THREADS: one figure
  KELTRA_ARTCHECK=$1 "$bench" "$logs/artcheck-cost.log" rate "$2" "$seconds"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

echo "artcheck's cost: batches of 20 fixes per second, median of $runs interleaved runs of ${seconds} s"
printf '%7s | %10s | %10s %7s | %10s %7s | %10s %7s\n' threads "plain/s" "xcheck/s" "cost" \
  "art/s" "cost" "strict/s" "cost"
for threads in 1 "$cores"; do
  plain=() xcheck=() art=() strict=()
  for ((r = 0; r < runs; r++)); do
    plain+=("$(rate 0 "$threads")")
    xcheck+=("$(rate xcheck "$threads")")
    art+=("$(rate art "$threads")")
    strict+=("$(rate 1 "$threads")")
  done
  p=$(printf '%s\n' "${plain[@]}" | median)
  line=$(printf '%7d | %10.0f' "$threads" "$p")
  for mode in xcheck art strict; do
    declare -n values=$mode
    m=$(printf '%s\n' "${values[@]}" | median)
    line+=$(printf ' | %10.0f %6.2fx' "$m" "$(echo "$p / $m" | bc -l)")
  done
  echo "$line"
  if [ "$cores" -eq 1 ]; then break; fi
done
