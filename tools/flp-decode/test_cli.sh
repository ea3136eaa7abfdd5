#!/usr/bin/env bash
# One flp-decode command-line case on the records of the demo's sample track.
# Usage: test_cli.sh CASE FLP_DECODE SAMPLE_RECORDS WORK_DIR
set -uo pipefail
case_name=$1 decode=$2 sample=$3 work=$4
dir="$work/$case_name"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
cp "$sample" records.bin

fail() { echo "FAILED: $*"; exit 1; }
# run ARGS...: flp-decode's stdout in out, stderr in err, status in status.
run() {
  "$decode" "$@" >out 2>err
  status=$?
  head -c 2000 out; cat err
}
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
expect_err() { grep -qF -- "$1" err || fail "stderr has no: $1"; }
expect_out() { grep -qF -- "$1" out || fail "stdout has no: $1"; }
expect_lines() {
  local n
  n=$(wc -l <"$1")
  [ "$n" -eq "$2" ] || fail "$1 has $n lines, expected $2"
}
unchanged() { cmp -s records.bin "$sample" || fail "records.bin was changed"; }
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
  table)
    run records.bin
    expect_status 0
    expect_out "record 6 at byte 10680: version 1, 5 fixes"
    awk 'length($0) > 120 { print "too wide (" length($0) "): " $0; bad = 1 } END { exit bad }' out ||
      fail "the table is wider than 120 columns" ;;
  wide)  # every column, the elapsed realtime and its uncertainty too
    run --wide records.bin
    expect_status 0
    expect_out "HAS_LAT_LONG HAS_ALTITUDE HAS_SPEED"
    expect_out "service header: length 1780, log code 0x1d4c"
    expect_out "elapsed ns"
    expect_out "uncert ns"
    grep -qE '^  0  2025-12-22T10:40:00.000Z .* 86400000000000 +1500000 HAS_LAT_LONG' out ||
      fail "fix 0's elapsed realtime and uncertainty" ;;
  json)
    run --json records.bin
    expect_status 0
    expect_out '{"record": 6, "index": 4, "time": "2025-12-22T10:42:04.000Z"'
    [ "$(head -c 1 out)" = "[" ] && [ "$(tail -n 1 out)" = "]" ] || fail "not one JSON array" ;;
  jsonl)
    run --jsonl records.bin
    expect_status 0
    expect_lines out 125
    bad=$(grep -vc '^{"record": [0-9]*, "index": [0-9]*, .*}$' out)
    [ "$bad" = 0 ] || fail "$bad lines are not one object each" ;;
  golden)  # CSV and JSON of the sample track, byte for byte as they always were
    testdata=$(dirname "$0")/testdata
    "$decode" --csv records.bin >out.csv && cmp out.csv "$testdata/sample.csv" || fail "CSV differs"
    "$decode" --json records.bin >out.json && cmp out.json "$testdata/sample.json" || fail "JSON differs" ;;
  csv_stdin)
    "$decode" --csv <records.bin >out 2>err
    status=$?
    expect_status 0
    expect_lines out 126 ;;
  several_files)  # each fix names its file
    cp records.bin other.bin
    run --csv records.bin other.bin
    expect_status 0
    expect_lines out 251
    [ "$(head -n 1 out | cut -d, -f1-3)" = "file,record,index" ] || fail "no file column"
    [ "$(grep -c '^other.bin,' out)" -eq 125 ] || fail "fixes of other.bin"
    run --jsonl records.bin other.bin
    expect_out '{"file": "other.bin", "record": 6, "index": 4, ' ;;
  svg)
    run --svg sample.svg records.bin
    expect_status 0
    expect_out "wrote sample.svg: 125 fixes plotted, 0 without HAS_LAT_LONG left out" ;;
  svg_renders)  # a real SVG renderer draws both panels
    run --svg sample.svg records.bin
    expect_status 0
    rsvg-convert sample.svg -o sample.png || fail "rsvg-convert could not render it"
    [ "$(file -b sample.png | cut -d, -f2)" = " 900 x 836" ] || fail "$(file -b sample.png)"
    grep -q "Horizontal accuracy and speed against time" sample.svg || fail "no time panel"
    grep -q ">start<" sample.svg && grep -q ">end<" sample.svg || fail "no start and end" ;;
  gpx)  # GDAL and gpsbabel read the track back
    run --gpx track.gpx records.bin
    expect_status 0
    expect_out "wrote track.gpx: 125 fixes in time order, 0 without HAS_LAT_LONG left out"
    ogrinfo -ro -so track.gpx tracks >info || fail "ogrinfo cannot open it"
    grep -q "Geometry: Multi Line String" info && grep -q "Feature Count: 1$" info || fail "tracks: $(cat info)"
    ogrinfo -ro -so track.gpx track_points | grep -q "Feature Count: 125$" || fail "track points"
    # UTC times: GDAL reads them with their zone, +00
    [ "$(ogrinfo -ro -q track.gpx track_points -fid 0 | sed -n 's/^  time (DateTime) = //p')" = "2025/12/22 10:40:00+00" ] ||
      fail "the first time is not UTC: $(ogrinfo -ro -q track.gpx track_points -fid 0 | grep time)"
    [ "$(ogrinfo -ro -q track.gpx track_points -fid 124 | sed -n 's/^  time (DateTime) = //p')" = "2025/12/22 10:42:04+00" ] ||
      fail "the last time" 
    mapfile -t ends < <(first_last)
    near "$(ogrinfo -ro -q track.gpx track_points -fid 0 | sed -n 's/.*POINT (\(.*\))/\1/p')" "${ends[0]}" 1e-9
    near "$(ogrinfo -ro -q track.gpx track_points -fid 124 | sed -n 's/.*POINT (\(.*\))/\1/p')" "${ends[1]}" 1e-9
    gpsbabel -t -i gpx -f track.gpx -o unicsv -F - | tr -d '\r' >babel.csv || fail "gpsbabel cannot read it"
    expect_lines babel.csv 126
    near "$(sed -n 2p babel.csv | awk -F, '{ print $3 " " $2 }')" "${ends[0]}" 1e-6
    near "$(tail -n 1 babel.csv | awk -F, '{ print $3 " " $2 }')" "${ends[1]}" 1e-6
    [ "$(sed -n 2p babel.csv | cut -d, -f5,6)" = "2025/12/22,10:40:00" ] || fail "first time" ;;
  kml)
    run --kml track.kml records.bin
    expect_status 0
    ogrinfo -ro -so track.kml track | grep -q "Feature Count: 1$" || fail "the track"
    ogrinfo -ro -q track.kml track | grep -q "LINESTRING Z (" || fail "no line string"
    ogrinfo -ro -so track.kml fixes | grep -q "Feature Count: 125$" || fail "the fixes"
    mapfile -t ends < <(first_last)
    near "$(ogrinfo -ro -q track.kml fixes -fid 1 | sed -n 's/.*POINT Z (\(.*\) [^ ]*)/\1/p')" "${ends[0]}" 1e-9
    near "$(ogrinfo -ro -q track.kml fixes -fid 125 | sed -n 's/.*POINT Z (\(.*\) [^ ]*)/\1/p')" "${ends[1]}" 1e-9 ;;
  geojson)
    run --geojson track.geojson records.bin
    expect_status 0
    ogrinfo -ro -so track.geojson track | grep -q "Feature Count: 126$" || fail "the features"
    ogrinfo -ro -q track.geojson track -fid 0 | grep -q "LINESTRING Z (" || fail "no line string first"
    ogrinfo -ro -q track.geojson track -fid 1 | grep -q "  flags (StringList) = (11:HAS_LAT_LONG,HAS_ALTITUDE,HAS_SPEED,HAS_ACCURACY," ||
      fail "no flags on the points"
    mapfile -t ends < <(first_last)
    near "$(ogrinfo -ro -q track.geojson track -fid 1 | sed -n 's/.*POINT Z (\(.*\) [^ ]*)/\1/p')" "${ends[0]}" 1e-9
    near "$(ogrinfo -ro -q track.geojson track -fid 125 | sed -n 's/.*POINT Z (\(.*\) [^ ]*)/\1/p')" "${ends[1]}" 1e-9 ;;
  export_is_input)  # the output file is one of the inputs, --force or not, by any name
    run --svg records.bin records.bin
    expect_status 2
    expect_err "--svg records.bin: that is an input file; nothing written"
    unchanged
    run --force --svg ./records.bin records.bin
    expect_status 2
    expect_err "--svg ./records.bin: that is an input file; nothing written"
    unchanged
    ln records.bin hard.bin
    run --force --gpx hard.bin records.bin
    expect_status 2
    expect_err "--gpx hard.bin: that is an input file; nothing written"
    unchanged ;;
  export_over_records)  # meant as the input, taken as --svg's file
    "$decode" --svg records.bin <"$sample" >out 2>err
    status=$?
    expect_status 2
    expect_err "--svg records.bin: the file exists and is not an SVG file; not replacing it (--force replaces it)"
    unchanged
    "$decode" --force --svg records.bin <"$sample" >out 2>err
    status=$?
    expect_status 0
    grep -q "<svg" records.bin || fail "--force did not replace it" ;;
  export_over_svg)  # an SVG it wrote before is replaced
    run --svg sample.svg records.bin
    run --svg sample.svg records.bin
    expect_status 0 ;;
  export_not_regular)
    run --svg /dev/null records.bin
    expect_status 2
    expect_err "--svg /dev/null: not a regular file; nothing written" ;;
  stdout_is_input)  # named, or standard input
    "$decode" --csv records.bin >>records.bin 2>err
    status=$?
    expect_status 2
    expect_err "standard output is an input file; nothing written"
    unchanged
    "$decode" --csv <records.bin >>records.bin 2>err
    status=$?
    expect_status 2
    expect_err "standard output is an input file; nothing written"
    unchanged ;;
  outputs_one_file)  # two outputs that are one file, whatever their names
    run --svg t.svg --gpx ./t.svg records.bin
    expect_status 2
    expect_err "--svg t.svg and --gpx ./t.svg are one file; nothing written"
    [ ! -e t.svg ] || fail "t.svg was written"
    "$decode" --csv --svg out.csv records.bin >out.csv 2>err
    status=$?
    expect_status 2
    expect_err "--svg out.csv: that is standard output; nothing written"
    [ ! -s out.csv ] || fail "out.csv was written" ;;
  export_stdout)  # "-" is standard output, alone or beside other exports
    "$decode" --svg - --gpx t.gpx records.bin >x.svg 2>err
    status=$?
    expect_status 0
    expect_err "wrote -: 125 fixes plotted"
    expect_err "wrote t.gpx: 125 fixes in time order"
    rsvg-convert x.svg -o x.png || fail "rsvg-convert cannot render standard output's SVG"
    ogrinfo -ro -so t.gpx track_points | grep -q "Feature Count: 125$" || fail "t.gpx"
    run --csv --svg - records.bin
    expect_status 2
    expect_err "--svg -: standard output carries the --csv view; name a file for the export"
    run --svg - records.bin --kml -
    expect_status 2
    expect_err "--svg - and --kml -: one standard output; nothing written" ;;
  export_mentions_kind)  # a page with an inline SVG, notes that mention GPX: not replaced
    printf '<!DOCTYPE html>\n<html><body><svg width="10"></svg></body></html>\n' >page.html
    printf '# Notes\nThe <gpx> file from the drive.\n' >notes.md
    printf '{"name": "fleet", "type": "inventory"}\n' >fleet.json
    cp page.html page.before && cp notes.md notes.before && cp fleet.json fleet.before
    run --svg page.html records.bin
    expect_status 2
    expect_err "--svg page.html: the file exists and is not an SVG file; not replacing it (--force replaces it)"
    run --gpx notes.md records.bin
    expect_status 2
    expect_err "the file exists and is not a GPX file"
    run --geojson fleet.json records.bin
    expect_status 2
    expect_err "the file exists and is not a GeoJSON file"
    cmp -s page.html page.before && cmp -s notes.md notes.before && cmp -s fleet.json fleet.before ||
      fail "a file was changed"
    # Documents of the kind are replaced, however they begin.
    printf '\xef\xbb\xbf<?xml version="1.0"?>\n<!-- a map -->\n<!DOCTYPE svg [ <!ENTITY a "b"> ]>\n<svg:svg xmlns:svg="http://www.w3.org/2000/svg"/>\n' >old.svg
    printf '  {"bbox": [0, 0, 1, 1], "features": [{"type": "x"}], "type": "FeatureCollection"}' >old.geojson
    run --svg old.svg --geojson old.geojson records.bin
    expect_status 0
    grep -q "125 fixes plotted" old.svg || fail "old.svg not replaced" ;;
  export_long_name)  # a name as long as the file system takes
    name=$(printf 'a%.0s' $(seq 251)).svg
    run --svg "$name" records.bin
    expect_status 0
    [ -s "$name" ] || fail "not written"
    [ -z "$(ls -A | grep -v "^$name$" | grep -v -e '^out$' -e '^err$' -e '^records.bin$')" ] || fail "left: $(ls -A)" ;;
  json_utf8)  # JSON is valid UTF-8 whatever the file names hold
    cp records.bin "$(printf 'caf\xe9.bin')"
    for view in --json --jsonl; do
      "$decode" $view records.bin "$(printf 'caf\xe9.bin')" >out 2>err
      status=$?
      expect_status 0
      python3 -c '
import json, sys
text = open(sys.argv[1], "rb").read().decode("utf-8")  # strict: fails on invalid UTF-8
objs = json.loads(text) if sys.argv[2] == "--json" else [json.loads(l) for l in text.splitlines()]
names = sorted(set(o["file"] for o in objs))
assert names == ["caf\ufffd.bin", "records.bin"], names
assert len(objs) == 250, len(objs)' out $view || fail "$view is not valid UTF-8 JSON with U+FFFD"
    done
    run --geojson t.geojson records.bin "$(printf 'caf\xe9.bin')"
    expect_status 0
    python3 -c 'import json, sys; json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))' t.geojson ||
      fail "GeoJSON is not valid UTF-8" ;;
  csv_comma_name)  # a file name with a comma keeps its column
    cp records.bin "a,b.bin"
    run --csv "a,b.bin" records.bin
    expect_status 0
    python3 -c '
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
names = [r["file"] for r in rows]
assert names.count("a,b.bin") == 125 and names.count("records.bin") == 125, set(names)
assert all(r["record"].isdigit() and r["time"].endswith("Z") for r in rows)' out ||
      fail "the file column" ;;
  raw)  # --raw reads records whose header came from another service
    cp records.bin foreign.bin
    printf '\x4d\x1d' | dd of=foreign.bin bs=1 seek=2 conv=notrunc 2>/dev/null
    run --csv foreign.bin
    expect_status 1
    expect_err "record 0 at byte 2: header names log code 0x1d4d, not 0x1d4c"
    run --raw --csv foreign.bin
    expect_status 0
    expect_lines out 126 ;;
  strict_closes_outputs)  # strict mode stops at a bad record with its JSON closed and its exports written
    head -c 4000 records.bin >torn.bin
    run --json --svg torn.svg torn.bin
    expect_status 1
    python3 -c 'import json, sys; assert len(json.load(open(sys.argv[1]))) == 40' out || fail "not 40 objects of valid JSON"
    grep -q "40 fixes plotted" torn.svg || fail "the SVG of the good records" ;;
  file_size_limit)  # a file-size limit, as a user sets it: a write error, the old file kept
    run --svg sample.svg records.bin
    cp sample.svg sample.before
    (ulimit -f 8; exec "$decode" --svg sample.svg --gpx sample.gpx records.bin) >out 2>err
    status=$?
    cat err
    expect_status 2
    expect_err "cannot write sample.svg: File too large"
    cmp -s sample.svg sample.before || fail "the old SVG was not kept"
    [ -z "$(ls -A | grep flp-decode)" ] || fail "a temporary file was left: $(ls -A)"
    for _ in $(seq 200); do cat records.bin; done >big.bin  # some 9 MB of CSV
    (ulimit -f 2048; exec "$decode" --csv big.bin) >big.csv 2>err
    status=$?
    cat err
    expect_status 2
    expect_err "cannot write standard output: File too large" ;;
  stdout_full)
    "$decode" --csv records.bin >/dev/full 2>err
    status=$?
    cat err
    expect_status 2
    expect_err "cannot write standard output: No space left on device" ;;
  export_no_dir)
    run --svg no/such/dir/x.svg records.bin
    expect_status 2
    expect_err "cannot write no/such/dir/x.svg: No such file or directory" ;;
  option_needs_file)
    run records.bin --svg
    expect_status 2
    expect_err "option --svg requires FILE"
    run --svg --json records.bin
    expect_status 2
    expect_err "option --svg requires FILE" ;;
  two_formats)
    run --json --csv records.bin
    expect_status 2
    expect_err "--json and --csv: choose one output format" ;;
  terminal_usage)  # no input named, standard input a terminal
    script -qec "$decode" /dev/null </dev/null >out 2>&1
    status=$?
    cat out
    expect_status 2
    expect_out "usage: flp-decode" ;;
  strict_keeps_good)  # a torn record at the end
    head -c 4000 records.bin >torn.bin
    run --csv torn.bin
    expect_status 1
    expect_lines out 41
    expect_err "torn.bin: record 2 at byte 3560: truncated record: 440 of 1780 bytes" ;;
  lenient)  # a torn record between two whole ones: both whole ones are shown
    { head -c 1792 records.bin; tail -c 1780 records.bin; } >mixed.bin
    run --lenient --csv mixed.bin
    expect_status 0
    expect_err "record 1 at byte 1792: version 491521780, not 1 (skipped)"
    expect_err "mixed.bin: 12 bytes from byte 1780 skipped to the next record, at byte 1792"
    expect_lines out 26
    [ "$(tail -n 5 out | cut -d, -f1 | sort -u)" = 2 ] || fail "the last record" ;;
  lenient_torn_middle)  # a torn record in the middle of the sample: every whole record is shown
    { head -c 5340 records.bin; head -c 900 records.bin; tail -c +5341 records.bin; } >torn.bin
    run --lenient --csv torn.bin
    expect_status 0
    expect_err "torn.bin: 900 bytes from byte 5340 skipped to the next record, at byte 6240"
    "$decode" --csv records.bin | tail -n +2 | cut -d, -f3- >whole.csv
    tail -n +2 out | cut -d, -f3- >got.csv
    cmp -s whole.csv got.csv || fail "the fixes of the whole records differ" ;;
  unreadable)
    run no-such.bin
    expect_status 2
    expect_err "cannot read no-such.bin: No such file or directory"
    run .
    expect_status 2
    expect_err "cannot read .: Is a directory" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "$case_name: passed"
