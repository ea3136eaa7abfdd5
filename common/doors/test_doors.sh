#!/usr/bin/env bash
# One flp-doors case: what it says, its exit status, and that it leaves
# every file as it was (it checks; it never opens a door for writing).
# Usage: test_doors.sh --list | test_doors.sh CASE FLP_DOORS WORK_DIR
set -uo pipefail
# --list names the cases, one a line, for CMake: the arms of the case below
# (two spaces in, "NAME)" or "NAME|NAME)"), read from this file.
if [ "${1:-}" = --list ]; then sed -n 's/^  \([a-z0-9_|]*\))\( .*\)\{0,1\}$/\1/p' "$0" | tr '|' '\n'; exit; fi
case_name=$1 doors=$2 work=$3
dir="$work/$case_name"
# flp-doors' answer is held to its schema (schemas/answer.schema.json).
contracts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/schemas" && pwd)/contracts.py
rm -rf "$dir" && mkdir -p "$dir" || exit 1
cd "$dir" || exit 1

fail() { echo "FAILED: $*"; exit 1; }
# check ARGS...: flp-doors check ARGS; its stdout in out, stderr in err,
# its status in status.
check() {
  "$doors" check "$@" >out 2>err
  status=$?
  cat out err
  answered check "$@"
}
# answered ARGS...: the answer of flp-doors ARGS in out, err and status
# is as its schema says.
answered() {
  /usr/bin/python3 "$contracts" output out err "$status" -- "$doors" "$@" || fail "a contract is broken"
}
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_out() { [ "$(cat out)" = "$1" ] || fail "said: $(cat out); expected: $1"; }
# records N: N records of 1780 bytes with the service header (length 1780,
# log code 0x1D4C), zeros after it.
records() { for _ in $(seq "$1"); do printf '\xf4\x06\x4c\x1d'; head -c 1776 /dev/zero; done; }
# keep FILE...: copies to compare after; same FILE...: each is as it was.
keep() { for f in "$@"; do cp -P -- "$f" "$f.before"; done; }
same() { for f in "$@"; do cmp -s -- "$f" "$f.before" || fail "$f was changed"; done; }
# A folder's listing, names and sizes, to compare before and after.
listing() { find . -path ./out -prune -o -path ./err -prune -o -printf '%p %s %m\n' | sort; }

case "$case_name" in
  safe)  # every door safe: nothing said, status 0, nothing made
    records 2 >r.bin
    echo "a,b" >t.csv
    keep r.bin t.csv
    before=$(listing)
    check --input "the track" t.csv --append-output "the record file" r.bin records \
      --append-output --log l.log text --output-folder "" pq --stdout "standard output" --stderr "standard error"
    expect_status 0
    [ ! -s out ] || fail "something said"
    same r.bin t.csv
    [ "$(listing)" = "$before" ] || fail "files were made or changed" ;;
  streams_by_name)  # a door naming a stream by path is the checked process's stream, not flp-doors' own
    echo "a,b" >t.csv
    keep t.csv
    sleep 60 <t.csv >other.txt 2<t.csv 3<t.csv 9<t.csv &
    pid=$!
    # Its streams are in place once the shell has made the last of them.
    for _ in $(seq 200); do
      [ "$(readlink /proc/$pid/fd/9 2>/dev/null)" = "$PWD/t.csv" ] && break
      sleep 0.05
    done
    for name in /dev/stdin /dev/fd/0 /proc/self/fd/0 /dev/stderr /dev/fd/2 /dev/fd/3 /dev/fd/9 /proc/self/fd/3 \
        /proc/thread-self/fd/3; do
      check --streams-of $pid --input "the track" "$name" --append-output --log t.csv text
      expect_status 2
      expect_out "--log t.csv: that is an input file; nothing written"
    done
    # Its standard output is another file: not the log.
    for name in /dev/stdout /dev/fd/1 /proc/self/fd/1; do
      check --streams-of $pid --input "the track" "$name" --append-output --log t.csv text
      expect_status 0
    done
    # A symlink loop names no stream: refused as the dangling link it is.
    ln -s loop.link loop.link
    check --streams-of $pid --input "the track" t.csv --append-output --log loop.link text
    expect_status 2
    expect_out "--log loop.link: a symlink to a file that does not exist; nothing written"
    ln -s /dev/stdin in.link
    check --streams-of $pid --input "the track" in.link --append-output --log t.csv text
    expect_status 2
    kill $pid
    same t.csv ;;
  char_devices)  # /dev/null holds nothing: never one file with a stream or another door that is /dev/null too
    check --append-output --log /dev/null text --any-file-type --stdout "standard output" --stderr "standard error" \
      >/dev/null 2>/dev/null
    expect_status 0
    "$doors" check --input "the track" /dev/null --append-output --log /dev/null text --any-file-type >out 2>err
    status=$?
    answered check --input "the track" /dev/null --append-output --log /dev/null text --any-file-type
    expect_status 0
    # A regular file is still refused as the stream it is.
    "$doors" check --append-output --log o.txt text --stdout "standard output" >o.txt 2>err
    status=$?
    expect_status 2 ;;
  same_file)  # an output that is an input or another output, under any name
    echo "a,b" >t.csv
    ln -s t.csv link.csv
    ln t.csv hard.csv
    records 1 >r.bin
    keep t.csv r.bin
    check --input "the track" t.csv --append-output --log link.csv text
    expect_status 2
    expect_out "--log link.csv: that is an input file; nothing written"
    check --input "the track" t.csv --append-output --log hard.csv text
    expect_status 2
    check --append-output "the record file" r.bin records --append-output --log ./r.bin text
    expect_status 2
    expect_out "the record file r.bin and --log ./r.bin are one file; nothing written"
    # files still to be made, by their resolved paths
    mkdir sub
    check --append-output "the record file" sub/../new.bin records --append-output --log new.bin text
    expect_status 2
    expect_out "the record file sub/../new.bin and --log new.bin are one file; nothing written"
    [ ! -e new.bin ] || fail "new.bin was made"
    same t.csv r.bin ;;
  streams)  # the caller's standard streams, through --streams-of
    records 1 >r.bin
    echo "a,b" >t.csv
    keep r.bin t.csv
    # a shell whose standard output is appended to the record file (not
    # exec'd: flp-doors looks at the shell's streams, not its own)
    bash -c 'exec >>r.bin; "$0" check --append-output "the record file" r.bin records --stdout "standard output" --streams-of $$ >&2; exit $?' "$doors" 2>out
    status=$?
    expect_status 2
    expect_out "the record file r.bin: that is standard output; nothing written"
    bash -c 'exec 2>>r.bin; "$0" check --append-output "the record file" r.bin records --stderr "standard error" --streams-of $$ 2>/dev/null; exit $?' "$doors" >out
    status=$?
    expect_status 2
    expect_out "the record file r.bin: that is standard error; nothing written"
    bash -c 'exec >t.csv.copy 2>&1; "$0" check --stdout "standard output" --stderr "standard error" --streams-of $$ >/dev/null; exit $?' "$doors"
    status=$?
    expect_status 0  # standard output and error may be one file
    cp t.csv t.csv.keep
    bash -c 'exec 2>>t.csv; "$0" check --input "the track" t.csv --stderr "standard error" --streams-of $$ 2>/dev/null; exit $?' "$doors" >out
    status=$?
    expect_status 2
    expect_out "standard error is an input file; nothing written"
    cp t.csv.keep t.csv
    same r.bin t.csv ;;
  kinds)  # an existing output is of its kind: records, text
    records 3 | head -c 5000 >torn.bin
    printf 'notes about the drive\n' >notes.txt
    records 2 >r.bin
    keep torn.bin notes.txt r.bin
    check --append-output "the record file" torn.bin records
    expect_status 2
    expect_out "the record file torn.bin: it ends in a torn record: the 1440 bytes from byte 3560 are not a whole record; to keep the 2 whole records before it: truncate -s 3560 'torn.bin'; not appending to it"
    check --append-output "the record file" notes.txt records
    expect_status 2
    expect_out "the record file notes.txt: it does not hold records (its first bytes are not a record header); not appending to it"
    check --append-output --log r.bin text
    expect_status 2
    expect_out "--log r.bin: the file exists and is not a text file; not appending to it"
    check --append-output --log r.bin text --force-option --force
    expect_out "--log r.bin: the file exists and is not a text file; not appending to it (--force replaces it)"
    check --append-output --log r.bin text --force
    expect_status 0
    check --append-output "the record file" r.bin records --append-output --log notes.txt text
    expect_status 0
    check --output "" r.bin any
    expect_status 0
    same torn.bin notes.txt r.bin ;;
  file_types)  # regular files only, unless allowed; never waits on a FIFO
    mkfifo l.fifo
    timeout 20 "$doors" check --append-output --log l.fifo text >out 2>err
    status=$?
    answered check --append-output --log l.fifo text
    expect_status 2
    expect_out "--log l.fifo: not a regular file; nothing written"
    timeout 20 "$doors" check --append-output --log l.fifo text --any-file-type >out 2>err
    status=$?
    answered check --append-output --log l.fifo text --any-file-type
    expect_status 0
    check --append-output "the record file" /dev/full records
    expect_status 2
    expect_out "the record file /dev/full: not a regular file; nothing written"
    check --append-output "the record file" . records
    expect_status 2
    expect_out "the record file .: a directory; nothing written"
    ln -s nowhere dangling.bin
    check --append-output "the record file" dangling.bin records
    expect_status 2
    expect_out "the record file dangling.bin: a symlink to a file that does not exist; nothing written"
    [ ! -e nowhere ] || fail "the link's target was made"
    check --input "the track" .
    expect_status 2
    expect_out "cannot read .: Is a directory" ;;
  folder)  # an output folder: still to be made, or empty
    mkdir empty full
    records 1 >full/r.bin
    keep full/r.bin
    check --output-folder "" new --input "" full/r.bin
    expect_status 0
    check --output-folder "" empty
    expect_status 0
    check --output-folder "" full --input "" full/r.bin
    expect_status 2
    expect_out "full: exists and is not an empty folder; nothing written"
    check --output-folder "" full/r.bin
    expect_status 2
    expect_out "full/r.bin: not a folder; nothing written"
    same full/r.bin
    [ ! -e new ] || fail "new was made" ;;
  fields)  # --fields: fault, door, other, reason, line, each ended by NUL
    echo "a,b" >t.csv
    "$doors" check --fields --input "the track" t.csv --append-output "the record file" r.bin records \
      --append-output --log t.csv text >out 2>err
    status=$?
    answered check --fields --input "the track" t.csv --append-output "the record file" r.bin records \
      --append-output --log t.csv text
    expect_status 2
    got=$(tr '\0' '|' <out)
    [ "$got" = "is-input|2|0|that is an input file|--log t.csv: that is an input file; nothing written|" ] ||
      fail "fields: $got" ;;
  control_names)  # a refusal's line shows a name's control characters escaped; its fields keep the bytes
    name=$(printf 'd\033[2J\302\233.txt')
    ln -s nowhere "$name"
    check --output x "$name" text
    expect_status 2
    expect_out 'x d\x1b[2J\u009b.txt: a symlink to a file that does not exist; nothing written'
    "$doors" check --fields --output x "$name" text >out 2>err
    [ "$(tr '\0' '\n' <out | tail -1)" = "x $name: a symlink to a file that does not exist; nothing written" ] ||
      fail "the fields' line is not the bytes: $(cat -v out)" ;;
  usage)  # a wrong command line is a usage error, status 64
    check
    expect_status 64
    check --input only-label
    expect_status 64
    grep -qF "flp-doors: --input takes 2 values" err || fail "no reason"
    check --output o x.bin nonsense
    expect_status 64
    grep -qF "flp-doors: unknown KIND: nonsense" err || fail "no reason"
    check --any-file-type
    expect_status 64
    check --streams-of me --stdout o
    expect_status 64
    "$doors" --help >help || fail "--help"
    grep -q "^usage: flp-doors check" help || fail "no usage in --help" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "$case_name: passed"
