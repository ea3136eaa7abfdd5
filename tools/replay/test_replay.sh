#!/usr/bin/env bash
# One replay case: what the replay says and the record file it leaves.
# Usage: test_replay.sh CASE REPLAY_TRACK TESTDATA_DIR WORK_DIR [FLP_DECODE]
set -uo pipefail
case_name=$1 replay=$2 data=$3 work=$4 decode=${5:-}
contracts=$(cd "$(dirname "$0")/../../tests/schemas" && pwd)/contracts.py  # the schemas of what the tools write
# A case that needs a disk of its own runs in a mount namespace of its own,
# so that its small tmpfs goes away with it.
if [ "$case_name" = concurrent_full_disk ] && [ -z "${KELTRA_IN_NAMESPACE:-}" ]; then
  KELTRA_IN_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@" ||
    { echo "no mount namespace here (unshare -m needs root): skipped"; exit 77; }
fi
dir="$work/$case_name"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
cd "$dir" || exit 1

fail() { echo "FAILED: $*"; exit 1; }

# run RECORDS [ARGS...]: the replay with OSMET_RECORD_FILE=RECORDS; its
# stdout and stderr in out, its status in status.
run() {
  local records=$1
  shift
  OSMET_RECORD_FILE="$records" "$replay" "$@" >out 2>&1
  status=$?
  cat out
}
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_line() { grep -qF -- "$1" out || fail "no line with: $1"; }
# make_track N: a CSV track of N fixes, one a second, walking north.
make_track() {
  awk -v n="$1" 'BEGIN {
    print "time_ms,latitude,longitude,altitude,speed,bearing,accuracy,vertical_accuracy,speed_accuracy,bearing_accuracy,elapsed_realtime_ns,elapsed_realtime_uncertainty_ns,quality_type,conformity_index,tech_mask"
    for (i = 0; i < n; i++)
      printf "%d,%.7f,2.2945,35.5,1.5,0.5,3.5,4.5,0.5,8.5,%d,1000000,1,0.9,19\n", 1766400000000 + 1000 * i, 48.8 + i * 1e-6, 1000000000 * (i + 1)
  }'
}
# whole_records FILE: FILE holds only whole records, every one of which
# flp-decode reads; prints how many.
whole_records() {
  local size
  size=$(stat -c %s -- "$1")
  [ $((size % 1780)) -eq 0 ] || fail "$1 ends in a torn record ($size bytes)"
  "$decode" --csv "$1" >/dev/null 2>decode.err || fail "flp-decode: $(cat decode.err)"
  echo $((size / 1780))
}
unchanged() { cmp -s -- "$1" "$2" || fail "$1 was changed"; }
expect_size() {
  local size
  size=$(stat -c %s -- "$1" 2>/dev/null || echo missing)
  [ "$size" = "$2" ] || fail "$1 holds $size bytes, expected $2"
}

case "$case_name" in
  sample)
    run "$dir/sample.records"
    expect_status 0
    expect_line "built-in sample track: 7 batches, 125 fixes, 7 records, 12460 bytes appended to $dir/sample.records"
    expect_size sample.records 12460 ;;
  csv)
    run "$dir/csv.records" "$data/short_track.csv"
    expect_status 0
    expect_line "short_track.csv: 1 batches, 3 fixes, 1 records, 1780 bytes"
    expect_size csv.records 1780 ;;
  csv_values)  # every value of the track reaches the record in its own field, as flp-decode reads it
    [ -n "$decode" ] || { echo "SKIPPED: no flp-decode given"; exit 77; }
    run "$dir/v.records" "$data/short_track.csv"
    expect_status 0
    "$decode" --csv "$dir/v.records" >v.csv || fail "flp-decode could not read the records"
    python3 - "$data/short_track.csv" v.csv <<'PY' || fail "a value of the track is not in its field"
import csv, sys
track = [r for r in csv.reader(l for l in open(sys.argv[1]) if not l.startswith("#"))]
head, rows = track[0], track[1:]
decoded = list(csv.DictReader(open(sys.argv[2])))
assert len(decoded) == len(rows), (len(decoded), len(rows))
floats = ["latitude", "longitude", "altitude", "speed", "bearing", "accuracy", "vertical_accuracy",
          "speed_accuracy", "bearing_accuracy", "conformity_index"]
ints = ["timestamp_ms", "elapsed_realtime_ns", "elapsed_realtime_uncertainty_ns", "quality_type"]
for row, got in zip(rows, decoded):
    want = dict(zip(head, row))
    want["timestamp_ms"] = want["time_ms"]
    for k in floats:
        if want.get(k, "") == "":
            continue
        assert abs(float(got[k]) - float(want[k])) <= 1e-6 * max(1, abs(float(want[k]))), (k, got[k], want[k])
    for k in ints:
        if want.get(k, "") == "":
            continue
        assert int(got[k]) == int(want[k]), (k, got[k], want[k])
    if want.get("tech_mask", ""):
        assert int(got["tech_mask"]) == int(want["tech_mask"], 0), ("tech_mask", got["tech_mask"], want["tech_mask"])
    for k in ["quality_type", "conformity_index", "tech_mask"]:  # a fix without extras has none in its record
        if want.get(k, "") == "":
            assert got[k] == "", (k, "a fix without extras has", got[k])
PY
    ;;
  spaces)  # paths with spaces, as make demo passes them
    mkdir -p "a track dir" "a records dir"
    cp "$data/short_track.csv" "a track dir/my track.csv"
    run "$dir/a records dir/my records.bin" "a track dir/my track.csv"
    expect_status 0
    expect_line "a track dir/my track.csv: 1 batches, 3 fixes, 1 records, 1780 bytes appended to $dir/a records dir/my records.bin"
    expect_size "a records dir/my records.bin" 1780 ;;
  bom)  # a spreadsheet's UTF-8 export starts with a byte order mark
    { printf '\xef\xbb\xbf'; cat "$data/short_track.csv"; } >bom.csv
    run "$dir/bom.records" bom.csv
    expect_status 0
    expect_line "bom.csv: 1 batches, 3 fixes, 1 records, 1780 bytes"
    # the mark right before the header row, no comment between
    { printf '\xef\xbb\xbf'; grep -v '^#' "$data/short_track.csv"; } >bom2.csv
    run "$dir/bom2.records" bom2.csv
    expect_status 0
    expect_line "bom2.csv: 1 batches, 3 fixes, 1 records, 1780 bytes" ;;
  bad_number)
    run "$dir/r.bin" "$data/bad_number.csv"
    expect_status 1
    expect_line "bad_number.csv:3: column 3 (longitude): not a number: 'abc' (nothing was sent)"
    [ ! -e r.bin ] || fail "a record file was made" ;;
  bad_columns)
    run "$dir/r.bin" "$data/bad_columns.csv"
    expect_status 1
    expect_line "bad_columns.csv:2: 4 columns, expected 12 or 15"
    [ ! -e r.bin ] || fail "a record file was made" ;;
  latin1)  # a stray Latin-1 byte
    { head -n 2 "$data/short_track.csv"; printf '# caf\xe9\n'; } >latin1.csv
    run "$dir/r.bin" latin1.csv
    expect_status 1
    expect_line "latin1.csv:3: not UTF-8: byte 0xe9 at byte 6 of the line (nothing was sent)" ;;
  bad_command_line)  # one line, exit 2, nothing sent: the track's name empty, --log twice, a bad word
    make_track 3 >t.csv
    for args in "''" "t.csv --log a.log --log b.log" "t.csv --nope" "t.csv --log ''"; do
      eval "set -- $args"
      OSMET_RECORD_FILE="$dir/r.bin" "$replay" "$@" >out 2>err
      status=$?
      cat err
      expect_status 2
      [ "$(wc -l <err)" = 1 ] || fail "$args: not one line"
      [ ! -s out ] && [ ! -e r.bin ] && [ ! -e a.log ] && [ ! -e b.log ] || fail "$args: something was written"
    done
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" '' 2>err
    grep -qxF "replay-track: the track's name is empty" err || fail "'': $(cat err)"
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" t.csv --log a.log --log b.log 2>err
    grep -qxF "replay-track: --log is given twice: one log file only" err || fail "--log twice: $(cat err)"
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" t.csv --log '' 2>err
    grep -qxF "replay-track: the name after --log is empty" err || fail "--log '': $(cat err)"
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" --nope 2>err
    grep -qxF "usage: replay-track [--edges | TRACK.csv] [--log FILE]" err || fail "usage: $(cat err)"
    # Standard error a pipe, or the device the log names: the words still go there
    words=$(OSMET_RECORD_FILE="$dir/r.bin" "$replay" --nope 2>&1 >/dev/null | cat)
    [ "$words" = "usage: replay-track [--edges | TRACK.csv] [--log FILE]" ] || fail "into a pipe: '$words'"
    printf 'time_ms,latitude\nx,1\n' >bad.csv
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" bad.csv --log /dev/null >out 2>/dev/null
    [ ! -s out ] || fail "--log /dev/null 2>/dev/null: the error went to standard output: $(cat out)" ;;
  control_characters)  # a control character in a cell is a bad cell, with its line, not trimmed as a space
    for byte in 00 01 08 0b 0c 1b 1f 7f; do
      make_track 3 | awk -v b="$byte" 'NR == 3 { sub(/,3.5,/, ",3.5\\x" b ",") } { print }' >t.awk
      python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.stdout.buffer.write(d.replace(b"\\x" + sys.argv[2].encode(), bytes([int(sys.argv[2], 16)])))' t.awk "$byte" >t.csv
      run "$dir/r.bin" t.csv
      expect_status 1
      expect_line "t.csv:3: column 7 (accuracy): a control character (0x$byte) in the cell (nothing was sent)"
      [ ! -s r.bin ] || fail "0x$byte: records were sent"
    done
    # A tab or a CR beside a number is a space, as before.
    make_track 3 | sed '3s/,3.5,/,\t3.5\r,/' >t.csv
    run "$dir/r.bin" t.csv
    expect_status 0 ;;
  missing_csv)
    run "$dir/r.bin" no-such.csv
    expect_status 1
    expect_line "no-such.csv: cannot read: No such file or directory (nothing was sent)" ;;
  records_empty)
    run ""
    expect_status 1
    expect_line "the record file name (OSMET_RECORD_FILE, RECORDS) is empty (nothing was sent)" ;;
  records_directory)
    run "$dir"
    expect_status 1
    expect_line "$dir: cannot append records: is a directory (nothing was sent)" ;;
  records_not_writable)  # a place the user may not write to
    if [ "$(id -u)" -ne 0 ]; then
      mkdir locked && chmod 555 locked
      target="$dir/locked/r.bin"
    else
      # root writes anywhere it has permissions to ignore, but not into sysfs
      target=/sys/kernel/keltra-replay-test.records
      if touch "$target" 2>/dev/null; then
        rm -f "$target"
        echo "SKIPPED: root may write $target here: nothing to test"
        exit 77
      fi
    fi
    run "$target"
    expect_status 1
    expect_line "$target: cannot append records: Permission denied (nothing was sent)" ;;
  records_device)  # records go to regular files only
    run /dev/full
    expect_status 1
    expect_line "/dev/full: cannot append records: not a regular file (nothing was sent)" ;;
  records_fifo)  # refused before anything is sent, with and without a reader; never hangs
    mkfifo records.fifo
    timeout 60 env OSMET_RECORD_FILE="$dir/records.fifo" "$replay" >out 2>&1
    status=$?
    cat out
    expect_status 1
    expect_line "$dir/records.fifo: cannot append records: not a regular file (nothing was sent)"
    timeout 60 cat records.fifo >got &
    reader=$!
    timeout 60 env OSMET_RECORD_FILE="$dir/records.fifo" "$replay" >out 2>&1
    status=$?
    expect_status 1
    expect_line "not a regular file (nothing was sent)"
    kill "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
    [ ! -s got ] || fail "the reader got $(stat -c %s got) bytes" ;;
  records_torn_tail)  # appending behind a torn record would hide every new one
    run "$dir/sample.records"
    head -c 5000 sample.records >torn.bin
    cp torn.bin torn.before
    run "$dir/torn.bin"
    expect_status 1
    expect_line "$dir/torn.bin: cannot append records: it ends in a torn record: the 1440 bytes from byte 3560 are not a whole record; to keep the 2 whole records before it: truncate -s 3560 '$dir/torn.bin' (nothing was sent)"
    unchanged torn.bin torn.before
    truncate -s 3560 torn.bin  # as the message says
    run "$dir/torn.bin"
    expect_status 0
    [ "$(whole_records torn.bin)" = 9 ] || fail "after mending: $(whole_records torn.bin) records" ;;
  records_not_records)  # an existing file of something else
    printf 'notes about the drive\n' >notes.txt
    cp notes.txt notes.before
    run "$dir/notes.txt"
    expect_status 1
    expect_line "$dir/notes.txt: cannot append records: it does not hold records (its first bytes are not a record header) (nothing was sent)"
    unchanged notes.txt notes.before ;;
  records_is_track)  # RECORDS= the track itself
    cp "$data/short_track.csv" t.csv
    cp t.csv t.before
    run "$dir/t.csv" t.csv
    expect_status 1
    expect_line "$dir/t.csv: cannot append records: it is the track being replayed (nothing was sent)"
    unchanged t.csv t.before
    ln -s t.csv link.csv  # under another name
    run "$dir/link.csv" t.csv
    expect_status 1
    expect_line "it is the track being replayed (nothing was sent)"
    unchanged t.csv t.before ;;
  concurrent_full_disk)  # two replays fill a 1 MiB disk together, six times over
    mkdir disk
    mount -t tmpfs -o size=1m tmpfs disk 2>/dev/null || { echo "cannot mount a tmpfs here: skipped"; exit 77; }
    make_track 6000 >track.csv  # 300 records each: two do not fit
    for trial in 1 2 3 4 5 6; do
      rm -f disk/r.bin
      OSMET_RECORD_FILE="$dir/disk/r.bin" "$replay" track.csv >a.out 2>a.err &
      OSMET_RECORD_FILE="$dir/disk/r.bin" "$replay" track.csv >b.out 2>b.err
      wait $!
      n=$(whole_records disk/r.bin)
      a=$(sed -n 's/.* fixes, \([0-9]*\) records, .*/\1/p' a.out)
      b=$(sed -n 's/.* fixes, \([0-9]*\) records, .*/\1/p' b.out)
      echo "trial $trial: $n whole records in the file, $a + $b delivered"
      [ "$((a + b))" -eq "$n" ] || fail "trial $trial: the summaries say $a + $b, the file holds $n"
      [ "$n" -lt 600 ] || fail "trial $trial: the disk did not fill"
      grep -q "No space left on device" a.err b.err || fail "trial $trial: no failure reported"
    done ;;
  two_replays_summary)  # each counts its own records and bytes
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" >a.out 2>/dev/null &
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" >b.out 2>/dev/null
    wait $! || fail "the first replay failed"
    for f in a.out b.out; do
      grep -qF "built-in sample track: 7 batches, 125 fixes, 7 records, 12460 bytes appended to $dir/r.bin" $f ||
        fail "$f: $(cat $f)"
    done
    [ "$(whole_records r.bin)" = 14 ] || fail "r.bin" ;;
  log_full)  # a log that cannot be written is an error
    run "$dir/r.bin" --log /dev/full
    expect_status 1
    expect_line "error: log lines lost: /dev/full: No space left on device" ;;
  log_partial_line)  # a log ending in a partial line someone left is refused, not glued onto
    make_track 3 >t.csv
    printf '12-22 10:39:59.000  1000  1000 I earlier: a line cut off' >cut.log
    cp cut.log kept.log
    run "$dir/r.bin" t.csv --log cut.log
    expect_status 1
    expect_line "error: cut.log: cannot append log lines: it ends in a partial line; not appending behind it (nothing was sent)"
    unchanged cut.log kept.log
    [ ! -e r.bin ] || [ ! -s r.bin ] || fail "records were sent" ;;
  log_cut_whole)  # a log line cut off by RLIMIT_FSIZE is cut back: the log ends in whole lines
    make_track 20 >t.csv
    # An earlier run's whole lines, a little short of the limit.
    for i in $(seq 200); do echo "12-22 10:39:59.000  1000  1000 I earlier: line $i of an earlier run"; done >cut.log
    (ulimit -f 16; OSMET_RECORD_FILE="$dir/r.bin" "$replay" t.csv --log cut.log 2>&1 | cat >out); cat out
    grep -qF "error: log lines lost: cut.log: File too large" out || fail "the loss not said"
    size=$(stat -c %s cut.log)
    [ "$size" -gt 12000 ] && [ "$size" -le 16384 ] || fail "cut.log holds $size bytes"
    [ "$(tail -c 1 cut.log | od -An -c | tr -d ' ')" = '\n' ] || fail "cut.log ends in a partial line"
    OSMET_RECORD_FILE="$dir/r2.bin" "$replay" t.csv --log cut.log >out 2>&1 || fail "the next run: $(cat out)"
    bad=$(grep -Evc '^[0-9]{2}-[0-9]{2} [0-9:.]{12} +[0-9]+ +[0-9]+ [VDIWEF] ' cut.log)
    [ "$bad" = 0 ] || fail "$bad lines glued or torn" ;;
  summary_full)
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" >/dev/full 2>err
    status=$?
    cat err
    expect_status 1
    grep -qF "error: cannot write the summary to standard output: No space left on device" err || fail "no reason" ;;
  long_track)  # streamed in constant memory: 100,000 rows in a 48 MB heap
    make_track 100000 >long.csv
    JAVA_TOOL_OPTIONS=-Xmx48m OSMET_RECORD_FILE="$dir/r.bin" "$replay" long.csv >out 2>/dev/null
    status=$?
    cat out
    expect_status 0
    expect_line "long.csv: 5000 batches, 100000 fixes, 5000 records, 8900000 bytes appended"
    [ "$(whole_records r.bin)" = 5000 ] || fail "r.bin" ;;
  unreadable_track)  # one line each, no stack trace
    run "$dir/r.bin" /dev/zero
    expect_status 1
    expect_line "/dev/zero:1: longer than 4096 bytes: not a track (nothing was sent)"
    head -c 100000 /dev/zero >zeros.csv
    run "$dir/r.bin" zeros.csv
    expect_status 1
    expect_line "zeros.csv:1: longer than 4096 bytes: not a track (nothing was sent)"
    run "$dir/r.bin" "$dir"
    expect_status 1
    expect_line "$dir: cannot read: Is a directory (nothing was sent)"
    ! grep -q "Exception" out || fail "a stack trace" ;;
  hex_quality)  # quality_type is decimal; tech_mask may be hex
    { head -n 2 "$data/short_track.csv"; echo "1766400000000,51.5007,-0.1246,21.0,1.4,90.0,4.0,6.0,0.5,15.0,5000000000,1000000,0x3,0.8,0x11"; } >hex.csv
    run "$dir/r.bin" hex.csv
    expect_status 1
    expect_line "hex.csv:3: column 13 (quality_type): not a decimal 32-bit integer: '0x3' (nothing was sent)" ;;
  file_size_limit)  # room for 4 records and 1072 bytes of a fifth
    # (the limit holds for every file the replay writes: its output goes
    # through a pipe)
    (ulimit -f 8; OSMET_RECORD_FILE="$dir/small.records" exec "$replay") 2>&1 | cat >out
    status=${PIPESTATUS[0]}
    tail -n 3 out
    expect_status 1
    expect_line "built-in sample track: 7 batches, 125 fixes, 4 records, 7120 bytes appended"
    expect_line "error: 3 of 7 records not delivered to $dir/small.records: last failure: $dir/small.records: cannot append: File too large"
    expect_size small.records 7120 ;;
  logcat)  # every line the demo logs is logcat's threadtime format
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" >out 2>log
    status=$?
    expect_status 0
    threadtime='^[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} +[0-9]+ +[0-9]+ [VDIWEF] KELTRA_DIAG_JNI: [A-Za-z_]+:[0-9]+\] '
    [ "$(grep -c . log)" -eq 126 ] || fail "expected 126 log lines, got $(grep -c . log)"
    bad=$(grep -Evc "$threadtime" log)
    [ "$bad" = 0 ] || { grep -Ev "$threadtime" log | head -3; fail "$bad lines are not threadtime"; }
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" --log "$dir/demo.log" >out 2>err
    [ ! -s err ] || fail "log lines on stderr with --log"
    [ "$(grep -Ec "$threadtime" demo.log)" -eq 126 ] || fail "--log file" ;;
  edges)  # the README's edge table, as the record file holds it
    run "$dir/edges.records" --edges
    expect_status 0
    expect_line "built-in edge sequence: 5 batches, 35 fixes, 5 records, 8900 bytes appended"
    [ "$(grep -c 'E KELTRA_DIAG_JNI: populateFlpBatch:[0-9]*\] Either batch is empty or diag buffer is unavailable, len: 0' out)" -eq 2 ] ||
      fail "two empty-batch lines"
    expect_line "] FLP batch of 25 fixes exceeds the record, 5 fixes not recorded"
    expect_line "] FLP batch, null Location at num: 2"
    expect_line "] FLP batch, exception at num: 3 in getAltitude()"
    "$decode" --csv edges.records >csv || fail "flp-decode"
    # record,index,...,quality_type (col 13) ... flags (last)
    per_record=$(tail -n +2 csv | cut -d, -f1 | uniq -c | tr -s ' ' | tr '\n' ';')
    [ "$per_record" = " 20 2; 5 3; 5 4;" ] || fail "fixes per record: $per_record"
    grep -q '^3,2,1970-01-01T00:00:00.000Z,0,,,,,,,,,,,,,,0,$' csv || fail "the null element's entry"
    grep -q '^4,3,1970-01-01T00:00:00.000Z,0,,,,,,,,,,,,,,0,$' csv || fail "the entry of the fix that threw"
    "$decode" edges.records >table || fail "flp-decode table"
    [ "$(grep -c 'empty batch (version and count not written)' table)" -eq 2 ] || fail "two empty records" ;;
  edges_log)  # the edge sequence's log beside its records: each edge named for what it is
    OSMET_RECORD_FILE="$dir/edges.records" "$replay" --edges --log "$dir/edges.log" >out 2>&1
    status=$?
    expect_status 0
    "$decode" --log edges.log edges.records >report 2>&1 || fail "flp-decode --log: $(cat report)"
    cat report
    for line in \
      "error_line: record 0 (log line 2): an empty record: Either batch is empty or diag buffer is unavailable, len: 0" \
      "error_line: record 1 (log line 3): an empty record: Either batch is empty or diag buffer is unavailable, len: 0" \
      "error_line: record 2 (log line 4): FLP batch of 25 fixes exceeds the record, 5 fixes not recorded" \
      "only_in_log: record 2 (log line 4): 5 fixes only in the log: the batch had 25, a record holds 20" \
      "error_line: record 3 fix 2 (log line 32): the log says null Location; the record's entry is empty" \
      "error_line: record 4 fix 3 (log line 38): the log says exception in getAltitude(); the record's entry is empty" \
      "total: 5 batches in 39 log lines, 5 records: 5 fixes only in the log, 0 records or fixes without log lines, 0 fixes whose values differ, 5 error lines"; do
      grep -qxF -- "$line" report || fail "no line: $line"
    done
    [ "$(wc -l <report)" = 7 ] || fail "$(wc -l <report) lines, expected 7"
    "$decode" --log edges.log --json edges.records >report.json || fail "--log --json"
    /usr/bin/python3 "$contracts" check log report.json || fail "a contract is broken"
    python3 -c '
import json, sys
doc = json.load(open(sys.argv[1]))
kinds = [f["kind"] for f in doc["findings"]]
assert kinds.count("error_line") == 5 and kinds.count("only_in_log") == 1, kinds
assert doc["only_in_log"] == 5 and doc["differs"] == 0' report.json || fail "the JSON report"
    # Without verbose lines every record has none; a changed value is found.
    : >empty.log
    "$decode" --log empty.log edges.records >report
    grep -qF "total: 0 batches in 0 log lines, 5 records: 0 fixes only in the log, 5 records or fixes without log lines" report ||
      fail "no log: $(tail -n 1 report)"
    sed 's/lat: 48.860506/lat: 48.860507/' edges.log >changed.log
    "$decode" --log changed.log edges.records >report
    grep -qF "differs: record 3 fix 0 (log line 30): lat 48.860506 in the record, 48.860507 in the log" report ||
      fail "the changed value: $(grep differs report)" ;;
  log_is_records)  # --log naming the record file, by any name: refused before anything is written
    run "$dir/r.bin" "$data/short_track.csv"
    cp r.bin r.before
    ln -s r.bin link.bin
    for log in r.bin "$dir/r.bin" link.bin; do
      run "$dir/r.bin" "$data/short_track.csv" --log "$log"
      expect_status 1
      expect_line "error: $log: cannot append log lines: it is the record file (nothing was sent)"
      unchanged r.bin r.before
    done
    run "$dir/new.bin" "$data/short_track.csv" --log new.bin  # both still to be made
    expect_status 1
    expect_line "error: new.bin: cannot append log lines: it is the record file (nothing was sent)"
    [ ! -e new.bin ] || fail "new.bin was made" ;;
  log_is_track)  # --log naming the track, by any name
    cp "$data/short_track.csv" t.csv
    cp t.csv t.before
    ln t.csv hard.csv
    for log in t.csv hard.csv; do
      run "$dir/r.bin" t.csv --log "$log"
      expect_status 1
      expect_line "error: $log: cannot append log lines: it is the track being replayed (nothing was sent)"
      unchanged t.csv t.before
    done
    [ ! -e r.bin ] || fail "a record file was made" ;;
  log_fifo)  # a FIFO: refused at once with no reader, written to with one
    mkfifo l.fifo
    timeout 60 env OSMET_RECORD_FILE="$dir/r.bin" "$replay" --log l.fifo >out 2>&1
    status=$?
    cat out
    expect_status 1
    expect_line "error: l.fifo: cannot append log lines: a FIFO with no reader (No such device or address) (nothing was sent)"
    [ ! -e r.bin ] || fail "a record file was made"
    timeout 60 cat l.fifo >got &
    reader=$!
    timeout 60 env OSMET_RECORD_FILE="$dir/r.bin" "$replay" --log l.fifo >out 2>&1
    status=$?
    wait "$reader"
    cat out
    expect_status 0
    [ "$(grep -c 'V KELTRA_DIAG_JNI: populateFlpBatch' got)" -eq 125 ] || fail "the reader got $(wc -l <got) lines"
    expect_size r.bin 12460 ;;
  log_no_dir)  # the system's reason, and no record file left behind
    run "$dir/r.bin" --log no/such/dir/l.log
    expect_status 1
    expect_line "error: no/such/dir/l.log: cannot append log lines: No such file or directory (nothing was sent)"
    [ ! -e r.bin ] || fail "a record file of $(stat -c %s r.bin) bytes was left"
    run "$dir/r.bin"  # an existing record file stays, untouched
    cp r.bin r.before
    run "$dir/r.bin" --log no/such/dir/l.log
    expect_status 1
    unchanged r.bin r.before ;;
  log_kinds)  # an existing log is text, appended to with its mode kept
    printf 'an old line\n' >old.log
    chmod 600 old.log
    run "$dir/r.bin" --log old.log
    expect_status 0
    [ "$(head -n 1 old.log)" = "an old line" ] || fail "the old line is gone"
    [ "$(grep -c 'KELTRA_DIAG_JNI' old.log)" -eq 126 ] || fail "$(grep -c KELTRA_DIAG_JNI old.log) lines appended"
    [ "$(stat -c %a old.log)" = 600 ] || fail "mode $(stat -c %a old.log)"
    cp r.bin bin.log
    cp bin.log bin.before
    run "$dir/r.bin" --log bin.log
    expect_status 1
    expect_line "error: bin.log: cannot append log lines: the file exists and is not a text file (nothing was sent)"
    unchanged bin.log bin.before
    ln -s nowhere.log dangling.log
    run "$dir/r.bin" --log dangling.log
    expect_status 1
    expect_line "error: dangling.log: cannot append log lines: a symlink to a file that does not exist (nothing was sent)"
    [ ! -e nowhere.log ] || fail "the link's target was made" ;;
  records_is_stream)  # the record file is not where the summary or the log lines go
    run "$dir/r.bin"
    cp r.bin r.before
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" >>r.bin 2>err
    status=$?
    cat err
    expect_status 1
    grep -qF "error: $dir/r.bin: cannot append records: it is standard output (nothing was sent)" err ||
      fail "no refusal"
    unchanged r.bin r.before
    # standard error the record file, or the track: said on standard output
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" >out 2>>r.bin
    status=$?
    expect_status 1
    expect_line "error: $dir/r.bin: cannot append records: it is standard error (nothing was sent)"
    unchanged r.bin r.before
    cp "$data/short_track.csv" t.csv
    cp t.csv t.before
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" t.csv >out 2>>t.csv
    status=$?
    expect_status 1
    expect_line "error: standard error: it is the track being replayed (nothing was sent)"
    unchanged t.csv t.before
    # the JVM's option variables set: its "Picked up ..." line goes nowhere named
    for var in JAVA_TOOL_OPTIONS JDK_JAVA_OPTIONS _JAVA_OPTIONS; do
      env "$var=-Dkeltra.unused=1" OSMET_RECORD_FILE="$dir/r.bin" "$replay" t.csv >out 2>>r.bin
      status=$?
      expect_status 1
      unchanged r.bin r.before
      env "$var=-Dkeltra.unused=1" OSMET_RECORD_FILE="$dir/r.bin" "$replay" t.csv >out 2>>t.csv
      status=$?
      expect_status 1
      unchanged t.csv t.before
    done
    # and the options still reach the JVM
    JAVA_TOOL_OPTIONS=-Xmx1k "$replay" --edges >out 2>err && fail "-Xmx1k was not given to the JVM"
    grep -q "heap" out err || fail "-Xmx1k: $(cat out err)" ;;
  log_kill)  # killed at any moment (kill -9), every record delivered has its log lines
    make_track 100000 >long.csv
    OSMET_RECORD_FILE="$dir/r.bin" "$replay" long.csv --log "$dir/l.log" >out 2>&1 &
    pid=$!
    for _ in $(seq 600); do
      [ "$(stat -c %s r.bin 2>/dev/null || echo 0)" -ge $((1780 * 200)) ] && break
      sleep 0.1
    done
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    n=$(whole_records r.bin)
    echo "killed after $n records"
    [ "$n" -ge 200 ] && [ "$n" -lt 5000 ] || fail "$n records: not killed in the middle"
    [ "$(tail -c 1 l.log | od -An -c | tr -d ' ')" = '\n' ] || fail "the log ends in a torn line"
    "$decode" --log l.log --json r.bin >report.json || fail "flp-decode --log"
    /usr/bin/python3 "$contracts" check log report.json || fail "a contract is broken"
    python3 -c '
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["no_log"] == 0, "%d records or fixes without log lines" % doc["no_log"]
assert doc["differs"] == 0, doc["differs"]' report.json || fail "records without their log lines" ;;
  make_demo_names)  # make demo passes every name as it is, never inside a command
    source=$(cd "$data/../../.." && pwd)
    name='a `touch pwned` "b" '\''c'\'' ; touch pwned2 & d|e *'
    mkdir -p "$name dir"
    cp "$data/short_track.csv" "$name dir/$name.csv"
    env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C "$source" demo-replay ARTCHECK=1 REPLAY_TRACK="$replay" CSV="$dir/$name dir/$name.csv" \
      RECORDS="$dir/$name dir/$name.records" LOG="$dir/$name dir/$name.log" >out 2>&1
    status=$?
    cat out
    expect_status 0
    expect_line "$name.csv: 1 batches, 3 fixes, 1 records, 1780 bytes appended to $dir/$name dir/$name.records"
    expect_size "$name dir/$name.records" 1780
    [ "$(grep -c 'KELTRA_DIAG_JNI' "$name dir/$name.log")" -eq 4 ] || fail "the log"
    for f in pwned pwned2; do
      [ ! -e "$f" ] && [ ! -e "$source/$f" ] || fail "a name was run as a command"
    done
    env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C "$source" demo-replay REPLAY_TRACK="$replay" RECORDS= >out 2>&1
    status=$?
    expect_status 2
    expect_line "make demo: RECORDS is empty: name the record file" ;;
  track_read_once)  # a FIFO can be read only once: its replay is the regular file's, record for record
    make_track 1000 >t.csv
    run "$dir/a.records" t.csv
    expect_status 0
    expect_line "t.csv: 50 batches, 1000 fixes, 50 records, 89000 bytes appended"
    mkfifo t.fifo
    timeout 60 sh -c 'cat t.csv >t.fifo' &
    writer=$!
    run "$dir/b.records" t.fifo
    wait $writer || fail "the writer of the FIFO did not finish"
    expect_status 0
    expect_line "t.fifo: 50 batches, 1000 fixes, 50 records, 89000 bytes appended"
    "$decode" --csv a.records >a.csv && "$decode" --csv b.records >b.csv || fail "flp-decode"
    cmp -s a.csv b.csv || fail "the FIFO's records differ from the file's" ;;
  track_spill_leaves_nothing)  # the fixes' temporary file is unlinked at once, whatever the end
    mkdir tmp
    make_track 100000 >long.csv
    TMPDIR="$dir/tmp" OSMET_RECORD_FILE="$dir/r.bin" "$replay" long.csv --log /dev/null >out 2>&1 &
    pid=$!
    for _ in $(seq 600); do
      [ "$(stat -c %s r.bin 2>/dev/null || echo 0)" -ge $((1780 * 100)) ] && break
      sleep 0.1
    done
    [ -z "$(ls -A tmp)" ] || fail "a temporary file is in sight while the replay runs: $(ls -A tmp)"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    [ -z "$(ls -A tmp)" ] || fail "a temporary file was left: $(ls -A tmp)"
    TMPDIR="$dir/tmp" OSMET_RECORD_FILE="$dir/r2.bin" "$replay" "$data/short_track.csv" >out 2>&1
    status=$?
    expect_status 0
    [ -z "$(ls -A tmp)" ] || fail "a temporary file was left: $(ls -A tmp)" ;;
  track_spill_no_dir)  # no place for the fixes' temporary file: one line, nothing sent or made
    TMPDIR="$dir/missing" run "$dir/r.bin" "$data/short_track.csv"
    expect_status 1
    expect_line "error: cannot keep the track's fixes in a temporary file in $dir/missing: No such file or directory (nothing was sent)"
    [ "$(wc -l <out)" = 1 ] || fail "more than one line"
    [ ! -e r.bin ] || fail "the record file was made" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "$case_name: passed"
