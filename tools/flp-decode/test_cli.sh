#!/usr/bin/env bash
# One flp-decode command-line case on the records of the demo's sample track.
# Usage: test_cli.sh CASE FLP_DECODE SAMPLE_RECORDS WORK_DIR
set -uo pipefail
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
    # A fix's whole row: every column's width and decimals (the test
    # tracks' goldens have no conformity index).
    expect_out "  1  2025-12-22T10:40:01.000Z  48.8584828    2.2978901    35.3  12.6 357.1   4.0   4.5  0.4   8.0  1  0.90   0x13 fff"
    awk 'length($0) > 120 { print "too wide (" length($0) "): " $0; bad = 1 } END { exit bad }' out ||
      fail "the table is wider than 120 columns" ;;
  wide)  # every column, the elapsed realtime and its uncertainty too
    run --wide records.bin
    expect_status 0
    expect_out "HAS_LAT_LONG HAS_ALTITUDE HAS_SPEED"
    expect_out "service header: length 1780, log code 0x1d4c"
    expect_out "elapsed ns"
    expect_out "uncert ns"
    expect_out "  1  2025-12-22T10:40:01.000Z   48.8584828     2.2978901     35.30   12.57   357.12    4.00    4.50   0.40   8.00     1  0.900    0x13       86401000000000               1500000 HAS_LAT_LONG HAS_ALTITUDE HAS_SPEED HAS_BEARING"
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
  golden)  # CSV and JSON of the sample track, byte for byte
    "$decode" --csv records.bin >out.csv && cmp out.csv "$testdata/sample.csv" || fail "CSV differs"
    "$decode" --json records.bin >out.json && cmp out.json "$testdata/sample.json" || fail "JSON differs"
    # The tables, narrow and wide, of two inputs of fixed records (their
    # headings name the time each was logged, which a replay sets anew).
    python3 "$testdata/make_records.py" "$testdata/edge_fixes.csv" edge.bin
    python3 "$testdata/make_records.py" "$testdata/gap_fixes.csv" gap.bin
    "$decode" --table edge.bin gap.bin >out.table && cmp out.table "$testdata/edge_gap.table" ||
      fail "the table differs: $(diff out.table "$testdata/edge_gap.table" | head -4)"
    "$decode" --wide edge.bin gap.bin >out.wide && cmp out.wide "$testdata/edge_gap.wide" ||
      fail "the wide table differs: $(diff out.wide "$testdata/edge_gap.wide" | head -4)" ;;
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
  kml)  # typed: GDAL reads numbers as numbers
    run --kml track.kml records.bin
    expect_status 0
    ogrinfo -ro -so track.kml track | grep -q "Feature Count: 1$" || fail "the track"
    ogrinfo -ro -q track.kml track | grep -q "LINESTRING Z (" || fail "no line string"
    ogrinfo -ro -so track.kml fixes >info
    grep -q "Feature Count: 125$" info || fail "the fixes"
    for field in "accuracy_m: Real" "speed_mps: Real" "bearing_deg: Real" "timestamp: DateTime"; do
      grep -q "^$field" info || fail "fixes has no $field"
    done
    "$decode" --csv records.bin >fixes.csv
    ogr2ogr -f CSV /vsistdout/ track.kml fixes -lco GEOMETRY=AS_XYZ >points.csv
    python3 "$testdata/check_export.py" kml fixes.csv points.csv || fail "GDAL's values" ;;
  geojson)  # a Point per fix; GDAL types every value
    run --geojson track.geojson records.bin
    expect_status 0
    ogrinfo -ro -so track.geojson track >info
    grep -q "Feature Count: 125$" info && grep -q "Geometry: 3D Point" info || fail "the features: $(cat info)"
    for field in "speed: Real" "bearing: Real" "accuracy: Real" "altitude: Real" "time: DateTime" "flags: String"; do
      grep -q "^$field" info || fail "track has no $field"
    done
    "$decode" --csv records.bin >fixes.csv
    ogr2ogr -f CSV /vsistdout/ track.geojson -lco GEOMETRY=AS_XYZ >points.csv
    python3 "$testdata/check_export.py" geojson fixes.csv points.csv || fail "GDAL's values" ;;
  geojson_convert)  # to the formats GIS users keep: a Shapefile and a GeoPackage
    run --geojson track.geojson records.bin
    ogr2ogr -f "ESRI Shapefile" shp track.geojson 2>err.gdal || fail "ogr2ogr to a Shapefile: $(cat err.gdal)"
    ! grep -q "^ERROR" err.gdal || fail "ogr2ogr: $(grep ERROR err.gdal)"
    ogrinfo -ro -so shp/track.shp track | grep -q "Feature Count: 125$" || fail "the Shapefile's points"
    ogrinfo -ro -q shp/track.shp track -fid 0 | grep -q "flags (String) = HAS_LAT_LONG|HAS_ALTITUDE" ||
      fail "the Shapefile's flags"
    ogr2ogr -f GPKG track.gpkg track.geojson 2>err.gdal || fail "ogr2ogr to a GeoPackage: $(cat err.gdal)"
    ! grep -q "^ERROR" err.gdal || fail "ogr2ogr: $(grep ERROR err.gdal)"
    ogrinfo -ro -so track.gpkg track >info
    grep -q "Feature Count: 125$" info && grep -q "^speed: Real" info || fail "the GeoPackage: $(cat info)" ;;
  edge_exports)  # the edges of what a record holds, through every reader
    python3 "$testdata/make_records.py" "$testdata/edge_fixes.csv" edges.bin
    run --gpx e.gpx --kml e.kml --geojson e.geojson --svg e.svg edges.bin
    expect_status 0
    # 1e300 and NaN altitudes, two times outside the years 1 to 9999, a NaN
    # speed, a course of 400 degrees, an infinite accuracy
    expect_out "wrote e.gpx: 9 fixes in time order, 0 without HAS_LAT_LONG left out, 0 with unusable coordinates left out, 3 segments (gaps over 3 s), 7 values no reader can hold left out (altitude 2, time 2, speed 1, bearing 1, accuracy 1)"
    expect_out "wrote e.geojson: 9 fixes in time order, 0 without HAS_LAT_LONG left out, 0 with unusable coordinates left out, 3 values no reader can hold left out (altitude 1, time 2, speed 0, bearing 0, accuracy 0), 3 NaN or infinite values as null"
    # GPX: longitudes in [-180, 180), decimals and dates as XML Schema has them
    python3 - e.gpx <<'PY' || fail "GPX breaks its schema's rules"
import re, sys, xml.etree.ElementTree as ET
ns = {"g": "http://www.topografix.com/GPX/1/1"}
root = ET.parse(sys.argv[1]).getroot()
# the lone fixes (a stretch of one, between gaps) are waypoints: no line has one point
pts = root.findall(".//g:trkpt", ns) + root.findall("g:wpt", ns)
assert len(pts) == 9 and len(root.findall("g:wpt", ns)) == 2, len(pts)
decimal = re.compile(r"^[+-]?(\d+(\.\d*)?|\.\d+)$")
for p in pts:
    lat, lon = p.get("lat"), p.get("lon")
    assert decimal.match(lat) and decimal.match(lon), (lat, lon)
    assert -90 <= float(lat) <= 90 and -180 <= float(lon) < 180, (lat, lon)
    for e in p.iter():
        tag, text = e.tag.split("}")[1], (e.text or "")
        if tag in ("ele", "speed", "course", "accuracy"):
            assert decimal.match(text) and len(text.replace("-", "").replace(".", "")) <= 24, (tag, text)
        if tag == "time":
            assert re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$", text), text
        if tag == "course":
            assert 0 <= float(text) < 360, text
PY
    ogr2ogr -f CSV /vsistdout/ e.gpx track_points -lco GEOMETRY=AS_XY >gpx.csv 2>err.gdal || fail "GDAL reads the GPX: $(cat err.gdal)"
    ogr2ogr -f CSV /vsistdout/ e.gpx waypoints -lco GEOMETRY=AS_XY >wpt.csv 2>err.gdal || fail "GDAL reads the GPX: $(cat err.gdal)"
    [ "$(tail -n +2 gpx.csv | wc -l) $(tail -n +2 wpt.csv | wc -l)" = "7 2" ] || fail "GDAL's points"
    grep -q '^-180,' gpx.csv || fail "the fix at 180 is not at -180"
    # GeoJSON: no NaN or Infinity, as numbers or strings; not_finite names them
    python3 - e.geojson <<'PY' || fail "GeoJSON is not RFC 7946 JSON"
import json, sys
def no_constant(c):
    raise ValueError("a non-JSON number: " + c)
doc = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"), parse_constant=no_constant)
props = [f["properties"] for f in doc["features"]]
assert not any(isinstance(v, str) and v in ("NaN", "Infinity", "-Infinity") for p in props for v in p.values())
assert [p.get("not_finite") for p in props if "not_finite" in p] == [["speed"], ["accuracy"], ["altitude"]], props
assert sum(p["time"] is None for p in props) == 2
PY
    ogrinfo -ro -so e.geojson e >info
    for field in "speed: Real" "accuracy: Real" "time: DateTime"; do
      grep -q "^$field" info || fail "GDAL types e.geojson without $field: $(grep ':' info)"
    done
    ogr2ogr -f CSV /vsistdout/ e.kml fixes >kml.csv 2>err.gdal || fail "GDAL reads the KML: $(cat err.gdal)"
    [ "$(tail -n +2 kml.csv | wc -l)" = 9 ] || fail "GDAL's KML points"
    rsvg-convert e.svg -o e.png || fail "the SVG does not render" ;;
  gaps)  # a new segment where the fixes lie far apart, in GPX, KML and the SVG alike
    python3 "$testdata/make_records.py" "$testdata/gap_fixes.csv" gaps.bin
    run --gpx g.gpx --kml g.kml --svg g.svg gaps.bin
    expect_status 0
    expect_out "wrote g.gpx: 12 fixes in time order, 0 without HAS_LAT_LONG left out, 0 with unusable coordinates left out, 2 segments (gaps over 3 s)"
    expect_out "wrote g.kml: 12 fixes in time order, 0 without HAS_LAT_LONG left out, 0 with unusable coordinates left out, 2 segments (gaps over 3 s)"
    [ "$(ogr2ogr -f CSV /vsistdout/ g.gpx track_points | tail -n +2 | cut -d, -f2 | sort | uniq -c | tr -s ' ' | tr '\n' ';')" = ' 6 "0"; 6 "1";' ] ||
      fail "GDAL's segments"
    ogrinfo -ro -q g.kml track | grep -q "MULTILINESTRING" || fail "the KML line is not cut"
    grep -q "in 2 stretches between gaps" g.svg || fail "the SVG's stretches"
    run --gap 200 --gpx g.gpx gaps.bin
    expect_status 0
    [ "$(grep -c '<trkseg>' g.gpx)" = 1 ] || fail "--gap 200 leaves one segment"
    run --gap -1 --gpx g.gpx gaps.bin
    expect_status 2
    expect_err "option --gap requires SECONDS (0 or more)" ;;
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
  export_over_svg)  # an SVG it wrote before is replaced, whole
    run --svg sample.svg --records 0-1 records.bin
    cp sample.svg before.svg
    run --svg sample.svg records.bin
    expect_status 0
    ! cmp -s sample.svg before.svg || fail "the SVG was not replaced"
    grep -q '125 fixes' sample.svg || fail "the SVG is not the new one"
    [ "$(ls -A | grep -c '^\.flp-decode-')" = 0 ] || fail "a temporary was left" ;;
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
    expect_err "--svg -: standard output carries the --csv report; name a file for the export"
    run --summary --gpx - records.bin
    expect_status 2
    expect_err "--gpx -: standard output carries the --summary report; name a file for the export"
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
    expect_err "cannot write standard output: No space left on device"
    # A failed write in the middle of an input (past the first 1 MB), on one
    # thread and on four: said once, exit 2, the inputs after it not read.
    for _ in $(seq 20); do cat records.bin; done >big.bin
    for jobs in 1 4; do
      "$decode" --csv -j $jobs big.bin records.bin >/dev/full 2>err
      status=$?
      expect_status 2
      [ "$(grep -c 'cannot write standard output: No space left on device' err)" = 1 ] ||
        fail "-j $jobs: $(cat err)"
    done ;;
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
  summary)  # the sample track's answers, as a person would compute them
    run --summary records.bin
    expect_status 0
    expect_out "  records: 7 (0 empty); fixes: 125 (0 absent entries, 125 with HAS_LAT_LONG)"
    expect_out "  time: 2025-12-22T10:40:00.000Z to 2025-12-22T10:42:04.000Z (124.0 s); median interval 1.000 s"
    expect_out "  speed reported: min 12.57 m/s, median 12.57 m/s, p95 12.57 m/s, max 12.57 m/s"
    expect_out "  horizontal accuracy: median 5.00 m, p95 7.00 m, max 7.00 m"
    expect_out "  quality_type: -1: 12, 0: 32, 1: 25, 2: 31, 3: 25"
    expect_out "  gaps over 3.0 s: 0"
    expect_out "  anomalies: 0"
    run --summary --json records.bin records.bin
    expect_status 0
    python3 - out <<'PY' || fail "the JSON summary"
import json, math, sys
doc = json.load(open(sys.argv[1]))
one, both = doc["inputs"][0], doc["all"]
assert one["fixes"] == 125 and both["fixes"] == 250 and both["records"] == 14, (one["fixes"], both)
# 125 fixes 1 s apart round a circle of 250 m radius: 124 chords of 2*pi/125
# (1558.1 m; the track is laid out with 111,320 m a degree, so the ground
# under it differs by a few parts in ten thousand)
chord = 2 * 250 * math.sin(math.pi / 125)
assert abs(one["distance_m"] - 124 * chord) < 0.001 * 124 * chord, one["distance_m"]
assert one["accuracy_m"] == {"p50": 5.0, "p95": 7.0, "max": 7.0}, one["accuracy_m"]
assert one["presence"]["HAS_CONFORMITY_INDEX"] == 113 / 125
# the second copy starts again at 10:40: time going back, across batches
assert both["anomalies"][0]["kind"] == "backwards_across_batches", both["anomalies"][0]
PY
    ;;
  filters)  # each filter on its boundary, in every view
    "$decode" --csv --since 2025-12-22T10:40:10Z --until 1766400012000 records.bin >out 2>err
    [ "$(tail -n +2 out | cut -d, -f3 | tr '\n' ' ')" = "2025-12-22T10:40:10.000Z 2025-12-22T10:40:11.000Z 2025-12-22T10:40:12.000Z " ] ||
      fail "--since/--until, both inclusive: $(cut -d, -f3 out | tr '\n' ' ')"
    "$decode" --csv --since 1766400010001 --until 2025-12-22T10:40:11.999 records.bin >out 2>err
    [ "$(tail -n +2 out | cut -d, -f3)" = "2025-12-22T10:40:11.000Z" ] || fail "--since one ms after"
    "$decode" --csv --records 2-3 records.bin >out
    [ "$(tail -n +2 out | cut -d, -f1 | sort -u | tr '\n' ' ')" = "2 3 " ] || fail "--records 2-3"
    [ "$(tail -n +2 out | wc -l)" = 40 ] || fail "--records 2-3: fixes"
    "$decode" --jsonl --has HAS_BEARING records.bin >out
    [ "$(wc -l <out)" = 124 ] || fail "--has HAS_BEARING: $(wc -l <out)"
    ! grep -q '"index": 0, "time": "2025-12-22T10:40:00.000Z"' out || fail "the fix without bearing"
    grep -q '"record": 0, "index": 1,' out || fail "the fixes keep their index"
    run --gpx t.gpx --summary --has speed --records 6 records.bin
    expect_status 0
    expect_out "fixes: 5 (0 absent entries, 5 with HAS_LAT_LONG)"
    expect_err "wrote t.gpx: 5 fixes in time order"
    run --csv --since 2030-01-01 records.bin
    expect_status 0
    expect_err "no record or fix matches the filters"
    expect_lines out 1
    run --since yesterday records.bin
    expect_status 2
    expect_err "option --since requires a time" ;;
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
  names_escaped)  # a name's newline quoted in CSV; bytes that are not UTF-8 replaced in JSON
    nl=$'a\nb.bin' bad=$'n\xc0\x80\xed\xa0\x80.bin'
    cp records.bin "$nl"; cp records.bin "$bad"
    "$decode" --csv records.bin "$nl" >out || fail "--csv with a newline in a name"
    python3 - out <<'PY' || fail "the CSV's file column"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
assert rows[0][:3] == ["file", "record", "index"], rows[0]
names = [r[0] for r in rows[1:]]
assert names == ["records.bin"] * 125 + ["a\nb.bin"] * 125, sorted(set(names))
PY
    "$decode" --jsonl records.bin "$bad" >out || fail "--jsonl with bytes that are not UTF-8"
    python3 - out <<'PY' || fail "the JSON's file key"
import json, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()  # strict: every byte UTF-8
assert json.loads(lines[-1])["file"] == "n" + "\ufffd" * 5 + ".bin", json.loads(lines[-1])["file"]
PY
    ;;
  export_mode)  # a new export gets 666 less the umask; a replaced one keeps its mode; links
    umask 022
    run --gpx new.gpx records.bin
    [ "$(stat -c %a new.gpx)" = 644 ] || fail "a new export is $(stat -c %a new.gpx), not 644"
    chmod 600 new.gpx
    cp new.gpx before.gpx
    run --gpx new.gpx --records 0-1 records.bin
    expect_status 0
    [ "$(stat -c %a new.gpx)" = 600 ] || fail "a 600 export became $(stat -c %a new.gpx)"
    ! cmp -s new.gpx before.gpx || fail "the export was not replaced"
    ln -s new.gpx link.gpx
    run --gpx link.gpx records.bin
    expect_status 0
    [ -L link.gpx ] || fail "the symlink was replaced by a file"
    cmp -s new.gpx before.gpx || fail "the file the link names was not written"
    [ "$(stat -c %a new.gpx)" = 600 ] || fail "writing through the link changed the mode"
    ln -s missing.gpx dangling.gpx
    run --gpx dangling.gpx records.bin
    expect_status 2
    expect_err "--gpx dangling.gpx: a symlink to a file that does not exist; nothing written"
    [ ! -e missing.gpx ] && [ -L dangling.gpx ] || fail "the dangling link was written through" ;;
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
  windows)  # dates that do not exist, a reversed window and a value given twice are refused
    for t in 2025-02-30 2025-02-29 2025-04-31 2025-06-31T10:00 2025-12-22T24:00 2025-12-22T23:59:60Z; do
      run --since "$t" records.bin
      expect_status 2
      expect_err "option --since requires a time"
      [ "$(wc -l <err)" = 1 ] || fail "$t: more than one line on stderr"
      [ ! -s out ] || fail "$t: something was written"
    done
    for t in 2024-02-29 2025-01-31 2025-03-31 2025-05-31 2025-07-31 2025-08-31 2025-10-31 \
             2025-12-31 2025-04-30 2025-06-30 2025-09-30 2025-11-30 2025-02-28 2000-02-29; do
      run --since "$t" --csv records.bin
      expect_status 0
    done
    run records.bin --since  # the option last, without its value
    expect_status 2
    expect_err "option --since requires a time"
    run --since 2025-12-22T10:41 --until 2025-12-22T10:40 records.bin
    expect_status 2
    expect_err "--since is after --until: no time lies between them"
    run --records 0-1 --records 5-6 records.bin
    expect_status 2
    expect_err "option --records given twice: name it once"
    run --since 2025-12-22 --since 2025-12-23 records.bin
    expect_status 2
    expect_err "option --since given twice" ;;
  summary_edges)  # no fix, only empty records, one fix, and fixes elsewhere at one instant
    : >empty.bin
    run --summary empty.bin
    expect_status 0
    grep -q "matches the filters" err && fail "no filter was given, yet: $(cat err)"
    grep -q nan out && fail "a NaN in the summary of nothing"
    expect_out "  gaps: none (one segment)"
    printf 'batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags\n0,1766400000000,48.1,11.5,500,1,0,5,ff7\n' >one.csv
    python3 "$testdata/make_records.py" one.csv one.bin
    run --summary one.bin
    expect_out "median interval none (no two fixes apart in time)"
    grep -q nan out && fail "a NaN in the summary of one fix"
    run --summary --json one.bin
    python3 -c 'import json,sys; d=json.load(open("out"))["all"]; assert d["median_interval_s"] is None and d["gaps"]["threshold_s"] is None, d' || fail "one fix in JSON"
    { echo 'batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags'
      for i in $(seq 0 29); do echo "$((i / 10)),1766400000000,48.$((1000 + i * 10)),11.5,500,1,0,5,ff7"; done; } >instant.csv
    python3 "$testdata/make_records.py" instant.csv instant.bin
    run --summary --json instant.bin
    python3 -c 'import json,sys; d=json.load(open("out"))["all"]; k=[a["kind"] for a in d["anomalies"]]; assert k.count("jump") == 29, k' || fail "fixes elsewhere at one instant are jumps" ;;
  torn_before_last)  # lenient: a torn record right before the last one, found and the last kept
    # 1700 bytes hold every fix of a sample record: only the record inside tells it is torn
    { head -c $((5 * 1780)) records.bin; head -c 1700 records.bin; tail -c 1780 records.bin; } >torn.bin
    run --lenient --csv torn.bin
    expect_status 0
    expect_err "record 5 at byte 8900: torn: a whole record starts inside it, at byte 10600"
    [ "$(tail -n +2 out | cut -d, -f1 | sort -u | tr '\n' ' ')" = "0 1 2 3 4 6 " ] || fail "the records kept: $(tail -n +2 out | cut -d, -f1 | sort -u | tr '\n' ' ')" ;;
  log_is_input)  # the log is an input: nothing is written over it, by an export or the shell
    logcat=$(dirname "$sample")/../logcat
    cp "$logcat/demo.log" demo.log
    cp demo.log kept.log
    "$decode" --log demo.log "$logcat/r.bin" >>demo.log 2>err
    status=$?
    expect_status 2
    expect_err "standard output is an input file; nothing written"
    run --force --gpx demo.log --log demo.log "$logcat/r.bin"
    expect_status 2
    expect_err "--gpx demo.log: that is an input file; nothing written"
    cmp -s demo.log kept.log || fail "the log was changed" ;;
  log_nul)  # a log with a long run of NULs, as a crash leaves, read in bounded memory
    logcat=$(dirname "$sample")/../logcat
    "$decode" --log "$logcat/demo.log" "$logcat/r.bin" >clean.out || fail "the clean log"
    grep -q '^total: 7 batches in 126 log lines, 14 records' clean.out || fail "the clean log's batches: $(tail -n 1 clean.out)"
    n=$(wc -l <"$logcat/demo.log")
    { head -n $((n / 2)) "$logcat/demo.log"; head -c 200000000 /dev/zero; tail -n +$((n / 2 + 1)) "$logcat/demo.log"; } >nul.log
    (ulimit -v 300000; "$decode" --log nul.log "$logcat/r.bin" >out 2>err)
    status=$?
    expect_status 0
    [ "$(tail -n 1 out)" = "$(tail -n 1 clean.out)" ] || fail "the NULs changed the findings: $(tail -n 1 out)" ;;
  stderr_door)  # standard error is a door: never an input, never an export
    cp records.bin kept.bin
    "$decode" --csv records.bin 2>>records.bin >out
    status=$?
    expect_status 2
    unchanged
    grep -qF "standard error is an input file; nothing written" out || fail "the refusal went astray: $(cat out)"
    # a usage error, and both streams into the records: never written there
    "$decode" --bogus records.bin 2>>records.bin >out
    status=$?
    expect_status 2
    unchanged
    grep -qF "unknown option '--bogus'" out || fail "the usage error went astray: $(cat out)"
    "$decode" --csv records.bin 2>>records.bin 1>&2
    status=$?
    expect_status 2
    unchanged
    "$decode" --bogus records.bin 2>>records.bin 1>&2
    status=$?
    expect_status 2
    unchanged
    "$decode" --svg s.svg --records 0-0 records.bin 2>/dev/null; cp s.svg kept.svg
    "$decode" --svg s.svg records.bin 2>>s.svg >out
    status=$?
    expect_status 2
    cmp -s s.svg kept.svg || fail "the export that is standard error was changed"
    "$decode" --csv records.bin >both.txt 2>&1 || fail "standard output and error one file: refused"
    [ "$(wc -l <both.txt)" = 126 ] || fail "2>&1 into one file: $(wc -l <both.txt) lines" ;;
  one_stream)  # a pipe named as two inputs would leave the second empty: refused
    cat records.bin | "$decode" --csv - /dev/stdin >out 2>err
    status=$?
    expect_status 2
    expect_err "standard input and input /dev/stdin are one stream, which can be read once; nothing read"
    [ ! -s out ] || fail "something was written"
    cat records.bin | "$decode" --log /dev/stdin - >out 2>err
    status=$?
    expect_status 2
    expect_err "are one stream"
    run --csv records.bin records.bin  # a file may be read twice
    expect_status 0
    expect_lines out 251 ;;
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
  strict_stop_filters)  # a strict stop is not "nothing matches"
    head -c 1780 records.bin >one.bin
    printf '\x09' | dd of=one.bin bs=1 seek=12 conv=notrunc 2>/dev/null  # version 9
    { cat records.bin one.bin records.bin; } >bad.bin  # record 7 is bad; 8 to 14 follow it
    run --records 8- --csv bad.bin
    expect_status 1
    grep -q "no record or fix matches" err && fail "a strict stop said that nothing matches"
    run --records 100- --csv --lenient bad.bin
    expect_status 0
    expect_err "no record or fix matches the filters" ;;
  subms)  # bounds and gaps finer than a millisecond
    run --since 2025-12-22T10:41:00.0001Z --csv records.bin
    [ "$(sed -n 2p out | cut -d, -f3)" = 2025-12-22T10:41:01.000Z ] || fail "--since let in an earlier fix: $(sed -n 2p out)"
    run --until 2025-12-22T10:41:00.0009Z --csv records.bin
    [ "$(tail -n 1 out | cut -d, -f3)" = 2025-12-22T10:41:00.000Z ] || fail "--until: $(tail -n 1 out)"
    run --gap 0.0009 --summary records.bin
    expect_out "  gaps over 0.001 s: 124"
    for t in 2027 -2027 2025-12-22T10:41:00.Z; do
      run --since "$t" records.bin
      expect_status 2
      expect_err "option --since requires a time"
    done
    run --since 0 --until 99999999999999 --csv records.bin  # milliseconds, any other length
    expect_status 0
    expect_lines out 126 ;;
  log_filtered)  # --log with a filter: the records it leaves out say nothing, their batches too
    logcat=$(dirname "$sample")/../logcat
    run --log "$logcat/demo.log" --records 0-1 "$logcat/r.bin"
    expect_status 0
    grep -q only_in_log out && fail "a batch of a record the filter left out is called one without a record"
    grep -q 'record [2-9]\|record 1[0-9]' out && fail "a record the filter left out has a finding: $(grep 'record [2-9]' out | head -2)"
    run --log "$logcat/demo.log" --since 2025-12-22T10:41 "$logcat/r.bin"
    expect_status 0
    grep -q only_in_log out && fail "--since: a batch called one without a record: $(grep only_in_log out | head -2)" ;;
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
