#!/usr/bin/env bash
# One hazard at one door of one tool, as a user meets it, checked on the
# bytes before and after. A door is a short function below and a row of
# cases/sweep.table; every hazard of its kind then runs at it.
# Usage: door_sweep.sh DOOR_HAZARD FLP_DECODE REPLAY_TRACK SAMPLE_RECORDS WORK_DIR [FLP_DOORS]
#        door_sweep.sh --list   (every DOOR_HAZARD, one a line, as CMake reads them)
set -uo pipefail
# The doors and hazards, and the kind of each: cases/sweep.table.
table="$(cd "$(dirname "$0")" && pwd)/cases/sweep.table"
kind_of_door() { awk -v n="$1" '$1 == "door" && $2 == n { print $3 }' "$table"; }
doors_of() { awk -v k="$1" '$1 == "door" && $3 == k { print $2 }' "$table"; }
hazards_of() { awk -v k="$1" '$1 == "hazard" && $3 == k { print $2 }' "$table"; }
hazards_at() { case $(kind_of_door "$1") in input) hazards_of input ;; ?*) hazards_of output ;; esac; }
if [ "${1:-}" = --list ]; then
  for d in $(doors_of replaced) $(doors_of appended) $(doors_of input); do
    for h in $(hazards_at "$d"); do echo "${d}_$h"; done
  done
  exit 0
fi
door="" hazard=""
for d in $(doors_of replaced) $(doors_of appended) $(doors_of input); do
  for h in $(hazards_at "$d"); do [ "$1" = "${d}_$h" ] && door=$d hazard=$h; done
done
[ -n "$door" ] || { echo "FAILED: no door and hazard named $1 in $table"; exit 1; }
decode=$2 replay=$3 sample=$4 work=$5
dir="$work/$door-$hazard"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
cp "$sample" records.bin
here=$(cd "$(dirname "$0")" && pwd)
testdata="$here/../../tools/flp-decode/testdata"
fail() { echo "FAILED: $door, $hazard: $*"; exit 1; }
skip() { echo "SKIPPED: $door, $hazard: $*"; exit 77; }
mounted=""
cleanup() { [ -n "$mounted" ] && umount "$mounted" 2>/dev/null; }
trap cleanup EXIT

# A track for the replay's doors: 60 fixes, three batches of them.
printf 'time_ms,latitude,longitude,altitude,speed,bearing,accuracy,vertical_accuracy,speed_accuracy,bearing_accuracy,elapsed_realtime_ns,elapsed_realtime_uncertainty_ns\n' >track.csv
for i in $(seq 0 59); do
  printf '%d,48.1%03d,11.5,500,1.5,90,4,6,0.5,8,%d,1000000\n' $((1766400000000 + i * 1000)) "$i" $((i * 1000000000)) >>track.csv
done

# --- the doors: open DOOR TARGET [INPUT] runs the tool writing TARGET; seed FILE makes a file of
# the door's own kind there, as an earlier run leaves it; kind says how it is written ---
# flp-parquet and the door policy's command, beside flp-decode in the build
parquet=$here/../../tools/parquet/flp-parquet
doors=${6:-$(dirname "$decode")/../../common/doors/flp-doors}
if [ "$door" = parquet ] && [ ! -d "$here/../../tools/parquet/node_modules/@duckdb/node-api" ]; then
  skip "@duckdb/node-api is not installed (make deps)"
fi
kind_of() { kind_of_door "$door"; }
open_door() {  # TARGET [INPUT]
  local input=${2:-}
  case $door in
    gpx|kml|geojson|svg|html) "$decode" --"$door" "$1" "${input:-records.bin}" ;;
    replay_log) OSMET_RECORD_FILE="$dir/out.records" "$replay" "${input:-track.csv}" --log "$1" ;;
    record_file) OSMET_RECORD_FILE="$1" "$replay" "${input:-track.csv}" ;;
  esac
}
seed() {
  case $door in
    gpx|kml|geojson|svg|html) "$decode" --"$door" "$1" --records 0-0 records.bin >/dev/null 2>&1 ;;
    replay_log) echo "12-22 10:39:59.000  1000  1000 I earlier: a line of an earlier run" >"$1" ;;
    record_file) head -c $((2 * 1780)) records.bin >"$1" ;;
  esac
}
# The file is as the door should leave it after a run that worked: replaced
# by a new one, or the old bytes and more after them.
written() {  # FILE OLD_COPY
  case $(kind_of) in
    replaced) ! cmp -s "$1" "$2" ;;
    appended) [ "$(stat -c %s "$1")" -gt "$(stat -c %s "$2")" ] && cmp -s "$2" "$1" -n "$(stat -c %s "$2")" ;;
  esac
}
# What a failed run may leave: the old bytes (replaced), or the old bytes
# and only whole records or lines after them (appended): a log ends in a newline.
intact() {  # FILE OLD_COPY
  case $door in
    gpx|kml|geojson|svg|html) cmp -s "$1" "$2" ;;
    record_file) cmp -s "$2" "$1" -n "$(stat -c %s "$2")" && [ $(( $(stat -c %s "$1") % 1780 )) = 0 ] &&
                 "$decode" --csv "$1" >/dev/null 2>&1 ;;
    replay_log) cmp -s "$2" "$1" -n "$(stat -c %s "$2")" && { [ ! -s "$1" ] || [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ]; } ;;
  esac
}
# raw_controls FILE...: none holds a control character a terminal acts on
# (C0 but tab and newline, DEL, C1 in UTF-8 or alone).
raw_controls() {
  python3 -c '
import re, sys
bad = re.compile(rb"[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|(?<![\xc2-\xf4])[\x80-\x9f](?![\x80-\xbf])")
sys.exit(any(bad.search(open(f, "rb").read()) for f in sys.argv[1:]))' "$@"
}
no_temporaries() { [ "$(ls -A "${1:-.}" | grep -c '^\.flp-\|^\..*-[A-Za-z0-9]\{6\}$')" = 0 ] || fail "a temporary was left: $(ls -A "${1:-.}")"; }

output_hazard() {
  case $hazard in
    live_link)
      seed old; cp old kept; ln -s old link
      open_door link >out 2>err || fail "exit $?: $(cat err)"
      [ -L link ] || fail "the symlink was replaced by a file"
      written old kept || fail "the file the link names was not written" ;;
    dangling_link)
      ln -s missing link
      open_door link >out 2>err && fail "exit 0 onto a dangling link"
      [ -L link ] && [ ! -e missing ] || fail "the dangling link was written through"
      [ "$(wc -l <err)" -ge 1 ] || fail "nothing said" ;;
    new_file)
      umask 022
      open_door fresh >out 2>err || fail "exit $?: $(cat err)"
      [ "$(stat -c %a fresh)" = 644 ] || fail "a new file is $(stat -c %a fresh), not 666 less the umask"
      no_temporaries ;;
    mode_600)
      seed old; chmod 600 old; cp -p old kept
      open_door old >out 2>err || fail "exit $?: $(cat err)"
      [ "$(stat -c %a old)" = 600 ] || fail "a 600 file became $(stat -c %a old)"
      written old kept || fail "the file was not written" ;;
    full_disk|size_limit)
      local target=old
      if [ "$hazard" = full_disk ]; then
        mkdir small && mount -t tmpfs -o size=256k tmpfs small 2>/dev/null || skip "cannot mount a small tmpfs here"
        mounted="$dir/small"; target=small/old
      fi
      seed "$target"; cp "$target" kept
      # The disk filled to its last block after the earlier run.
      [ "$hazard" = full_disk ] && { cat /dev/zero >small/filler 2>/dev/null; true; }
      if [ "$hazard" = size_limit ]; then
        # Its messages through a pipe, which no file-size limit bounds.
        (ulimit -f 8; open_door "$target" 2>&1 >/dev/null) | cat >err; status=${PIPESTATUS[0]}
      else
        open_door "$target" >out 2>err; status=$?
      fi
      [ $status -ne 0 ] || fail "exit 0 though the write could not be whole"
      intact "$target" kept || fail "the file was harmed: $(stat -c %s "$target") bytes"
      grep -qiE 'space|too large|cannot' err || fail "no reason given: $(cat err)"
      no_temporaries "$(dirname "$target")" ;;
    same_as_input)
      local input=records.bin; [ "$(kind_of)" = appended ] && input=track.csv
      cp "$input" kept
      open_door "$input" "$input" >out 2>err && fail "exit 0 writing over its own input"
      cmp -s "$input" kept || fail "the input was changed"
      grep -qiE 'input|being replayed' err || fail "not said: $(cat err)" ;;
    input_by_stream_name|output_by_stream_name)
      # The input or the output named as a stream (/dev/stdin, /dev/fd/3):
      # still one file with the other by any name.
      local input=records.bin; [ "$(kind_of)" = appended ] && input=track.csv
      cp "$input" kept
      for name in /dev/stdin /dev/fd/0 /proc/self/fd/0 /dev/fd/3 /proc/self/fd/3; do
        if [ "$hazard" = input_by_stream_name ]; then
          open_door "$input" "$name" <"$input" 3<"$input" >out 2>err && fail "$name: exit 0 writing over its own input"
        else
          [ "$name" = /dev/stdin ] && name=/dev/stdout
          open_door "${name/0/1}" "$input" 3<"$input" 1<>"$input" 2>err && fail "$name: exit 0 writing over its own input"
        fi
        cmp -s "$input" kept || fail "$name: the input was changed"
        grep -qiE 'input|being replayed|standard output' err || fail "$name: not said: $(cat err)"
      done ;;
    dev_null)
      # /dev/null holds nothing: never one file with standard output or
      # error that are /dev/null too. A door that takes devices writes it.
      open_door /dev/null >/dev/null 2>err; status=$?
      grep -qi 'standard' err && fail "/dev/null refused as a standard stream: $(cat err)"
      case $door in
        replay_log) [ $status = 0 ] || fail "exit $status: $(cat err)" ;;
        *) [ $status = 0 ] || grep -qiE 'regular|record' err || fail "exit $status, not said: $(cat err)" ;;
      esac ;;
    control_name)
      # A name that would act on a terminal (clear it, set its title, swap
      # its screen; C1's CSI in UTF-8 and alone): said escaped, never raw.
      local name
      name=$(printf 'out\033[2J\033]0;pwned\007\033[?1049h\302\233\233.%s' "$door")
      open_door "$name" >out 2>err; status=$?
      raw_controls out err || fail "a raw control character reached the terminal: $(cat -v out err | head -3)"
      [ $status = 0 ] || [ -s err ] || fail "exit $status and nothing said"
      grep -qF 'out\x1b[2J\x1b]0;pwned\x07\x1b[?1049h\u009b\x9b' out err ||
        [ "$(kind_of)" = appended ] || fail "the name not said escaped: $(cat -v out err | head -3)" ;;
    synced)
      # A file replaced by rename is synced before the rename, and its
      # folder after: a power loss leaves the old file or the new one whole.
      [ "$(kind_of)" = replaced ] || skip "an appended door adds to its file in place"
      command -v strace >/dev/null || skip "no strace (make deps installs it)"
      seed old
      strace -f -qq -o trace -e trace=openat,open,fsync,fdatasync,rename,renameat,renameat2,close \
        bash -c "$(declare -f open_door); door=$door decode=$decode; open_door old" >out 2>err ||
        fail "exit $?: $(cat err)"
      python3 "$here/synced_rename.py" trace >synced || fail "$(tail -1 synced)" ;;
    signal)
      [ "$(kind_of)" = replaced ] || skip "an appended door writes record by record (kill -9 cases of the replay)"
      for _ in $(seq 1200); do cat records.bin; done >big.bin
      seed old; cp old kept
      for sig in INT TERM; do
        caught=""
        for _ in 1 2 3 4 5; do
          python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
            "$decode" --"$door" old big.bin 2>err &
          pid=$!
          for _ in $(seq 400); do ls -A | grep -q '^\.flp-decode-' && break; sleep 0.01; done
          kill -s STOP $pid
          if ls -A | grep -q '^\.flp-decode-'; then
            kill -s $sig $pid; kill -s CONT $pid; wait $pid; status=$?
            [ $status -gt 128 ] || fail "SIG$sig: exit $status"
            cmp -s old kept || fail "SIG$sig: the old file was not kept"
            no_temporaries; caught=yes; break
          fi
          kill -s CONT $pid; wait $pid; cp kept old
        done
        [ -n "$caught" ] || fail "SIG$sig: never caught mid-write"
      done ;;
    *) fail "no such hazard" ;;
  esac
}

# --- input doors: read_door INPUT becomes the tool reading INPUT (exec,
# so that a bound's signal reaches the tool itself) ---
read_door() {
  case $door in
    parquet) FLP_DECODE=$decode FLP_DOORS=$doors exec "$parquet" "pq-$RANDOM" "$1" ;;
    records) exec "$decode" --csv "$1" ;;
    log) exec "$decode" --log "$1" records.bin ;;
    track) OSMET_RECORD_FILE="$dir/out.records" exec "$replay" "$1" ;;
  esac
}
# The same with a usage error (an option no tool has) beside INPUT.
misread_door() {
  case $door in
    parquet) FLP_DECODE=$decode FLP_DOORS=$doors exec "$parquet" --no-such-option "pq-$RANDOM" "$1" ;;
    records) exec "$decode" --csv "$1" --no-such-option ;;
    log) exec "$decode" --log "$1" --no-such-option records.bin ;;
    track) OSMET_RECORD_FILE="$dir/out.records" exec "$replay" "$1" --no-such-option ;;
  esac
}
# reader HOW INPUT: the script that runs HOW_door INPUT (read or misread).
reader() {
  echo "$(declare -f read_door misread_door); door=$door decode='$decode' replay='$replay' dir='$dir' parquet='$parquet' doors='$doors'; $1_door '$2'"
}
# run_reader INPUT SECONDS: the tool on INPUT within SECONDS, its output in out and err.
run_reader() {
  timeout -k 5 "$2" bash -c "$(reader read "$1")" >out 2>err
}
good_input() {
  case $door in
    records|parquet) cp records.bin "$1" ;;
    log) cp "$(dirname "$sample")/../logcat/demo.log" "$1" 2>/dev/null || echo "12-22 10:40:00.000  1 1 I x: y" >"$1" ;;
    track) cp track.csv "$1" ;;
  esac
}
input_hazard() {
  case $hazard in
    directory)
      mkdir in.d
      run_reader in.d 60 && fail "exit 0 on a directory"
      grep -qi 'directory' err || fail "not said: $(cat err)"
      [ "$(wc -l <err)" -le 2 ] || fail "more than a line or two: $(cat err)" ;;
    fifo)
      good_input whole; mkfifo in.fifo
      # The writer opens the FIFO inside its own bound: a reader that
      # refuses the FIFO unopened leaves no writer waiting.
      timeout 30 sh -c 'cat whole >in.fifo' &
      writer=$!
      run_reader in.fifo 20
      status=$?
      kill $writer 2>/dev/null
      [ $status -ne 124 ] && [ $status -ne 137 ] || fail "hung on a FIFO"
      if [ $status -ne 0 ]; then grep -qiE 'fifo|regular|pipe' err || fail "exit $status, not said: $(cat err)"; fi ;;
    nul_file|torn_file)
      good_input whole
      if [ "$hazard" = nul_file ]; then
        { head -c 3560 whole; head -c 100000 /dev/zero; tail -c +3561 whole; } >in.bad
      else
        head -c $(( $(stat -c %s whole) - 700 )) whole >in.bad
      fi
      cp in.bad kept
      run_reader in.bad 60
      status=$?
      [ $status -ne 124 ] && [ $status -ne 137 ] || fail "hung"
      [ $status -lt 128 ] || fail "died of a signal ($status)"
      cmp -s in.bad kept || fail "the input was changed"
      if [ $status -ne 0 ]; then [ -s err ] || fail "exit $status and nothing said"; fi ;;
    control_name_input)
      # The same name on an input that is bad (torn) and beside a usage error:
      # said escaped in every message.
      local name
      name=$(printf 'in\033[2J\033]0;pwned\007\033[?1049h\302\233\233.file')
      good_input whole
      head -c $(( $(stat -c %s whole) - 700 )) whole >"$name"
      for how in read misread; do
        timeout -k 5 60 bash -c "$(reader "$how" "$name")" >out 2>err
        raw_controls out err || fail "$how: a raw control character reached the terminal: $(cat -v out err | head -3)"
      done ;;
    streams_into_input)
      # Standard error, then both streams, appended to the input itself, on
      # a run that works and on a usage error: the input is never written.
      good_input in.file
      cp in.file kept
      for how in read misread; do
        timeout -k 5 60 bash -c "$(reader "$how" in.file)" >out 2>>in.file
        cmp -s in.file kept || fail "$how, standard error into the input: it was written: $(tail -c +$(($(stat -c %s kept) + 1)) in.file | head -c 200)"
        timeout -k 5 60 bash -c "$(reader "$how" in.file)" >>in.file 2>&1
        cmp -s in.file kept || fail "$how, both streams into the input: it was written: $(tail -c +$(($(stat -c %s kept) + 1)) in.file | head -c 200)"
      done ;;
    *) fail "no such hazard" ;;
  esac
}

if [ "$(kind_of)" = input ]; then input_hazard; else output_hazard; fi
echo "$door, $hazard: passed"
