#!/usr/bin/env bash
# flp-decode's exports of the test tracks (make_tracks.py, the edge fixes
# and, where given, the demo's sample) held to their official schemas and
# read back by the readers people use. One case a run:
#   schemas           GPX 1.1, GPX 1.0 and KML 2.2, each against its XSD with
#                     xmllint (from ../shared/xsd beside the clone; skipped,
#                     saying so, where that folder is absent)
#   gdal, gpsbabel, gpxpy, togeojson
#                     each reader reads every fix of each export it reads, at
#                     its place and time (check_readers.py)
#   pictures          each SVG renders with rsvg-convert at three sizes
#   pages             each --html page (and the same to standard output) in
#                     headless chromium (browser/check_report.js)
# Usage: export_checks.sh --list | export_checks.sh CASE FLP_DECODE WORK_DIR [SAMPLE_RECORDS]
# Exit status 77: skipped (CTest's SKIP_RETURN_CODE), with the reason said.
set -uo pipefail
# --list names the cases, one a line, for CMake: the arms of the case below
# (two spaces in, "NAME)" or "NAME|NAME)"), read from this file.
if [ "${1:-}" = --list ]; then sed -n 's/^  \([a-z0-9_|]*\))\( .*\)\{0,1\}$/\1/p' "$0" | tr '|' '\n'; exit; fi
case_name=$1 decode=$2 work=$3 sample=${4:-}
testdata=$(cd "$(dirname "$0")" && pwd)
xsd=$(cd "$testdata/../../../.." && pwd)/shared/xsd
dir="$work/exports-$case_name"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
fail() { echo "FAILED: $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }

# The tracks: NAME.bin each, the big one only where its size is the point.
tracks=$(python3 "$testdata/make_tracks.py" --list)
[ "$case_name" = schemas ] || [ "$case_name" = pictures ] || [ "$case_name" = pages ] ||
  tracks=${tracks/fixes_200000/}
for t in $tracks; do python3 "$testdata/make_tracks.py" "$t" "$t.bin" || fail "make_tracks.py $t"; done
python3 "$testdata/make_records.py" "$testdata/edge_fixes.csv" edges.bin || fail "the edge fixes"
tracks="$tracks edges"
if [ -n "$sample" ]; then cp "$sample" sample.bin && tracks="$tracks sample"; fi

# export NAME: NAME.gpx (1.1), NAME.g10.gpx (1.0), NAME.kml, NAME.geojson, NAME.svg, NAME.csv
export_all() {
  "$decode" --gpx "$1.gpx" --kml "$1.kml" --geojson "$1.geojson" --svg "$1.svg" "$1.bin" \
    >"$1.out" 2>&1 || fail "$1: $(cat "$1.out")"
  "$decode" --gpx-version 1.0 --gpx "$1.g10.gpx" "$1.bin" >/dev/null 2>&1 || fail "$1: GPX 1.0"
  "$decode" --csv "$1.bin" >"$1.csv" || fail "$1: the CSV view"
}

case "$case_name" in
  schemas)
    [ -f "$xsd/gpx11.xsd" ] && [ -f "$xsd/gpx10.xsd" ] && [ -f "$xsd/ogckml22.xsd" ] ||
      skip "the official schemas are not at $xsd (a clone outside its workplace)"
    for t in $tracks; do
      export_all "$t"
      for pair in "gpx11 $t.gpx" "gpx10 $t.g10.gpx" "ogckml22 $t.kml"; do
        set -- $pair
        xmllint --noout --schema "$xsd/$1.xsd" "$2" 2>err || fail "$2 against $1.xsd: $(head -5 err)"
      done
      xmllint --noout "$t.svg" || fail "$t.svg is not well-formed XML"
      echo "$t: GPX 1.1, GPX 1.0 and KML 2.2 valid"
    done ;;
  gdal|gpsbabel|gpxpy|togeojson)
    kinds="gpx g10.gpx kml geojson"
    case "$case_name" in
      gpsbabel) kinds="gpx g10.gpx kml" ;;  # gpsbabel 1.8 writes GeoJSON but does not read it
      gpxpy)
        py=/usr/bin/python3; [ -x "$py" ] || py=python3
        "$py" -c 'import gpxpy' 2>/dev/null || skip "gpxpy is not installed (Debian's python3-gpxpy: make deps)"
        kinds="gpx g10.gpx" ;;
      togeojson)
        [ -d "$testdata/togeojson/node_modules/@tmcw/togeojson" ] ||
          skip "@tmcw/togeojson is not installed in $testdata/togeojson (make deps: npm ci; the npm registry may have been unreachable)"
        kinds="gpx g10.gpx kml" ;;
    esac
    for t in $tracks; do
      export_all "$t"
      for k in $kinds; do
        python3 "$testdata/check_readers.py" "$case_name" "${k#g10.}" "$t.$k" "$t.csv" ||
          fail "$case_name on $t.$k"
      done
    done ;;
  pictures)
    for t in $tracks; do
      export_all "$t"
      for width in 450 900 1800; do
        rsvg-convert -w "$width" "$t.svg" -o "$t-$width.png" || fail "$t.svg does not render"
        [ "$(file -b "$t-$width.png" | cut -d, -f2 | cut -dx -f1 | tr -d ' ')" = "$width" ] ||
          fail "$t-$width.png: $(file -b "$t-$width.png")"
      done
      [ "$(stat -c %s "$t.svg")" -lt 5000000 ] || fail "$t.svg is $(stat -c %s "$t.svg") bytes"
    done
    echo "every picture renders at 450, 900 and 1800 px" ;;
  pages)
    [ -x /usr/bin/chromium ] || skip "no /usr/bin/chromium (make deps installs it)"
    [ -d "$testdata/browser/node_modules/puppeteer-core" ] ||
      skip "puppeteer-core is not installed in $testdata/browser (make deps: npm ci)"
    for t in $tracks; do
      "$decode" --html "$t.html" "$t.bin" >"$t.out" 2>&1 || fail "$t: $(cat "$t.out")"
      "$decode" --html - "$t.bin" >"$t.stdout.html" 2>"$t.err" || fail "$t: --html -: $(cat "$t.err")"
      cmp -s "$t.html" "$t.stdout.html" || fail "$t: --html - is not the page --html FILE writes"
      grep -q "^wrote -: " "$t.err" || fail "$t: --html -: the summary line is not on stderr"
      [ "$(stat -c %s "$t.html")" -le 5000000 ] || fail "$t.html is $(stat -c %s "$t.html") bytes"
      node "$testdata/browser/check_report.js" "$t.html" "$dir/$t" "$decode" "$t.bin" || fail "$t.html"
    done ;;
  *) fail "no case $case_name" ;;
esac
