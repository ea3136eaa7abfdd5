#!/usr/bin/env bash
# The replay's cases that need processes side by side, FIFOs, kills, mounts
# or make: what the replay says and the record file it leaves. The others
# are data: cases/*.toml, read by tests/cli/run_case.py.
# Usage: test_replay.sh CASE REPLAY_TRACK TESTDATA_DIR WORK_DIR [FLP_DECODE]
#        test_replay.sh --list   (the cases, one a line, as CMake reads them)
set -uo pipefail
if [ "${1:-}" = --list ]; then
  sed -n 's/^  \([a-z0-9_]*\))\( .*\)\{0,1\}$/\1/p' "$0"
  exit 0
fi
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
make_track() { awk -v n="$1" -f "$data/make_track.awk"; }
# whole_records FILE: FILE holds only whole records, every one of which
# flp-decode reads; prints how many.
whole_records() {
  local size
  size=$(stat -c %s -- "$1")
  [ $((size % 1780)) -eq 0 ] || fail "$1 ends in a torn record ($size bytes)"
  "$decode" --csv "$1" >/dev/null 2>decode.err || fail "flp-decode: $(cat decode.err)"
  echo $((size / 1780))
}
expect_size() {
  local size
  size=$(stat -c %s -- "$1" 2>/dev/null || echo missing)
  [ "$size" = "$2" ] || fail "$1 holds $size bytes, expected $2"
}

case "$case_name" in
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
  *) fail "unknown case $case_name" ;;
esac
echo "$case_name: passed"
