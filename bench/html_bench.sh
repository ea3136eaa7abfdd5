#!/usr/bin/env bash
# flp-decode --html at length: a long drive of 200,000 records (4 million
# fixes, testdata/browser/make_drive.py) and of 20,000 (400,000), the page's
# size against its 5 MB bound, the seconds flp-decode takes to write it,
# and its load to idle in Debian's chromium, headless (median of 5 fresh
# pages, testdata/browser/measure_load.js) against a 3 s bound; then the
# map's frame times (testdata/browser/measure_frames.js): a wheel zoom step
# and a drag step, each from its input event to the end of the next frame,
# median and 95th percentile against a 50 ms bound. Made on the fly and
# removed after.
# Usage: html_bench.sh FLP_DECODE WORK_DIR
set -euo pipefail
decode=$1 work=$2
browser=$(cd "$(dirname "$0")/../tools/flp-decode/testdata/browser" && pwd)
mkdir -p "$work"
records="$work/html-drive.records" page="$work/html-drive.html"
frames="$work/html-frames"
trap 'rm -f "$records" "$page" "$work/html-time" "$frames"' EXIT
: >"$frames"
if [ ! -x /usr/bin/chromium ] || [ ! -d "$browser/node_modules/puppeteer-core" ]; then
  echo "html_bench.sh: no chromium or puppeteer-core (make deps installs them); skipped"
  exit 0
fi
echo "flp-decode --html of a long drive: the page's size and its load to idle in chromium (headless)"
printf '%-8s | %8s | %9s | %8s | %10s | %10s | %8s | %s\n' records fixes "page MB" "x 5 MB" \
  "write s" "load ms" "x 3 s" "load min-max ms, fixes drawn"
for n in 20000 200000; do
  /usr/bin/python3 "$browser/make_drive.py" "$n" "$records"
  /usr/bin/time -f %e -o "$work/html-time" "$decode" --html "$page" "$records" >/dev/null
  size=$(stat -c %s "$page")
  load=$(node "$browser/measure_load.js" "$page" 5)
  median=$(echo "$load" | sed 's/.*"median_ms":\([0-9.]*\).*/\1/')
  spread=$(echo "$load" | sed 's/.*"min_ms":\([0-9.]*\),"max_ms":\([0-9.]*\),"drawn":\([0-9]*\).*/\1-\2, \3/')
  printf '%-8s | %8s | %9.2f | %8.2f | %10s | %10.0f | %8.2f | %s\n' "$n" $((n * 20)) \
    "$(echo "$size / 1000000" | bc -l)" "$(echo "$size / 5000000" | bc -l)" "$(cat "$work/html-time")" \
    "$median" "$(echo "$median / 3000" | bc -l)" "$spread"
  if [ -f "$browser/measure_frames.js" ]; then
    echo "$n $(node "$browser/measure_frames.js" "$page" 60)" >>"$frames"
  fi
done
echo
echo "the map's frame times in chromium (headless): from the input event to the end of the next frame"
if [ ! -s "$frames" ]; then
  echo "html_bench.sh: no testdata/browser/measure_frames.js; the frame times are not measured"
  exit 0
fi
printf '%-8s | %8s | %-5s | %9s | %9s | %9s | %s\n' records fixes input "median ms" "x 50 ms" "p95 ms" steps
while read -r n json; do
  for what in zoom pan; do
    part=$(echo "$json" | sed "s/.*\"$what\": *{\([^}]*\)}.*/\1/")
    median=$(echo "$part" | sed 's/.*"median_ms": *\([0-9.]*\).*/\1/')
    p95=$(echo "$part" | sed 's/.*"p95_ms": *\([0-9.]*\).*/\1/')
    steps=$(echo "$part" | sed 's/.*"steps": *\([0-9]*\).*/\1/')
    printf '%-8s | %8s | %-5s | %9.1f | %9.2f | %9.1f | %s\n' "$n" $((n * 20)) "$what" "$median" \
      "$(echo "$median / 50" | bc -l)" "$p95" "$steps"
  done
done <"$frames"
