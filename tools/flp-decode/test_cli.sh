#!/usr/bin/env bash
# The flp-decode command-line cases that need more than a command and its
# expected lines (processes and signals, another user, loops of runs compared,
# readers' values to a tolerance), on the records of the demo's sample track.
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
expect_lines() {
  local n
  n=$(wc -l <"$1")
  [ "$n" -eq "$2" ] || fail "$1 has $n lines, expected $2"
}
# near "X Y" "X Y": the same coordinates, to |tolerance|.
near() {
  awk -v a="$1" -v b="$2" -v tol="$3" 'BEGIN {
    n = split(a, x, " "); m = split(b, y, " ")
    if (n != m) exit 1
    for (i = 1; i <= n; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > tol) exit 1 }
  }' || fail "coordinates $1, expected $2"
}
# The first and last fix of the sample track, "lon lat", from flp-decode's CSV.
first_last() {
  "$decode" --csv records.bin | tail -n +2 | sort -t, -k4,4n | sed -n '1p;$p' | awk -F, '{ print $6 " " $5 }'
}

case "$case_name" in
  gpx)  # GDAL reads the track back value by value; gpsbabel too
    run --gpx track.gpx records.bin
    expect_status 0
    expect_out "wrote track.gpx: 125 fixes in time order, 0 without HAS_LAT_LONG left out"
    ogrinfo -ro -so track.gpx tracks >info || fail "ogrinfo cannot open it"
    grep -q "Geometry: Multi Line String" info && grep -q "Feature Count: 1$" info || fail "tracks: $(cat info)"
    ogrinfo -ro -so track.gpx track_points >info
    for field in "ele: Real" "time: DateTime" "flp_speed: Real" "flp_bearing: Real" "flp_accuracy: Real"; do
      grep -q "^$field" info || fail "track_points has no $field"
    done
    "$decode" --csv records.bin >fixes.csv
    ogr2ogr -f CSV /vsistdout/ track.gpx track_points -lco GEOMETRY=AS_XY >points.csv
    python3 "$testdata/check_export.py" gpx fixes.csv points.csv || fail "GDAL's values"
    # UTC times: GDAL reads them with their zone, +00
    grep -q ",2025/12/22 10:40:00+00," points.csv || fail "the first time is not UTC"
    gpsbabel -t -i gpx -f track.gpx -o unicsv -F - | tr -d '\r' >babel.csv || fail "gpsbabel cannot read it"
    expect_lines babel.csv 126
    mapfile -t ends < <(first_last)
    near "$(sed -n 2p babel.csv | awk -F, '{ print $3 " " $2 }')" "${ends[0]}" 1e-6
    near "$(tail -n 1 babel.csv | awk -F, '{ print $3 " " $2 }')" "${ends[1]}" 1e-6
    [ "$(sed -n 2p babel.csv | cut -d, -f5,6)" = "2025/12/22,10:40:00" ] || fail "first time" ;;
  gpx10)  # GPX 1.0's own speed and course, which gpsbabel reads
    run --gpx-version 1.0 --gpx track.gpx records.bin
    expect_status 0
    grep -q '<gpx version="1.0"' track.gpx || fail "not GPX 1.0"
    gpsbabel -t -i gpx -f track.gpx -o unicsv -F - | tr -d '\r' >babel.csv || fail "gpsbabel cannot read it"
    [ "$(head -n 1 babel.csv)" = "No,Latitude,Longitude,Altitude,Speed,Course,Date,Time" ] ||
      fail "gpsbabel's columns: $(head -n 1 babel.csv)"
    "$decode" --csv records.bin | tail -n +2 | sort -t, -k4,4n -s | cut -d, -f8,9 >want.txt
    tail -n +2 babel.csv | cut -d, -f5,6 >got.txt
    python3 -c '
import sys
want = [l.split(",") for l in open("want.txt").read().split()]
got = [l.split(",") for l in open("got.txt").read().split()]
assert len(want) == len(got) == 125, (len(want), len(got))
for n, ((ws, wc), (gs, gc)) in enumerate(zip(want, got)):
    assert abs(float(ws) - float(gs)) < 0.006, (n, "speed", ws, gs)
    assert (wc == "") == (gc == ""), (n, "course", wc, gc)
    assert wc == "" or abs(float(wc) - float(gc)) < 0.06, (n, "course", wc, gc)' || fail "gpsbabel's speed and course"
    "$decode" --csv records.bin >fixes.csv
    ogr2ogr -f CSV /vsistdout/ track.gpx track_points -lco GEOMETRY=AS_XY >points.csv
    python3 "$testdata/check_export.py" gpx10 fixes.csv points.csv || fail "GDAL's values"
    ogrinfo -ro -so track.gpx track_points | grep -q "^speed: Real" || fail "speed is not Real" ;;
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
