#!/usr/bin/env bash
# flp-decode --html's page in headless chromium (check_report.js and
# check_selection.js say what they hold the page to), on one of the inputs
# the page must serve:
#   demo      make demo's records and log
#   edges     make demo EDGES=1's records and log
#   one_fix   the demo's records filtered to one fix
#   two_inputs  the demo's and the edges' records, each fix naming its file
#   long      200,000 records (4 M fixes) of a long drive, made and deleted
#   log_every_fix  1,000 records of a drive and a log with a finding on each fix
#   no_speed  60 fixes, none with a speed
#   days_30   make_tracks.py's 30 days of fixes, its dozens of gaps each listed
#   many_anomalies  3 inputs of 300, 200 and 1 anomalies (one over the 500 the page
#             lists), the last's fixes 10 s apart: 599 gaps, 99 over the 500 listed
#   two_logged  the demo's and the edges' records with their logs one after the other
#   awkward   awkward_fixes.csv's fixes, which a selection's downloads must get
#             right (out of order, NaN and infinite values, beyond GPX's bounds,
#             without a position, the antimeridian, years 0 and 10000)
#   awkward_gap  the same with --gap 2.5 and --gpx-version 1.0
# Usage: check_report.sh --list | check_report.sh CASE FLP_DECODE REPLAY_TRACK SAMPLE_RECORDS WORK_DIR
set -uo pipefail
# --list names the cases, one a line, for CMake: the arms of the case below
# (two spaces in, "NAME)" or "NAME|NAME)"), read from this file.
if [ "${1:-}" = --list ]; then sed -n 's/^  \([a-z0-9_|]*\))\( .*\)\{0,1\}$/\1/p' "$0" | tr '|' '\n'; exit; fi
case_=$1 decode=$2 replay=$3 sample=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../../.." && pwd)
dir="$work/$case_"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
fail() { echo "FAILED: $case_: $*"; exit 1; }
[ -x /usr/bin/chromium ] || { echo "SKIPPED: no /usr/bin/chromium (make deps installs it)"; exit 77; }
[ -d "$here/node_modules/puppeteer-core" ] ||
  { echo "SKIPPED: no puppeteer-core in $here (make deps installs it)"; exit 77; }

# make demo's replay (EDGES=1: the edge sequence), as make demo runs it.
demo() {  # NAME [EDGES=1]
  make -C "$repo" --no-print-directory demo-replay ${2:-} RECORDS="$dir/$1.records" \
    LOG="$dir/$1.log" REPLAY_TRACK="$replay" >replay.out 2>&1 || fail "make demo-replay ${2:-}: $(tail -3 replay.out)"
}
case $case_ in
  demo) demo demo && args=(--log demo.log demo.records) ;;
  edges) demo edges EDGES=1 && args=(--log edges.log edges.records) ;;
  two_inputs)
    demo demo && demo edges EDGES=1 && args=(demo.records edges.records) ;;
  two_logged)
    demo demo && demo edges EDGES=1 && cat demo.log edges.log >both.log &&
      args=(--log both.log demo.records edges.records)
    export FLP_LOG_PARTS=demo.log:demo.records,edges.log:edges.records ;;
  log_every_fix)
    /usr/bin/python3 "$here/make_drive.py" 1000 drive.records || fail "make_drive.py"
    "$decode" --csv drive.records | /usr/bin/python3 "$here/make_log.py" >drive.log || fail "make_log.py"
    args=(--log drive.log drive.records) ;;
  no_speed)
    { echo batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags
      for i in $(seq 0 59); do echo "$((i / 20)),$((1766400000000 + i * 1000)),47.$((1000 + i)),8.0,35,0,0,4,ffb"; done
    } >fixes.csv && /usr/bin/python3 "$here/../make_records.py" fixes.csv nospeed.records || fail "make_records.py"
    args=(nospeed.records) ;;
  many_anomalies)
    for n in 0 1 2; do  # 300, 200 and 1: one anomaly over the 500 listed
      swapped=$((n == 0 ? 600 : n == 1 ? 400 : 2))
      { echo batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags
        for i in $(seq 0 599); do  # pairs of fixes the wrong way round
          echo "$((i / 20)),$((1766400000000 + n * 3600000 + (i < swapped ? i ^ 1 : i) * (n == 2 ? 10000 : 1000))),47.$((1000 + i)),8.$n,35,5,0,4,ff"
        done
      } >fixes$n.csv && /usr/bin/python3 "$here/../make_records.py" fixes$n.csv input$n.records ||
        fail "make_records.py"
    done
    args=(input0.records input1.records input2.records) ;;
  awkward|awkward_gap)
    /usr/bin/python3 "$here/../make_records.py" "$here/awkward_fixes.csv" awkward.records ||
      fail "make_records.py"
    args=(awkward.records)
    [ "$case_" = awkward_gap ] && args=(--gap 2.5 --gpx-version 1.0 awkward.records) ;;
  days_30)
    /usr/bin/python3 "$here/../make_tracks.py" days_30 days.records || fail "make_tracks.py"
    args=(days.records) ;;
  one_fix)
    first=$("$decode" --csv --records 0-0 "$sample" | sed -n 2p | cut -d, -f3)
    args=(--since "$first" --until "$first" "$sample") ;;
  long)
    trap 'rm -f "$dir/drive.records" "$dir/report.html"' EXIT
    /usr/bin/python3 "$here/make_drive.py" 200000 drive.records || fail "make_drive.py"
    args=(drive.records) ;;
  *) fail "no such case" ;;
esac

"$decode" --html report.html "${args[@]}" >out 2>err || fail "exit $?: $(cat err)"
# The page's data (the drawn fixes, the summary) is as its schemas say.
/usr/bin/python3 "$here/../../../../tests/schemas/contracts.py" output out err 0 -- "$decode" --html report.html "${args[@]}" ||
  fail "a contract is broken"
# Beside the page, what goes to standard output is what it is without it.
"$decode" "${args[@]}" >alone.out 2>/dev/null
if [ "${args[0]}" = --log ]; then
  cmp -s out alone.out || fail "--log's report differs beside --html: $(diff out alone.out | head -5)"
fi
size=$(stat -c %s report.html)
[ "$size" -le 5000000 ] || fail "the page is $size bytes, over 5 MB"
if [ "$case_" = one_fix ]; then
  grep -q '^wrote report.html: 1 fix plotted' out || fail "not one fix: $(cat out)"
fi
# check_report.js's checks, then check_selection.js's windows (at the
# panel's edges, its middle, the whole of it, by keys and by touch), each
# run though the other fails.
status=0
node "$here/check_report.js" report.html "$dir/shot" "$decode" "${args[@]}" || status=1
node "$here/check_selection.js" report.html "$decode" "${args[@]}" || status=1
exit $status
