#!/usr/bin/env bash
# One replay case: what the replay says and the record file it leaves.
# Usage: test_replay.sh CASE REPLAY_TRACK TESTDATA_DIR WORK_DIR [FLP_DECODE]
set -uo pipefail
case_name=$1 replay=$2 data=$3 work=$4 decode=${5:-}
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
    expect_line "bom.csv: 1 batches, 3 fixes, 1 records, 1780 bytes" ;;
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
        echo "root may write $target here: nothing to test"
        exit 0
      fi
    fi
    run "$target"
    expect_status 1
    expect_line "$target: cannot append records: Permission denied (nothing was sent)" ;;
  device_full)
    run /dev/full
    expect_status 1
    expect_line "built-in sample track: 7 batches, 125 fixes, 0 records"
    expect_line "error: 7 of 7 records not delivered to /dev/full: last failure: /dev/full: cannot append: No space left on device" ;;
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
  *) fail "unknown case $case_name" ;;
esac
echo "$case_name: passed"
