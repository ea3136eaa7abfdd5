#!/usr/bin/env bash
# The flp-decode command-line cases that need more than commands and their
# expected lines (processes and signals, another user, loops of runs
# compared, the README), on the records of the demo's sample track.
# The others are data: cases/*.toml, read by tests/cli/run_case.py.
# Usage: test_cli.sh CASE FLP_DECODE SAMPLE_RECORDS WORK_DIR
#        test_cli.sh --list   (the cases, one a line, as CMake reads them)
set -uo pipefail
if [ "${1:-}" = --list ]; then
  sed -n 's/^  \([a-z0-9_]*\))\( .*\)\{0,1\}$/\1/p' "$0"
  exit 0
fi
case_name=$1 decode=$2 sample=$3 work=$4
dir="$work/$case_name"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
cp "$sample" records.bin

testdata=$(cd "$(dirname "$0")/testdata" && pwd)
. "$testdata/cli_expect.sh"

case "$case_name" in
  jobs)  # -j 4 writes byte for byte what -j 1 writes, a torn record and all
    for _ in $(seq 400); do cat records.bin; done >big.bin  # 2,800 records: chunks of 512
    { head -c 3000000 big.bin; head -c 900 big.bin; tail -c +3000001 big.bin; } >torn.bin
    for input in big.bin torn.bin; do
      for view in --table --csv --json --jsonl; do
        for lenient in "" --lenient; do
          "$decode" $view $lenient -j 1 $input records.bin >one.out 2>one.err
          one=$?
          "$decode" $view $lenient -j 4 $input records.bin >four.out 2>four.err
          four=$?
          [ "$one" = "$four" ] || fail "$input $view $lenient: exit $one with -j 1, $four with -j 4"
          cmp -s one.out four.out || fail "$input $view $lenient: -j 4 writes other bytes"
          cmp -s one.err four.err || fail "$input $view $lenient: -j 4 says other things"
        done
      done
    done
    run -j 0 records.bin
    expect_status 2
    expect_err "option -j requires a number of threads, 1 to 256" ;;
  export_signal)  # SIGINT or SIGTERM while an export is written: the old file kept, no temporary
    for _ in $(seq 1200); do cat records.bin; done >big.bin
    echo '{"type": "FeatureCollection", "features": []}' >kept.geojson
    for sig in INT TERM; do
      caught=""
      for attempt in 1 2 3 4 5; do
        cp kept.geojson old.geojson
        # As from a terminal: SIGINT at its default (a shell's background job ignores it).
        python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
          "$decode" --geojson old.geojson big.bin 2>err &
        pid=$!
        for _ in $(seq 400); do ls -A | grep -q '^\.flp-decode-' && break; sleep 0.01; done
        kill -s STOP $pid  # held mid-write: the signal then comes while the temporary is there
        if ls -A | grep -q '^\.flp-decode-'; then
          kill -s $sig $pid
          kill -s CONT $pid
          wait $pid
          status=$?
          [ $status -gt 128 ] || fail "SIG$sig: exit $status, not the signal's"
          cmp -s old.geojson kept.geojson || fail "SIG$sig: the old GeoJSON was not kept"
          [ "$(ls -A | grep -c '^\.flp-decode-')" = 0 ] || fail "SIG$sig left a temporary"
          caught=yes
          break
        fi
        kill -s CONT $pid
        wait $pid
      done
      [ -n "$caught" ] || fail "SIG$sig: never caught the export mid-write"
    done ;;
  replace_owner)  # a replaced export keeps its owner; one the user may not write is left alone
    command -v setpriv >/dev/null && [ "$(id -u)" = 0 ] || { echo "SKIPPED: needs root and setpriv"; exit 77; }
    chmod 777 .
    "$decode" --gpx o.gpx --records 0-0 records.bin 2>/dev/null
    chown 65534:65534 o.gpx
    run --gpx o.gpx records.bin
    expect_status 0
    [ "$(stat -c %u:%g o.gpx)" = 65534:65534 ] || fail "the owner became $(stat -c %u:%g o.gpx)"
    "$decode" --gpx ro.gpx --records 0-0 records.bin 2>/dev/null
    chmod 444 ro.gpx; chown 65534:65534 records.bin; cp ro.gpx kept.gpx
    setpriv --reuid=65534 --regid=65534 --clear-groups "$decode" --gpx ro.gpx records.bin >out 2>err
    status=$?
    expect_status 2
    expect_err "cannot write ro.gpx: Permission denied"
    cmp -s ro.gpx kept.gpx || fail "a file the user may not write was replaced" ;;
  readme_usage)  # the tool's README shows the usage --help prints, word for word
    run --help
    expect_status 0
    readme="$(dirname "$0")/README.md"
    awk '/^This is the text of `flp-decode --help`:/ { on = 1; next }
         on && /^```$/ { if (++fence == 2) exit; next }
         on && fence == 1' "$readme" >readme.usage
    cmp -s out readme.usage || fail "tools/flp-decode/README.md's usage is not --help's: $(diff out readme.usage | head -5)" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "$case_name: passed"
