#!/usr/bin/env bash
# One flp-decode case of the summary, the filters and the --log report, on
# tracks made here with testdata/make_records.py and on the demo's sample.
# Usage: test_summary.sh --list | test_summary.sh CASE FLP_DECODE SAMPLE_RECORDS WORK_DIR
set -uo pipefail
# --list names the cases, one a line, for CMake: the arms of the case below
# (two spaces in, "NAME)" or "NAME|NAME)"), read from this file.
if [ "${1:-}" = --list ]; then sed -n 's/^  \([a-z0-9_|]*\))\( .*\)\{0,1\}$/\1/p' "$0" | tr '|' '\n'; exit; fi
case_name=$1 decode=$2 sample=$3 work=$4
dir="$work/$case_name"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
cp "$sample" records.bin
testdata=$(cd "$(dirname "$0")/testdata" && pwd)
logcat=$(dirname "$sample")/../logcat
. "$testdata/cli_expect.sh"
# records NAME: NAME.bin from the CSV rows on standard input (after the header).
records() {
  { echo 'batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags'; cat; } >"$1.csv"
  python3 "$testdata/make_records.py" "$1.csv" "$1.bin" || fail "make_records.py $1"
}
# json EXPR: EXPR, on the JSON in out as d, holds.
json() {
  python3 -c "import json, sys; d = json.load(open('out')); sys.exit(0 if ($1) else 1)" || fail "not so: $1"
}

case "$case_name" in
  gaps_exact)  # the gap compared with the exact intervals, at any count
    awk 'BEGIN { t = 1766400000000
      for (i = 0; i < 5000; i++) {
        t += i == 2000 ? 30010 : i == 4000 ? 30050 : 1000
        printf "%d,%.0f,48.1,11.5,500,1,0,5,ff7\n", int(i / 20), t } }' | records gaps
    run --summary --gap 30 gaps.bin
    expect_status 0
    expect_out "gaps over 30.0 s: 2; 30.05 s from"
    run --summary --json --gap 30 gaps.bin
    json 'd["all"]["gaps"]["count"] == 2 and [g["seconds"] for g in d["all"]["gaps"]["longest"]] == [30.05, 30.01]'
    run --summary --gap 30.01 gaps.bin
    expect_out "gaps over 30.01 s: 1"
    # an interval of exactly the gap is no gap: the 1 s sample with --gap 1
    run --summary --gap 1 records.bin
    expect_out "gaps over 1.0 s: 0"
    run --summary --json --gap 0.999 records.bin
    json 'd["all"]["gaps"]["count"] == 124'
    # gaps of one length: the earliest three, in their order, within one record and across
    awk 'BEGIN { for (i = 0; i < 8; i++) printf "%d,%.0f,48.1,11.5,500,1,0,5,ff7\n", i < 6 ? 0 : 1, 1766400000000 + 60000 * i }' | records equal
    run --summary --json --gap 30 equal.bin
    json '[(g["record"], g["index"]) for g in d["all"]["gaps"]["longest"]] == [(0, 1), (0, 2), (0, 3)] and d["all"]["gaps"]["count"] == 7' ;;
  first_time)  # the earliest fix, whichever record holds it
    printf '0,1766400010000,48.1,11.5,500,1,0,5,ff7\n1,1766400000000,48.1,11.5,500,1,0,5,ff7\n' | records two
    run --summary --json two.bin
    json 'd["all"]["first_time"] == "2025-12-22T10:40:00.000Z" and d["all"]["duration_s"] == 10.0' ;;
  until_absent)  # entries with no time are left out by --until as by --since
    printf '0,1766400000000,48.1,11.5,500,1,0,5,ff7\n0,0,0,0,0,0,0,0,0\n0,1766400001000,48.1,11.5,500,1,0,5,ff7\n' | records holes
    for window in "--until 2030-01-01" "--since 1970-01-01" "--since 0 --until 2030-01-01"; do
      "$decode" --csv $window holes.bin >out 2>err || fail "$window"
      [ "$(tail -n +2 out | cut -d, -f2 | tr '\n' ' ')" = "0 2 " ] || fail "$window kept: $(cut -d, -f2 out | tr '\n' ' ')"
    done
    run --summary --json --until 2030-01-01 holes.bin
    json 'd["all"]["absent_entries"] == 0 and d["all"]["fixes"] == 2' ;;
  has_all)  # --has twice: fixes that have both flags
    both=$("$decode" --csv records.bin | grep -c 'HAS_BEARING|.*HAS_CONFORMITY_INDEX')
    [ "$both" -gt 0 ] && [ "$both" -lt 124 ] || fail "the sample has $both fixes with both"
    "$decode" --csv --has HAS_BEARING --has CONFORMITY_INDEX records.bin >out || fail "--has twice"
    [ "$(tail -n +2 out | wc -l)" = "$both" ] || fail "--has twice kept $(tail -n +2 out | wc -l), not $both" ;;
  since_fraction)  # a window's fraction of a second, to the millisecond
    awk 'BEGIN { for (i = 0; i < 30; i++) printf "0,%.0f,48.1,11.5,500,1,0,5,ff7\n", 1766400010000 + 100 * i }' | records tenths
    "$decode" --csv --since 2025-12-22T10:40:10.5Z --until 2025-12-22T10:40:11.25 tenths.bin >out || fail "--since"
    [ "$(tail -n +2 out | cut -d, -f3 | sed -n '1p;$p' | tr '\n' ' ')" = "2025-12-22T10:40:10.500Z 2025-12-22T10:40:11.200Z " ] ||
      fail "the window: $(tail -n +2 out | cut -d, -f3 | sed -n '1p;$p' | tr '\n' ' ')"
    "$decode" --csv --since 2025-12-22T10:40:10.05Z --until 2025-12-22T10:40:10.101 tenths.bin >out
    [ "$(tail -n +2 out | cut -d, -f3 | tr '\n' ' ')" = "2025-12-22T10:40:10.100Z " ] || fail "the window: $(cut -d, -f3 out)"
    # the days of February: 29 in a leap year, never 30
    run --csv --since 2024-02-29 tenths.bin
    expect_status 0
    for day in 2024-02-30 2023-02-29 2024-04-31; do
      run --csv --since $day tenths.bin
      expect_status 2
    done ;;
  calendar)  # the first and last day of every month, leap year and not, as the system's calendar has them
    python3 -c '
import calendar
for y in (2024, 2025, 2100):
    for m in range(1, 13):
        for d in (1, calendar.monthrange(y, m)[1]):
            print("%d,%d,48.1,11.5,500,1,0,5,ff7" % (y * 100 + m, calendar.timegm((y, m, d, 12, 0, 0)) * 1000))' | records days
    while IFS=, read -r batch ms _; do
      day=$(python3 -c "import time; print(time.strftime('%Y-%m-%dT%H:%M', time.gmtime($ms // 1000)))")
      "$decode" --csv --since "${day}Z" --until "${day}:00.000Z" days.bin >out 2>err || fail "$day: $(cat err)"
      [ "$(tail -n +2 out | cut -d, -f4)" = "$ms" ] || fail "$day is not $ms ms: $(tail -n +2 out | cut -d, -f4 | tr '\n' ' ')"
    done < <(tail -n +2 days.csv) ;;  # not a pipe: fail ends the case
  max_accuracy)  # --max-accuracy M: at most M metres, in every view, export and the summary
    want=$("$decode" --csv records.bin | python3 -c '
import csv, sys
rows = list(csv.DictReader(sys.stdin))
print(sum(1 for r in rows if r["accuracy"] != "" and float(r["accuracy"]) <= 5))')
    [ "$want" -gt 0 ] && [ "$want" -lt 125 ] || fail "the sample has $want fixes of 5 m or better"
    run --csv --max-accuracy 5 records.bin
    [ "$(tail -n +2 out | wc -l)" = "$want" ] || fail "CSV: $(tail -n +2 out | wc -l), not $want"
    run --gpx t.gpx --max-accuracy 5 records.bin
    expect_out "wrote t.gpx: $want fixes in time order"
    run --summary --json --max-accuracy 5 records.bin
    json "d['all']['fixes'] == $want and d['all']['accuracy_m']['max'] <= 5"
    run --max-accuracy -1 records.bin
    expect_status 2
    expect_err "option --max-accuracy requires METRES"
    [ "$(wc -l <err)" = 1 ] || fail "more than one line" ;;
  dedupe)  # --dedupe: the same time and position dropped from views and exports, counted
    printf '%s\n' 0,1766400000000,48.1,11.5,500,1,0,5,ff7 0,1766400000000,48.1,11.5,500,1,0,5,ff7 \
      0,1766400001000,48.1001,11.5,500,1,0,5,ff7 1,1766400001000,48.1001,11.5,500,1,0,5,ff7 \
      1,1766400001000,48.2,11.5,500,1,0,5,ff7 1,1766400002000,48.2,11.5,500,1,0,5,ff7 | records dup
    run --summary dup.bin
    expect_out "  anomalies: 3"
    expect_out "    duplicate: record 0 fix 1 at 2025-12-22T10:40:00.000Z"
    expect_out "    jump: record 1 fix 1 at 2025-12-22T10:40:01.000Z"
    run --summary --json dup.bin
    json '[a["kind"] for a in d["all"]["anomalies"]].count("duplicate") == 2 and d["all"]["duplicates_dropped"] is None'
    run --csv --dedupe dup.bin
    expect_err "flp-decode: --dedupe: 2 duplicate fixes dropped"
    [ "$(tail -n +2 out | cut -d, -f1,2 | tr '\n' ' ')" = "0,0 0,2 1,1 1,2 " ] || fail "kept: $(cut -d, -f1,2 out | tr '\n' ' ')"
    run --geojson t.geojson --dedupe dup.bin
    expect_out "wrote t.geojson: 4 fixes"
    run --summary --dedupe dup.bin
    expect_out "  duplicates dropped: 2"
    run --summary --json --dedupe dup.bin
    json 'd["all"]["duplicates_dropped"] == 2 and d["all"]["fixes"] == 4 and "duplicate" not in [a["kind"] for a in d["all"]["anomalies"]]' ;;
  summary_jobs)  # --summary -j 4: what -j 1 writes and says, a torn record and filters too
    for _ in $(seq 300); do cat records.bin; done >big.bin  # 2,100 records: chunks of 512
    { head -c 2000000 big.bin; head -c 900 big.bin; tail -c +2000001 big.bin; } >torn.bin
    for input in big.bin torn.bin; do
      for args in "--summary" "--summary --json" "--summary --lenient" "--summary --json --since 2025-12-22T10:40:30Z --has SPEED" \
                  "--summary --gap 0.5 --max-accuracy 6"; do
        "$decode" $args -j 1 $input records.bin >one.out 2>one.err
        one=$?
        "$decode" $args -j 4 $input records.bin >four.out 2>four.err
        four=$?
        [ "$one" = "$four" ] || fail "$input $args: exit $one with -j 1, $four with -j 4"
        cmp -s one.out four.out || fail "$input $args: -j 4 writes other bytes: $(diff one.out four.out | head -5)"
        cmp -s one.err four.err || fail "$input $args: -j 4 says other things"
      done
    done ;;
  summary_figures)  # altitude, moving time and the threshold words, in text and JSON
    awk 'BEGIN { alt[0] = 100; alt[1] = 103; alt[2] = 106; alt[3] = 104; alt[4] = 99; alt[5] = 99
      for (i = 0; i < 6; i++) printf "0,%.0f,%.6f,11.5,%d,1,0,5,ff7\n", 1766400000000 + 1000 * i, 48.1 + (i < 3 ? i : 2) * 1e-4, alt[i] }' | records hill
    run --summary hill.bin
    expect_out "  altitude: min 99.0 m, max 106.0 m; gain 6.0 m, loss 7.0 m (changes of 5 m or more)"
    expect_out "  moving 2.0 s, stopped 3.0 s (between positions, faster than 1 km/h: moving)"
    for line in "  speed reported: min 1.00 m/s, median 1.00 m/s, p95 1.00 m/s, max 1.00 m/s" \
      "  speed implied by the positions: median 0.00 m/s, p95 11.12 m/s, max 11.12 m/s" \
      "  horizontal accuracy: median 5.00 m, p95 5.00 m, max 5.00 m" "  vertical accuracy: median 4.50 m, p95 4.50 m" \
      "  quality_type: 1: 6" "  tech_mask: 0x13: 6" "  gaps over 3.0 s: 0" "  time inside batches 5.0 s, between batches 0.0 s" \
      "  distance: 22.2 m along the track (geodesic, WGS84)"; do
      grep -qxF -- "$line" out || fail "no line: $line"
    done
    run --summary --json hill.bin
    json 'd["all"]["altitude_m"] == {"min": 99.0, "max": 106.0, "gain": 6.0, "loss": 7.0, "threshold": 5.0} and d["all"]["moving_s"] == 2.0 and d["all"]["stopped_s"] == 3.0' ;;
  spill)  # past memory the values go to a temporary file in $TMPDIR; one that cannot be made is said
    python3 -c '
for i in range(300000):
    print("%d,%d,48.1,11.5,500,%r,0,%r,ff7" % (i // 20, 1766400000000 + 1000 * i, i * 1e-3, 1 + i * 1e-4))' | records many
    TMPDIR=$dir run --summary --json many.bin
    expect_status 0
    python3 - <<'PY' || fail "the spilled speeds' percentiles"
import json, struct
f32 = lambda v: struct.unpack("<f", struct.pack("<f", v))[0]
v = [f32(i * 1e-3) for i in range(300000)]  # in order already
def linear(q):  # numpy's
    h = (len(v) - 1) * q
    lo = int(h)
    a, b, t = v[lo], v[min(lo + 1, len(v) - 1)], h - lo
    return b - (b - a) * (1 - t) if t >= 0.5 else a + (b - a) * t
got = json.load(open("out"))["all"]["speed_mps"]
assert got == {"min": 0.0, "p50": linear(0.5), "p95": linear(0.95), "max": v[-1]}, got
PY
    [ "$(ls -A "$dir" | grep -c '^\.flp-decode')" = 0 ] || fail "a temporary file was left"
    TMPDIR=$dir/missing run --summary many.bin
    expect_status 2
    expect_err "flp-decode: cannot keep the summary's values in a temporary file in $dir/missing: No such file or directory"
    [ "$(wc -l <err)" = 1 ] && [ ! -s out ] || fail "more than the one line" ;;
  log_edits)  # a line taken out, doubled or changed: one finding each, naming the line and the fix
    "$decode" --records 0-6 --log "$logcat/demo.log" "$logcat/r.bin" >clean || fail "the clean log"
    grep -q "^total: 7 batches in 126 log lines, 7 records: 0 fixes only in the log, 0 records or fixes without log lines, 0 fixes whose values differ, 0 error lines$" clean ||
      fail "the clean log: $(tail -n 1 clean)"
    # log line 2 is record 0's fix 0; line 22 record 1's fix 0; line 50 record 2's fix 8
    awk 'NR == 2 { next } { print }' "$logcat/demo.log" >deleted.log
    run --records 0-6 --log deleted.log "$logcat/r.bin"
    [ "$(grep -vc '^total' out)" = 1 ] || fail "one finding, not $(grep -vc '^total' out)"
    expect_out "no_log: record 0 fix 0 (log line 2): no log line for this fix (it would stand before log line 2)"
    # two lines of a batch the other way round: one finding naming both, no line missing
    awk 'NR == 5 { held = $0; next } NR == 6 { print; print held; next } { print }' "$logcat/demo.log" >swapped.log
    run --records 0-6 --log swapped.log "$logcat/r.bin"
    [ "$(grep -vc '^total' out)" = 1 ] || fail "one finding, not $(grep -vc '^total' out)"
    expect_out "out_of_order: record 0 fix 3 (log line 6): log line 6 (fix 3) stands after log line 5 (fix 4): the lines are out of order"
    expect_out "7 batches in 126 log lines, 7 records: 0 fixes only in the log, 0 records or fixes without log lines, 0 fixes whose values differ, 0 error lines, 1 line out of order"
    # the batch's last line taken out: its fix would stand after the line before it
    awk 'NR == 21 { next } { print }' "$logcat/demo.log" >last.log
    run --records 0-6 --log last.log "$logcat/r.bin"
    expect_out "no_log: record 0 fix 19 (log line 20): no log line for this fix (it would stand after log line 20)"
    awk 'NR == 22 { print } { print }' "$logcat/demo.log" >doubled.log
    run --records 0-6 --log doubled.log "$logcat/r.bin"
    [ "$(grep -vc '^total' out)" = 1 ] || fail "one finding, not $(grep -vc '^total' out)"
    expect_out "duplicate_line: record 1 fix 0 (log line 23): a copy of log line 22"
    expect_out "0 error lines, 1 duplicate lines"
    awk 'NR == 50 { sub(/flags: fff/, "flags: ff7") } { print }' "$logcat/demo.log" >flags.log
    run --records 0-6 --log flags.log "$logcat/r.bin"
    expect_out "differs: record 2 fix 8 (log line 50): flags fff in the record, ff7 in the log"
    # six edits together: six findings
    awk 'NR == 2 || NR == 64 { next }
         NR == 22 || NR == 90 { print }
         NR == 50 { sub(/lat: [0-9.]+/, "lat: 1.000000") }
         NR == 110 { sub(/timestamp: [0-9]+/, "timestamp: 1") }
         { print }' "$logcat/demo.log" >six.log
    run --records 0-6 --json --log six.log "$logcat/r.bin"
    json '[f["kind"] for f in d["findings"]].count("no_log") == 2 and d["duplicate_line"] == 2 and d["differs"] == 2 and len(d["findings"]) == 6'
    json 'all(f["log_line"] is not None and f["record"] is not None and f["index"] is not None for f in d["findings"])' ;;
  log_places)  # a batch of one line, records of absent entries after it, empty records with no line
    printf '%s\n' 0,1766400000000,48.1,11.5,500,1,0,5,ff7 1,0,0,0,0,0,0,0,0 1,0,0,0,0,0,0,0,0 \
      2,empty,0,0,0,0,0,0,0 3,1766400001000,48.1,11.5,500,1,0,5,ff7 | records places
    v='V KELTRA_DIAG_JNI: populateFlpBatch:226] FLP batch, count: 1 num: 0 qualityType: 1 timestamp:'
    values='lat: 48.100000 long: 11.500000 alt: 500.000000 speed: 1.000000 bearing: 0.000000 accu: 5.000000 conformityInd: 0.900000 techMask: 13 flags: ff7'
    { echo "12-25 11:58:28.244 25642 25651 $v 1766400000000 $values"
      echo "12-25 11:58:28.245 25642 25651 E KELTRA_DIAG_JNI: populateFlpBatch:201] FLP batch, null Location at num: 0"
      echo "12-25 11:58:28.245 25642 25651 E KELTRA_DIAG_JNI: populateFlpBatch:201] FLP batch, null Location at num: 1"
      echo "12-25 11:58:28.246 25642 25651 $v 1766400001000 $values"; } >places.log
    run --log places.log places.bin
    expect_out "error_line: record 1 fix 0 (log line 2): the log says null Location; the record's entry is empty"
    expect_out "error_line: record 1 fix 1 (log line 3): the log says null Location; the record's entry is empty"
    expect_out "no_log: record 2: an empty record with no log line"
    expect_out "total: 3 batches in 4 log lines, 4 records: 0 fixes only in the log, 1 records or fixes without log lines, 0 fixes whose values differ, 2 error lines"
    # record 0's only line taken out: the record has none; a record of 20 fixes with one line
    sed -n 4p places.log >last.log
    run --log last.log places.bin
    expect_out "no_log: record 0: no log lines (verbose logging off, or another log)"
    expect_out "total: 1 batches in 1 log lines, 4 records: 0 fixes only in the log, 3 records or fixes without log lines"
    head -n 2 "$logcat/demo.log" >one.log
    run --records 0 --log one.log "$logcat/r.bin"
    expect_out "total: 1 batches in 2 log lines, 1 records: 0 fixes only in the log, 19 records or fixes without log lines" ;;
  log_threads)  # two threads' batches interleaved line by line: nothing found
    python3 - "$logcat/demo.log" >threads.log <<'PY'
import re, sys
lines = open(sys.argv[1]).read().splitlines()
batches, head = [], lines[0]
for line in lines[1:]:
    if " num: 0 " in line:
        batches.append([])
    batches[-1].append(line)
print(head)
for a, b in zip(batches[0::2], batches[1::2] + [[]]):
    b = [re.sub(r"^(\S+ \S+ +\d+ +)\d+", r"\g<1>4242", x) for x in b]  # another thread of the process
    for k in range(max(len(a), len(b))):
        for part in (a, b):
            if k < len(part):
                print(part[k])
PY
    run --records 0-6 --log threads.log "$logcat/r.bin"
    expect_out "total: 7 batches in 126 log lines, 7 records: 0 fixes only in the log, 0 records or fixes without log lines, 0 fixes whose values differ, 0 error lines" ;;
  log_twice)  # the sample replayed twice, logged twice: each batch matched once
    cat "$logcat/demo.log" "$logcat/demo.log" >twice.log
    run --records 0-13 --log twice.log "$logcat/r.bin"
    expect_out "total: 14 batches in 252 log lines, 14 records: 0 fixes only in the log, 0 records or fixes without log lines, 0 fixes whose values differ, 0 error lines"
    # half the records: the other half of the batches never delivered
    head -c $((7 * 1780)) "$logcat/r.bin" >seven.bin
    run --log twice.log seven.bin
    [ "$(grep -c '^only_in_log: (log line [0-9]*): a batch of 20 fixes logged at .* with no record (never delivered)$' out)" = 6 ] ||
      fail "six batches of 20 never delivered"
    expect_out "total: 14 batches in 252 log lines, 7 records: 125 fixes only in the log, 0 records or fixes without log lines" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "$case_name: passed"
