#!/usr/bin/env bash
# DuckDB as the reader of flp-decode's JSON Lines and CSV, and of the
# Parquet that flp-parquet makes, on records this test makes and on the
# demo's (the case views); and flp-parquet's doors, each case checking the
# files before and after. Skipped (exit 77) with a line saying why where
# @duckdb/node-api could not be installed (no npm registry).
# Usage: test_duckdb.sh FLP_DECODE SAMPLE_RECORDS WORK_DIR [CASE [FLP_DOORS]]
#        test_duckdb.sh --list   the cases (each a function case_NAME below),
#                                one a line, which CMake makes a test of each
set -uo pipefail
fail() { echo "FAILED: $*"; exit 1; }
# pq OUT_DIR RECORDS...: flp-parquet, its stdout in out, stderr in err,
# its status in status.
pq() {
  "$parquet" "$@" >out 2>err
  status=$?
  cat out err
}
expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
# expect_err LINE: the one line flp-parquet said, and no trace.
expect_err() {
  [ "$(cat err)" = "$1" ] || fail "said: $(cat err); expected: $1"
}
# listing: every name in the folder with its size and mode, to compare.
listing() { find . -path ./out -prune -o -path ./err -prune -o -printf '%p %s %m\n' | sort; }
# nothing_left BEFORE: the folder is as BEFORE listed it, no temporary.
nothing_left() {
  ls -A | grep -q '^\.flp-parquet-' && fail "a temporary folder was left: $(ls -A | grep '^\.flp-parquet-')"
  [ "$(listing)" = "$1" ] || { diff <(echo "$1") <(listing); fail "files were made or changed"; }
}
# records N FILE: N records, the demo's sample over and over.
records() {
  python3 -c '
import sys
sample = open(sys.argv[1], "rb").read()
n = int(sys.argv[2])
open(sys.argv[3], "wb").write((sample * (n * 1780 // len(sample) + 1))[:n * 1780])' "$sample" "$1" "$2"
}

# day_records DAY N FILE: N records of 20 fixes a second apart on DAY (UTC),
# with a NaN speed, an infinite bearing, a saturated uncertainty and absent
# fields among them.
day_records() {
  python3 - "$1" "$2" >"$3.csv" <<'PY'
import datetime, sys
t = int(datetime.datetime.fromisoformat(sys.argv[1] + "T06:00:00+00:00").timestamp() * 1000)
print("batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags,uncertainty_ns")
for i in range(int(sys.argv[2]) * 20):
    speed = ["1.5", "NaN", "inf", "-inf"][i % 4] if i % 7 == 0 else f"{i % 13}.25"
    flags = ["ff7", "0", "1", "ff7"][i % 4] if i % 5 == 0 else "fff"
    u = 18446744073709551615 if i % 11 == 0 else 1500000 + i
    print(f"{i // 20},{t + 1000 * i},{48.85 + i * 1e-6},{2.29 - i * 1e-6},35.0,{speed},{['10.0', 'inf'][i % 9 == 0]},{3 + i % 5}.5,{flags},{u}")
PY
  python3 "$testdata/make_records.py" "$3.csv" "$3" || fail "make_records $3"
}
# polars DATASET RECORDS...: Polars reads every value of DATASET as the records hold it.
polars() { (cd "$work" && node "$here/polars_reads.mjs" "$@") || fail "polars: $1"; }
# duckdb_reads DATASET RECORDS...: DuckDB reads DATASET as one, the file column on
# every row and each row as in flp-decode's CSV view of its input.
duckdb_reads() {
  local ds=$1
  shift
  (cd "$here" && node same_rows.mjs "$work/$ds" "$work" "$@") || fail "duckdb: $ds"
}
# Each column chunk of the dataset $1 of compression $2, and with $3 of them
# in the encodings of DuckDB's PARQUET_VERSION v2 (DELTA_BINARY_PACKED,
# BYTE_STREAM_SPLIT): "some" or "none".
pages_js='
import { DuckDBInstance } from "@duckdb/node-api";
const [ds, compression, v2] = process.argv.slice(1);
const q = String.fromCharCode(39);
const c = await (await DuckDBInstance.create(":memory:")).connect();
const r = (await c.runAndReadAll(`SELECT count(*) AS chunks, count(*) FILTER (WHERE compression = ${q}${compression}${q}) AS compressed,
    count(*) FILTER (WHERE encodings IN (${q}DELTA_BINARY_PACKED${q}, ${q}BYTE_STREAM_SPLIT${q})) AS newer
  FROM parquet_metadata(${q}${ds}/*/*.parquet${q})`)).getRowObjects()[0];
console.log(ds, r);
if (r.chunks < 21n || r.compressed !== r.chunks || (v2 === "some") !== (r.newer > 0n)) process.exit(1);'

# decode_stub NAME SCRIPT: an flp-decode at NAME that runs SCRIPT (sh; "$decode"
# in it is the real one) for the CSV view, and the real one for anything else.
decode_stub() {
  printf '#!/bin/sh\ndecode=%s\ncase "$1" in --csv) %s ;; esac\nexec "$decode" "$@"\n' "$decode" "$2" >"$1"
  chmod +x "$1"
}
# duckdb_sql SQL: one statement run in DuckDB (paths in it quoted with ').
duckdb_sql() {
  (cd "$here" && node --input-type=module -e '
    import { DuckDBInstance } from "@duckdb/node-api";
    const c = await (await DuckDBInstance.create(":memory:")).connect();
    await c.run(process.argv[1])' "$1")
}
# odd_part FROM TO: a copy of the part-file FROM with its speed a DOUBLE.
odd_part() {
  duckdb_sql "COPY (SELECT * REPLACE (speed::DOUBLE AS speed) FROM read_parquet('$1')) TO '$2' (FORMAT parquet, COMPRESSION zstd)" ||
    fail "the odd part"
}

case_doors() {  # refused before any work: nothing made, nothing changed
  records 7 r.bin
  mkdir full empty
  cp r.bin full/r.bin
  echo notes >notes.txt
  before=$(listing)
  pq full r.bin
  expect_status 2
  expect_err "flp-parquet: full: exists and is not an empty folder; nothing written"
  pq notes.txt r.bin
  expect_status 2
  expect_err "flp-parquet: notes.txt: not a folder; nothing written"
  pq new empty
  expect_status 2
  expect_err "flp-parquet: cannot read empty: Is a directory"
  ln -s nowhere dangling
  before=$(listing)
  pq dangling r.bin
  expect_status 2
  expect_err "flp-parquet: dangling: a symlink to a file that does not exist; nothing written"
  "$parquet" new r.bin >>r.bin 2>err  # the summary would go into the records
  status=$?
  expect_status 2
  expect_err "flp-parquet: standard output is an input file; nothing written"
  nothing_left "$before"
  [ ! -e new ] || fail "new was made"
  # standard error into the records: the words go to standard output, or
  # nowhere when that is the records too; the records keep their bytes
  sum=$(md5sum <r.bin)
  "$parquet" new r.bin 2>>r.bin >out
  [ $? -eq 2 ] || fail "2>> r.bin: not status 2"
  grep -qx "flp-parquet: standard error is an input file; nothing written" out || fail "2>> r.bin: said $(cat out)"
  "$parquet" --bogus new r.bin 2>>r.bin >out
  [ $? -eq 2 ] || fail "--bogus 2>> r.bin: not status 2"
  grep -q "^flp-parquet: unknown option --bogus" out || fail "--bogus 2>> r.bin: said $(cat out)"
  "$parquet" new r.bin 2>>r.bin 1>&2
  [ $? -eq 2 ] || fail "2>> r.bin 1>&2: not status 2"
  [ "$(md5sum <r.bin)" = "$sum" ] || fail "the records were written to"
  nothing_left "$before"
  [ ! -e new ] || fail "new was made"
  # records that are no regular file by its name: each refused, status 2, nothing made
  mkfifo fifo
  cp r.bin $'n\xff.bin'
  before=$(listing)
  while IFS='|' read -r input said; do
    [ "$input" = NONUTF8 ] && input=$'n\xff.bin'
    timeout 60 "$parquet" new "$input" <r.bin >out 2>err
    status=$?
    expect_status 2
    [ "$input" = $'n\xff.bin' ] && { grep -q ': a name that is not UTF-8 (or holds U+FFFD); rename it; nothing written$' err || fail "said: $(cat err)"; continue; }
    expect_err "flp-parquet: $said"
  done <<'CASES'
no-such.bin|cannot read no-such.bin: No such file or directory
empty|cannot read empty: Is a directory
fifo|fifo: not a regular file (a FIFO, socket or device); nothing written
/dev/stdin|/dev/stdin: under /dev or /proc: flp-parquet reads record files by their names; nothing written
/dev/null|/dev/null: under /dev or /proc: flp-parquet reads record files by their names; nothing written
/proc/self/fd/0|/proc/self/fd/0: under /dev or /proc: flp-parquet reads record files by their names; nothing written
NONUTF8|
CASES
  nothing_left "$before"
  [ ! -e new ] || fail "new was made"
}
case_beyond() {  # a fix beyond DuckDB's TIMESTAMP: written with a null time and counted, not a failed run
  printf 'batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags\n0,1766400000000,48.1,11.5,500,1,0,5,ff7\n0,9000000000000000000,48.2,11.5,500,1,0,5,ff7\n1,1766400001000,48.3,11.5,500,1,0,5,ff7\n' >f.csv
  python3 "$testdata/make_records.py" f.csv f.bin
  pq ds f.bin
  expect_status 0
  grep -qF "ds: 3 fixes in 2 day folders of Parquet; 1 fix with a time beyond DuckDB's TIMESTAMP, written with a null time and day" out ||
    fail "said: $(cat out)"
  (cd "$here" && DS="$work/ds" node --input-type=module -e '
    import { DuckDBInstance } from "@duckdb/node-api";
    const c = await (await DuckDBInstance.create(":memory:")).connect();
    const r = (await c.runAndReadAll("SELECT timestamp_ms, time IS NULL AS n FROM read_parquet(\x27" + process.env.DS + "/**/*.parquet\x27) ORDER BY timestamp_ms")).getRowObjects();
    const ok = r.length === 3 && String(r[2].timestamp_ms) === "9000000000000000000" && r[2].n && !r[0].n;
    if (!ok) { console.log(JSON.stringify(r, (k, v) => typeof v === "bigint" ? String(v) : v)); process.exit(1); }') \
    || fail "the fix beyond the TIMESTAMP does not read back with its timestamp_ms and a null time"
  # DuckDB's first and last instants, one millisecond past each, and int64's ends
  printf 'batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags\n' >edge.csv
  for ms in 1766400000000 9223372036854775 9223372036854776 -9223372022400000 -9223372022400001 \
            -9223372036854775808 9223372036854775807; do
    echo "0,$ms,48.2,11.5,500,1,0,5,ff7" >>edge.csv
  done
  python3 "$testdata/make_records.py" edge.csv edge.bin
  pq edges edge.bin
  expect_status 0
  grep -qF "edges: 7 fixes in 2 day folders of Parquet; 4 fixes with a time beyond DuckDB's TIMESTAMP" out || fail "said: $(cat out)"
  polars edges edge.bin
}
case_empty() {  # no fixes to write: one clear line, nothing left behind
  : >empty.bin
  python3 -c '
import struct, sys
# two empty batches: the service header, then nothing written
for _ in range(2):
    sys.stdout.buffer.write(struct.pack("<HHQ", 1780, 0x1D4C, 1766400000000) + bytes(1768))' >empty-records.bin
  before=$(listing)
  pq pq empty.bin
  expect_status 2
  expect_err "flp-parquet: empty.bin holds no records: no fixes; nothing written"
  pq pq empty-records.bin
  expect_status 2
  expect_err "flp-parquet: empty-records.bin holds 2 records, all empty: no fixes; nothing written"
  pq pq empty-records.bin empty.bin
  expect_status 2
  expect_err "flp-parquet: no fixes in empty-records.bin (2 records, all empty), empty.bin (no records); nothing written"
  mkdir kept
  before=$(listing)
  pq kept empty.bin
  expect_status 2
  nothing_left "$before"
}
case_folders() {  # an empty folder replaced with its mode, a symlinked one written through
  records 7 r.bin
  mkdir empty
  chmod 750 empty
  inode=$(stat -c %i empty)
  pq empty r.bin
  expect_status 0
  [ "$(stat -c %i empty)" = "$inode" ] || fail "the empty folder was replaced, not filled (its owner and group lost)"
  mkdir here && (cd here && "$parquet" . ../r.bin >../dot.out 2>../dot.err) || fail "OUT_DIR . : $(cat dot.err)"
  [ "$(cat dot.out)" = ".: 125 fixes in 1 day folder of Parquet" ] || fail "$(cat dot.out)"
  (cd "$work/here" && node "$here/polars_reads.mjs" . ../r.bin) || fail "polars: ."
  [ "$(ls -A | grep -c '^\.flp-parquet-')" = 0 ] || fail "a temporary folder was left"
  [ "$(cat out)" = "empty: 125 fixes in 1 day folder of Parquet" ] || fail "$(cat out)"
  [ "$(stat -c %a empty)" = 750 ] || fail "the folder's mode: $(stat -c %a empty)"
  ls empty/day=*/*.parquet >/dev/null || fail "no Parquet in empty"
  mkdir real
  ln -s real link
  pq link r.bin
  expect_status 0
  [ -L link ] || fail "the link was replaced"
  ls real/day=*/*.parquet >/dev/null || fail "no Parquet in the link's folder"
  mkdir -p sub/dir
  pq sub/dir/new r.bin
  expect_status 0
  m=$(umask)
  [ "$(stat -c %a sub/dir/new)" = "$(printf '%o' $((0777 & ~m)))" ] || fail "a new folder's mode: $(stat -c %a sub/dir/new)"
  ls -A sub/dir | grep -q '^\.flp-parquet-' && fail "a temporary folder was left"
  true
}
case_failures() {  # a failure on the way leaves nothing, and says one line
  records 7 r.bin
  { cat r.bin; printf 'not a record'; } >bad.bin
  before=$(listing)
  pq pq bad.bin
  expect_status 1
  [ "$(wc -l <err)" = 1 ] || fail "more than one line"
  grep -q '^flp-parquet: flp-decode: bad.bin: ' err || fail "no reason"
  ! grep -q '    at ' err || fail "a stack trace"
  nothing_left "$before"
  pq no/such/pq r.bin
  expect_status 1
  expect_err "flp-parquet: cannot make a folder beside no/such/pq: No such file or directory"
  FLP_DECODE=/no/such/flp-decode "$parquet" pq r.bin >out 2>err
  status=$?
  expect_status 1
  expect_err "flp-parquet: cannot run /no/such/flp-decode: No such file or directory"
  mkdir stub && printf '#!/bin/sh\necho "split: write error: No space left on device" >&2\nexit 1\n' >stub/split
  chmod +x stub/split
  PATH=$PWD/stub:$PATH "$parquet" pq r.bin >out 2>err
  status=$?
  expect_status 1
  expect_err "flp-parquet: cannot write the CSV view's chunks in $PWD: No space left on device"
  rm -r stub
  # a view DuckDB cannot read: its own line
  decode_stub bad-decode '"$decode" "$@" | sed "3s/^[0-9]*,/x,/"; exit 0'
  FLP_DECODE=$PWD/bad-decode FLP_PARQUET_CHUNK_BYTES=20000 "$parquet" pq r.bin >out 2>err
  status=$?
  expect_status 1
  grep -q "^flp-parquet: DuckDB: Conversion Error: CSV Error on Line: 3" err || fail "said: $(cat err)"
  [ "$(wc -l <err)" = 1 ] || fail "more than one line: $(cat err)"
  rm bad-decode
  FLP_DOORS=/no/such/flp-doors "$parquet" pq r.bin >out 2>err
  status=$?
  expect_status 2
  expect_err "flp-parquet: cannot check the files: cannot run flp-doors (/no/such/flp-doors; FLP_DOORS names it): No such file or directory"
  pq pq
  expect_status 2
  expect_err "flp-parquet: usage: flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS..."
  nothing_left "$before"
}
case_signals() {  # SIGTERM or SIGINT at any step: no dataset, no temporary
  records 7000 big.bin  # 125,000 fixes
  # flp-decode held at its CSV view, so that the stop lands there (for
  # longer than the test may take: a stop that waits for it fails)
  decode_stub held-decode 'exec sleep 3600'
  # or held after its view, in chunks, so that the stop lands with DuckDB's
  # step alive and parts of the dataset written
  decode_stub fed-decode '"$decode" "$@" && exec sleep 3600'
  before=$(listing)
  # stop_at STEP SIGNAL: starts flp-parquet in a session of its own, waits
  # for STEP (csv: flp-decode writing the fixes; duckdb: DuckDB at work,
  # with parts written), sends SIGNAL (TERM to flp-parquet alone, INT to
  # the whole group, as a terminal's Ctrl-C), and checks what is left.
  stop_at() {
    local held=$PWD/held-decode
    [ "$1" = duckdb ] && held=$PWD/fed-decode
    FLP_DECODE=$held FLP_PARQUET_CHUNK_BYTES=2000000 setsid "$parquet" ${3:-} pq big.bin >out 2>err &
    local pid=$! got=""
    for _ in $(seq 600); do
      case $1 in
        csv) pgrep -P "$pid" -x sleep >/dev/null && got=1 ;;
        duckdb) pgrep -P "$pid" -f "write_parquet.mjs write" >/dev/null && pgrep -P "$pid" -x sleep >/dev/null &&
          [ -n "$(find .flp-parquet-*/dataset -name '*.parquet' 2>/dev/null)" ] && got=1 ;;
      esac
      [ -n "$got" ] && break
      sleep 0.05
    done
    [ -n "$got" ] || { kill -KILL "$pid"; fail "$1: never reached"; }
    echo "stopping at $1 with SIG$2"
    ls -d .flp-parquet-* >/dev/null 2>&1 || fail "$1: no temporary folder while at work"
    if [ "$2" = INT ]; then kill -INT -- "-$pid"; else kill -TERM "$pid"; fi
    wait "$pid"
    status=$?
    cat err
    [ "$status" -eq $((128 + $(kill -l "$2"))) ] || fail "$1, SIG$2: exit status $status"
    sleep 0.2  # any child of the group ends with it
    nothing_left "$before"
  }
  stop_at csv TERM
  stop_at csv INT
  stop_at duckdb TERM
  stop_at duckdb INT
  # in --append, a dataset there already is left as it was
  day_records 2025-12-20 7 small.bin  # not the beginning of big.bin, which would be refused
  "$parquet" pq small.bin >/dev/null || fail "flp-parquet small.bin"
  before=$(listing)
  stop_at csv TERM --append
  stop_at duckdb INT --append
}
case_append() {  # two days by two runs read as one dataset; the same input twice refused
  day_records 2025-12-22 40 day1.bin
  day_records 2025-12-23 60 day2.bin
  day_records 2025-12-24 5 day3.bin
  mkdir notes && echo notes >notes/n.txt
  pq --append ds day1.bin
  expect_status 0
  [ "$(cat out)" = "ds: 800 fixes in 1 day folder of Parquet" ] || fail "said: $(cat out)"
  pq --append ds day2.bin
  expect_status 0
  [ "$(cat out)" = "ds: added 1200 fixes in 1 day folder of Parquet" ] || fail "said: $(cat out)"
  polars ds day1.bin day2.bin
  duckdb_reads ds day1.bin day2.bin
  cp day1.bin again.bin
  { cat day3.bin; printf 'not a record'; } >bad.bin
  before=$(listing)
  for input in day1.bin again.bin; do
    pq --append ds "$input"
    expect_status 2
    expect_err "flp-parquet: $input: already in ds (loaded as day1.bin, the same SHA-256); nothing written"
    nothing_left "$before"
  done
  pq --append ds2 day1.bin again.bin
  expect_status 2
  expect_err "flp-parquet: again.bin: the same content as day1.bin, given twice; nothing written"
  pq --append ds bad.bin  # a failure on the way: the dataset as it was
  expect_status 1
  grep -q '^flp-parquet: flp-decode: bad.bin: ' err || fail "no reason"
  nothing_left "$before"
  pq --append notes day2.bin
  expect_status 2
  grep -q "^flp-parquet: notes: not a dataset of flp-parquet" err || fail "said: $(cat err)"
  # a part whose speed is a DOUBLE, wherever it lies among the parts: refused
  cp -a ds odd
  odd_part "$(ls "$work"/odd/day=2025-12-23/*.parquet | head -n 1)" "$work/odd/day=2025-12-23/zz.parquet"
  before=$(listing)
  pq --append odd day3.bin
  expect_status 2
  expect_err "flp-parquet: odd: its part-files do not all have the same columns; nothing written"
  nothing_left "$before"
  rm -r odd
  # a dataset of other columns (no file_sha256): said as such
  mkdir -p foreign/day=2025-12-22
  duckdb_sql "COPY (SELECT 1 AS a) TO '$work/foreign/day=2025-12-22/x.parquet' (FORMAT parquet)" || fail "the foreign part"
  before=$(listing)
  pq --append foreign day3.bin
  expect_status 2
  expect_err "flp-parquet: foreign: its columns are not those flp-parquet writes (a INTEGER, day DATE); nothing written"
  nothing_left "$before"
  rm -r foreign
  before=$(listing)
  pq ds day2.bin  # without --append a dataset is never added to
  expect_status 2
  expect_err "flp-parquet: ds: exists and is not an empty folder; nothing written"
  nothing_left "$before"
}
case_unfinished() {  # a run killed (kill -9) after moving some of its part-files: the next --append removes them, loads again
  day_records 2025-12-22 40 day1.bin
  day_records 2025-12-23 60 day2.bin
  FLP_PARQUET_CHUNK_BYTES=20000 pq --append ds day1.bin
  expect_status 0
  cp -a ds whole
  FLP_PARQUET_CHUNK_BYTES=20000 pq --append whole day2.bin
  expect_status 0
  # what the kill leaves: some of the new part-files in ds, no load file
  # listing them, a load file half written
  (cd whole && find . -name '*.parquet' | sort) >whole.list
  (cd ds && find . -name '*.parquet' | sort) >ds.list
  new=$(comm -23 whole.list ds.list)
  [ "$(echo "$new" | wc -l)" -ge 4 ] || fail "too few parts: $new"
  for part in $(echo "$new" | head -n 3); do
    mkdir -p "ds/$(dirname "$part")" && cp "whole/$part" "ds/$part"
  done
  echo '{"inputs": [' >ds/_loads/.half.json
  pq --append ds day2.bin
  expect_status 0
  [ "$(cat out)" = "ds: added 1200 fixes in 1 day folder of Parquet" ] || fail "said: $(cat out)"
  expect_err "flp-parquet: ds: removed 3 part-files of a run that did not end (listed in no _loads file)"
  [ -e ds/_loads/.half.json ] && fail "the half-written load file was left"
  polars ds day1.bin day2.bin
  duckdb_reads ds day1.bin day2.bin
  # a dataset made before the load files: every part of it kept, its inputs still refused
  pq one day1.bin
  expect_status 0
  rm -r one/_loads
  pq --append one day2.bin
  expect_status 0
  pq --append one day1.bin
  expect_status 2
  expect_err "flp-parquet: day1.bin: already in one (loaded as day1.bin, the same SHA-256); nothing written"
  polars one day1.bin day2.bin
}
case_synced() {  # a dataset made, and one added to: every file and folder renamed into place synced first, its folder after
  day_records 2025-12-22 40 day1.bin
  day_records 2025-12-23 60 day2.bin
  command -v strace >/dev/null || { echo "SKIPPED: no strace (make deps installs it)"; exit 77; }
  for args in "ds day1.bin" "--append ds day2.bin"; do
    # shellcheck disable=SC2086
    strace -f -qq -o trace -e trace=openat,open,fsync,fdatasync,rename,renameat,renameat2,close \
      "$parquet" $args >out 2>err || fail "$args: exit $?: $(cat err)"
    python3 "$here/../../tests/doors/synced_rename.py" trace >synced || fail "$args: $(tail -1 synced)"
  done
}

case_full() {  # a full disk and a file-size limit: one line naming the folder and the system's reason, nothing left
  day_records 2025-12-22 400 big.bin
  mkdir small && mount -t tmpfs -o size=1m tmpfs small 2>/dev/null ||
    { echo "SKIPPED: cannot mount a small tmpfs here"; exit 77; }
  trap 'umount "$PWD/small" 2>/dev/null' EXIT
  pq small/ds big.bin
  expect_status 1
  expect_err "flp-parquet: cannot write the CSV view's chunks in $PWD/small: No space left on device"
  [ -z "$(ls -A small)" ] || fail "left in small/: $(ls -A small)"
  # Its messages through a pipe, which no file-size limit bounds.
  (ulimit -f 512; "$parquet" ds big.bin 2>&1 >/dev/null) | cat >err
  [ "$(cat err)" = "flp-parquet: cannot write the CSV view's chunks in $PWD: File too large" ] || fail "said: $(cat err)"
  [ ! -e ds ] && ! ls -A | grep -q '^\.flp-parquet-' || fail "a dataset or a temporary was left"
}

case_formula_names() {  # inputs named as spreadsheet formulas: the dataset's file column holds each exact name
  day_records 2025-12-22 10 "=HYPERLINK(x).bin"
  day_records 2025-12-23 10 "'q.bin"
  day_records 2025-12-24 10 "@SUM(1).bin"
  pq ds "=HYPERLINK(x).bin" "'q.bin" "@SUM(1).bin"
  expect_status 0
  duckdb_reads ds "=HYPERLINK(x).bin" "'q.bin" "@SUM(1).bin"
  polars ds "=HYPERLINK(x).bin" "'q.bin" "@SUM(1).bin"
}

case_address_space() {  # a ulimit -v too small for node to start: one line and exit 2, not a trap, nothing made
  day_records 2025-12-22 10 r.bin
  before=$(listing)
  (ulimit -v 1000000; "$parquet" ds r.bin >out 2>err); status=$?
  expect_status 2
  expect_err "flp-parquet: node cannot start within the address space ulimit -v allows (1000000 KB)"
  nothing_left "$before"
}

case_out_not_utf8() {  # an OUT_DIR whose name is not UTF-8: refused, no folder made under another name
  day_records 2025-12-22 2 r.bin
  before=$(listing)
  pq "$(printf 'q\351')" r.bin
  expect_status 2
  grep -q ": a name that is not UTF-8 (or holds U+FFFD); rename it; nothing written$" err || fail "said: $(cat err)"
  nothing_left "$before"
}

case_dashes() {  # records whose names begin with "-": after "--" they are records, never options
  day_records 2025-12-22 10 ./--svg
  day_records 2025-12-23 10 ./-x.bin
  day_records 2025-12-24 10 ./--force
  day_records 2025-12-25 10 plain.bin
  sums=$(sha256sum -- * | sort)
  pq -- ds --svg -x.bin --force plain.bin
  expect_status 0
  [ "$(cat out)" = "ds: 800 fixes in 4 day folders of Parquet" ] || fail "said: $(cat out)"
  [ "$(sha256sum -- --svg -x.bin --force plain.bin *.csv | sort)" = "$(echo "$sums" | grep -v ' out$\| err$')" ] ||
    fail "a record or another file changed"
  polars ds --svg -x.bin --force plain.bin
  duckdb_reads ds --svg -x.bin --force plain.bin
  pq ds2 -- plain.bin --force  # "--" after OUT_DIR
  expect_status 0
  [ "$(cat out)" = "ds2: 400 fixes in 2 day folders of Parquet" ] || fail "said: $(cat out)"
  pq --append ds -- -x.bin
  expect_status 2
  expect_err "flp-parquet: -x.bin: already in ds (loaded as -x.bin, the same SHA-256); nothing written"
  # an option, or such a name, after OUT_DIR without "--": refused
  before=$(listing)
  for args in "new --svg plain.bin" "new plain.bin --append" "new plain.bin -x.bin"; do
    pq $args
    expect_status 2
    bad=$(echo "$args" | grep -o -- ' -[^ ]*' | head -n 1 | tr -d ' ')
    expect_err "flp-parquet: $bad: an option after OUT_DIR, or a record whose name begins with \"-\" (options come first; \"--\" before such names); usage: flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS..."
  done
  nothing_left "$before"
  pq --help
  expect_status 0
  [ "$(cat out)" = "usage: flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS..." ] || fail "--help said: $(cat out)"
}
case_live() {  # what a user meets with files at work: a record file written to meanwhile, kill -9, odd names, full streams
  # 1. a record file appended to while it is read: refused, nothing written
  #    (its load would name bytes it does not hold), and loads once whole
  day_records 2025-12-22 40 live.bin
  day_records 2025-12-23 5 more.bin
  decode_stub appending-decode '"$decode" "$@"; s=$?; cat more.bin >>live.bin; exit $s'
  cat live.bin more.bin >live.after  # what the writer leaves
  FLP_DECODE=$PWD/appending-decode "$parquet" ds live.bin >out 2>err
  status=$?
  expect_status 1
  expect_err "flp-parquet: live.bin: changed while it was read (a writer at work on it?); nothing written: load it once it is whole, or a copy of it"
  cmp -s live.bin live.after || fail "live.bin is not its bytes and the writer's"
  [ ! -e ds ] || fail "a dataset was made"
  ls -A | grep -q '^\.flp-parquet-' && fail "a temporary folder was left"
  pq ds live.bin
  expect_status 0
  polars ds live.bin
  rm -r ds
  #    so is one rewritten in place, its size the same (mtime tells it)
  decode_stub rewriting-decode '"$decode" "$@"; s=$?; printf x | dd of=live.bin bs=1 seek=100 conv=notrunc 2>/dev/null; exit $s'
  touch -d '2020-01-01' live.bin  # a whole second from now, whatever the clock's grain
  { head -c 100 live.bin; printf x; tail -c +102 live.bin; } >live.after
  FLP_DECODE=$PWD/rewriting-decode "$parquet" ds2 live.bin >out 2>err
  status=$?
  expect_status 1
  expect_err "flp-parquet: live.bin: changed while it was read (a writer at work on it?); nothing written: load it once it is whole, or a copy of it"
  cmp -s live.bin live.after || fail "live.bin is not its bytes with the writer's one"
  [ ! -e ds2 ] || fail "a dataset was made"
  ls -A | grep -q '^\.flp-parquet-' && fail "a temporary folder was left"
  # 2. kill -9 of flp-parquet: split and flp-decode stop with it, once the
  #    chunk being cut is whole (the temporary folder is left, as the README says)
  records 3000 big.bin
  FLP_PARQUET_CHUNK_BYTES=20000 "$parquet" ds big.bin >out 2>err &
  pid=$!
  for _ in $(seq 600); do
    [ -n "$(find .flp-parquet-*/dataset -name '*.parquet' 2>/dev/null)" ] && break
    sleep 0.05
  done
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  sleep 3
  first=$(find .flp-parquet-* -name 'chunk-*' | wc -l)
  sleep 2
  then=$(find .flp-parquet-* -name 'chunk-*' | wc -l)
  echo "chunks left after kill -9: $first, then $then"
  # three on disk and the one being cut, which cat finishes
  [ "$first" -le 4 ] && [ "$then" = "$first" ] || fail "chunks were cut after the kill: $first, then $then"
  pgrep -f "$PWD/.flp-parquet-" >/dev/null && fail "split runs on: $(pgrep -af "$PWD/.flp-parquet-")"
  rm -rf .flp-parquet-* ds
  # 3. a record name with a line break among several: refused in one line
  records 7 r.bin
  cp r.bin $'new\nline.bin'
  day_records 2025-12-24 3 other.bin
  before=$(listing)
  pq ds $'new\nline.bin' other.bin
  expect_status 2
  expect_err 'flp-parquet: "new\nline.bin": a name with a line break cannot be one of several records (its file cells would break the chunks); load it alone, or rename it; nothing written'
  nothing_left "$before"
  pq ds $'new\nline.bin'  # alone it has no file cells in the chunks
  expect_status 0
  rm -r ds
  # 4. FLP_PARQUET_CHUNK_BYTES that is no size: a usage error, nothing written
  before=$(listing)
  for bad in abc 10k 0 330 -5 16383 99999999999999999999; do
    FLP_PARQUET_CHUNK_BYTES=$bad "$parquet" ds r.bin >out 2>err
    status=$?
    expect_status 2
    expect_err "flp-parquet: FLP_PARQUET_CHUNK_BYTES: '$bad' is not a number of bytes of at least 16384"
  done
  nothing_left "$before"
  for good in 16384 99999; do
    FLP_PARQUET_CHUNK_BYTES=$good pq ds r.bin
    expect_status 0
    rm -r ds
  done
  # 5. standard output full: the dataset is written, and the run says so, status 1
  "$parquet" ds r.bin >/dev/full 2>err
  status=$?
  expect_status 1
  expect_err "flp-parquet: cannot write to standard output: No space left on device (ds: the dataset is written)"
  polars ds r.bin
  # 6. standard output or error a file inside the dataset (a part, a load
  #    file): refused, and the dataset keeps its bytes
  day_records 2025-12-26 3 next.bin
  part=$(ls ds/day=*/*.parquet | head -n 1) load=$(ls ds/_loads/*.json | head -n 1)
  before=$(listing)
  "$parquet" --append ds next.bin >>"$part" 2>err
  status=$?
  expect_status 2
  expect_err "flp-parquet: standard output is a file in ds; nothing written"
  "$parquet" --append ds next.bin 2>>"$load" >out
  status=$?
  expect_status 2
  [ "$(cat out)" = "flp-parquet: standard error is a file in ds; nothing written" ] || fail "said: $(cat out)"
  nothing_left "$before"
  # 7. a file in _loads that is no load file: said, naming it, status 1
  echo '{}' >ds/_loads/notes.json
  before=$(listing)
  pq --append ds next.bin
  expect_status 1
  expect_err "flp-parquet: ds/_loads/notes.json: not a load file of flp-parquet (no inputs and parts); nothing written"
  nothing_left "$before"
  rm ds/_loads/notes.json && mkdir ds/_loads/sub.json
  pq --append ds next.bin
  expect_status 1
  expect_err "flp-parquet: ds/_loads/sub.json: not a load file of flp-parquet (EISDIR); nothing written"
  rmdir ds/_loads/sub.json
  mkfifo ds/_loads/fifo.json  # read, it would be waited on for ever
  pq --append ds next.bin
  expect_status 1
  expect_err "flp-parquet: ds/_loads/fifo.json: not a load file of flp-parquet (not a regular file); nothing written"
  rm ds/_loads/fifo.json
  # 8. standard error a pipe, standard output a device: the words still go to standard error
  words=$("$parquet" --gzip ds r.bin 2>&1 >/dev/null | cat)
  [ "$words" = "flp-parquet: unknown option --gzip; usage: flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS..." ] ||
    fail "into a pipe: '$words'"
  polars ds r.bin
  # 9. run through a symbolic link to it (a link on the PATH): it finds its modules
  ln -s "$parquet" fp
  ./fp linked r.bin >out 2>err
  status=$?
  expect_status 0
  polars linked r.bin
}
case_many() {  # a dataset of years of parts (16,000): --append still checks every one, and adds to it
  day_records 2025-12-22 40 day1.bin
  day_records 2025-12-23 5 day2.bin
  day_records 2025-12-24 5 day3.bin
  pq ds day1.bin
  expect_status 0
  part=$(ls ds/day=2025-12-22/*.parquet | head -n 1) case_dir=$PWD
  # 16,000 parts in all, a multiple of the 2,000 read at a time (links: not
  # of DuckDB's names, so kept and checked; DuckDB's metadata of all at once
  # outgrew its memory), and one more with its speed a DOUBLE, sorting last
  mkdir ds/day=2025-12-23
  python3 -c '
import glob, os, sys
links = 16000 - len(glob.glob("ds/**/*.parquet", recursive=True))
for d in range(30):
    day = "ds/day=2025-11-%02d" % (d + 1)
    os.makedirs(day)
    for k in range(links * d // 30, links * (d + 1) // 30):
        os.link(sys.argv[1], "%s/copy-%d.parquet" % (day, k))' "$part"
  odd_part "$case_dir/$part" "$case_dir/ds/day=2025-12-23/zz-odd.parquet"
  before=$(listing)
  pq --append ds day2.bin
  expect_status 2
  expect_err "flp-parquet: ds: its part-files do not all have the same columns; nothing written"
  nothing_left "$before"
  rm ds/day=2025-12-23/zz-odd.parquet
  rmdir ds/day=2025-12-23
  pq --append ds day3.bin
  expect_status 0
  [ "$(cat out)" = "ds: added 100 fixes in 1 day folder of Parquet" ] || fail "said: $(cat out)"
  [ "$(find ds -name '*.parquet' | wc -l)" = 16001 ] || fail "parts: $(find ds -name '*.parquet' | wc -l)"
}
case_grown() {  # a record file that grew since it was loaded: refused, and its new bytes load on their own
  day_records 2025-12-22 40 day1.bin
  day_records 2025-12-23 60 day2.bin
  day_records 2025-12-24 5 day3.bin
  day_records 2025-12-25 50 day4.bin
  # loads larger and smaller than day1 before it: the prefixes are cut in order
  pq --append ds day4.bin
  expect_status 0
  pq --append ds day1.bin
  expect_status 0
  cat day1.bin day2.bin >grown.bin
  cat day1.bin day3.bin >d13.bin
  before=$(listing)
  for input in grown.bin d13.bin; do
    pq --append ds "$input"
    expect_status 2
    expect_err "flp-parquet: $input: begins with the whole of day1.bin, already in ds (it extends it); nothing written"
  done
  for inputs in "day1.bin d13.bin" "d13.bin day1.bin"; do  # the longer one first too: the cuts sorted
    pq --append fresh $inputs
    expect_status 2
    expect_err "flp-parquet: d13.bin: begins with the whole of day1.bin, given too (it extends it); nothing written"
  done
  nothing_left "$before"
  tail -c +$(($(stat -c %s day1.bin) + 1)) grown.bin >new-part.bin
  pq --append ds new-part.bin
  expect_status 0
  polars ds day4.bin day1.bin new-part.bin
  # a file longer than the 8 MB read at a time, cut past the first read
  records 5000 long.bin
  records 5010 longer.bin
  pq --append big long.bin
  expect_status 0
  pq --append big longer.bin
  expect_status 2
  expect_err "flp-parquet: longer.bin: begins with the whole of long.bin, already in big (it extends it); nothing written"
  # a file loaded with a cut (long.bin's size) inside its second read: its own SHA-256 still whole
  cat day2.bin long.bin >mixed.bin
  pq --append big mixed.bin
  expect_status 0
  polars big long.bin mixed.bin
}
case_files() {  # the file column on every row, with one input and with two
  day_records 2025-12-22 10 a.bin
  day_records 2025-12-23 10 b.bin
  pq one a.bin
  expect_status 0
  polars one a.bin
  pq two a.bin b.bin
  expect_status 0
  polars two a.bin b.bin
  duckdb_reads two a.bin b.bin
  # the checks see a difference: a dataset against other records of the same name
  mkdir other && cp b.bin other/a.bin
  (cd other && node "$here/polars_reads.mjs" ../one a.bin >/dev/null 2>&1) && fail "Polars' check passed other records"
  (cd "$here" && node same_rows.mjs "$work/one" "$work/other" a.bin >/dev/null 2>&1) &&
    fail "DuckDB's check passed other records"
  true
}
case_calendar() {  # days outside the years 1 to 9999: the null day partition, day a DATE elsewhere
  printf 'batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags\n0,1766400000000,48.1,11.5,500,1,0,5,ff7\n0,253402300800000,48.2,11.5,500,1,0,5,ff7\n1,-62135596800001,48.3,11.5,500,1,0,5,ff7\n1,253402300799999,48.4,11.5,500,1,0,5,ff7\n1,-62135596800000,48.5,11.5,500,1,0,5,ff7\n' >c.csv
  python3 "$testdata/make_records.py" c.csv c.bin
  pq ds c.bin
  expect_status 0
  [ "$(cat out)" = "ds: 5 fixes in 4 day folders of Parquet; 2 fixes outside the years 1 to 9999, written with a null day, in day=__HIVE_DEFAULT_PARTITION__ (time holds it)" ] ||
    fail "said: $(cat out)"
  [ "$(ls ds | grep "^day=" | LC_ALL=C sort | tr '\n' ' ')" = "day=0001-01-01 day=2025-12-22 day=9999-12-31 day=__HIVE_DEFAULT_PARTITION__ " ] ||
    fail "folders: $(ls ds)"
  polars ds c.bin
  duckdb_reads ds c.bin
  # no fix with a day: refused (day would read as text), but added to a dataset with days
  printf 'batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags\n0,253402300800000,48.2,11.5,500,1,0,5,ff7\n0,9000000000000000000,48.2,11.5,500,1,0,5,ff7\n' >o.csv
  python3 "$testdata/make_records.py" o.csv o.bin
  before=$(listing)
  for mode in "" --append; do
    pq $mode dayless o.bin
    expect_status 2
    expect_err "flp-parquet: no fix with a day in the years 1 to 9999: day would read as text, not a DATE (its only folder day=__HIVE_DEFAULT_PARTITION__); nothing written"
  done
  nothing_left "$before"
  pq --append ds o.bin
  expect_status 0
  grep -qF "ds: added 2 fixes in 1 day folder of Parquet; 1 fix with a time beyond" out || fail "said: $(cat out)"
  polars ds c.bin o.bin
}
case_chunks() {  # many chunks of whole lines: every row once, and no more than three chunks on disk
  records 300 r.bin
  # split as it is, but each chunk's filter first counts the chunks still on
  # disk beside it (DuckDB at work on them): at most two, three with the new one
  mkdir stub
  cat >stub/split <<'STUB'
#!/bin/bash
args=()
while [ $# -gt 0 ]; do
  if [ "$1" = --filter ]; then
    args+=(--filter "ls \"\$(dirname \"\$FILE\")\" | grep -c '^chunk-' >>\"\$CHUNKS_SEEN\"; $2"); shift 2
  else
    args+=("$1"); shift
  fi
done
exec "$REAL_SPLIT" "${args[@]}"
STUB
  chmod +x stub/split
  CHUNKS_SEEN=$PWD/seen REAL_SPLIT=$(command -v split) PATH=$PWD/stub:$PATH FLP_PARQUET_CHUNK_BYTES=50000 \
    "$parquet" ds r.bin >out 2>err || fail "$(cat err)"
  seen=$(sort -n seen | uniq -c | tr -s ' \n' ' ')
  echo "chunks on disk as the next is cut (how often, how many):$seen"
  [ "$(wc -l <seen)" -gt 20 ] || fail "not cut into chunks: $(wc -l <seen)"
  [ "$(sort -n seen | tail -1)" -le 2 ] || fail "more than two chunks on disk as the next is cut:$seen"
  [ "$(find ds -name '*.parquet' | wc -l)" -gt 20 ] || fail "not cut into chunks: $(find ds -name '*.parquet' | wc -l) files"
  polars ds r.bin
}
case_compression() {  # zstd with v2 pages by default, snappy with v1 pages with --snappy
  records 7 r.bin
  pq z r.bin
  expect_status 0
  pq --snappy s r.bin
  expect_status 0
  (cd "$here" && node --input-type=module -e "$pages_js" "$work/z" ZSTD some) || fail "the default dataset"
  (cd "$here" && node --input-type=module -e "$pages_js" "$work/s" SNAPPY none) || fail "the --snappy dataset"
  polars s r.bin
  # --append keeps the dataset's compression: another is refused
  day_records 2025-12-22 5 r2.bin
  before=$(listing)
  pq --append s r2.bin
  expect_status 2
  expect_err "flp-parquet: s: its part-files are snappy, this run would write zstd (append with --snappy); nothing written"
  pq --snappy --append z r2.bin
  expect_status 2
  expect_err "flp-parquet: z: its part-files are zstd, this run would write snappy (append without --snappy); nothing written"
  nothing_left "$before"
  pq --append --snappy s r2.bin
  expect_status 0
  (cd "$here" && node --input-type=module -e "$pages_js" "$work/s" SNAPPY none) || fail "the --snappy dataset appended to"
  pq --gzip g r.bin
  expect_status 2
  expect_err "flp-parquet: unknown option --gzip; usage: flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS..."
}
case_schema() {  # the dataset's columns held against flp-decode --schema json: a difference fails the run, nothing made
  records 7 r.bin
  # schema_stub NAME SED: an flp-decode at NAME whose --schema json goes through SED
  schema_stub() {
    printf '#!/bin/sh\ndecode=%s\ncase "$1" in --schema) "$decode" "$@" | sed %s; exit 0 ;; esac\nexec "$decode" "$@"\n' \
      "$decode" "'$2'" >"$1"
    chmod +x "$1"
  }
  schema_stub wider 's/"maximum": 19}/"maximum": 300}/'
  schema_stub more 's/^  "flags": /  "satellites": {"type": "integer", "minimum": 0, "maximum": 255},\n  "flags": /'
  schema_stub text 's/^ "title"/ title/'
  before=$(listing)
  FLP_DECODE=$PWD/wider "$parquet" ds r.bin >out 2>err
  status=$?
  expect_status 1
  expect_err "flp-parquet: flp-decode's columns are not those of $here/dataset.json: index: {\"type\":\"integer\",\"minimum\":0,\"maximum\":300} is not UTINYINT; nothing written"
  FLP_DECODE=$PWD/more "$parquet" ds r.bin >out 2>err
  status=$?
  expect_status 1
  grep -qx "flp-parquet: flp-decode's columns are not those of $here/dataset.json: its columns are record, index, .*, elapsed_realtime_uncertainty_ns, satellites, flags; the dataset's record, index, .*, elapsed_realtime_uncertainty_ns, flags; nothing written" err ||
    fail "said: $(cat err)"
  FLP_DECODE=$PWD/text "$parquet" ds r.bin >out 2>err
  status=$?
  expect_status 1
  grep -qx "flp-parquet: $PWD/text --schema json: not JSON (.*)" err || fail "said: $(cat err)"
  [ ! -e ds ] || fail "a dataset was made"
  nothing_left "$before"
  # the real one agrees: the run writes
  pq ds r.bin
  expect_status 0
  polars ds r.bin
}
if [ "${1:-}" = --list ]; then
  declare -F | sed -n 's/^declare -f case_//p'
  exit 0
fi
decode=$1 sample=$2 work=$3 case_name=${4:-views}
[ -z "${5:-}" ] || export FLP_DOORS=$5
export FLP_DECODE=$decode
here=$(cd "$(dirname "$0")" && pwd)
testdata=$(cd "$here/../flp-decode/testdata" && pwd)
if ! command -v node >/dev/null || [ ! -d "$here/node_modules/@duckdb/node-api" ]; then
  echo "SKIPPED: @duckdb/node-api is not installed in $here (make deps installs it from the npm registry)"
  exit 77
fi
[ "$case_name" = views ] || work="$work/$case_name"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
parquet="$here/flp-parquet"
if [ "$case_name" != views ]; then
  declare -F "case_$case_name" >/dev/null || fail "unknown case $case_name"
  "case_$case_name"
  echo "$case_name: passed"
  exit 0
fi

# 30,000 fixes of whole accuracy, then one of 3.5; a NaN speed, a saturated
# uncertainty (2^64 - 1), a time before 1970, two days.
python3 - <<'PY' >fixes.csv
print("batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags,uncertainty_ns")
t = 1766400000000
for i in range(30000):
    print(f"{i // 20},{t + 1000 * i},48.85,2.29,35.0,1.5,10.0,{3 + i % 5}.0,fff,1500000")
n = 30000 // 20
print(f"{n},{t + 86400000},48.85,2.29,35.0,NaN,10.0,3.5,fff,18446744073709551615")
print(f"{n},-1000,48.85,2.29,35.0,1.5,10.0,4.0,fff,1500000")
PY
python3 "$testdata/make_records.py" fixes.csv r.bin || fail "make_records"
# NaN, Infinity and -Infinity in every float column among the first rows
# (the rows a guesser samples), a saturated uncertainty and one time before
# 1970 among them.
python3 - <<'PY' >nf.csv
print("batch,time_ms,latitude,longitude,altitude,speed,bearing,accuracy,flags,uncertainty_ns,"
      "vertical_accuracy,speed_accuracy,bearing_accuracy,conformity_index")
kinds = ["NaN", "inf", "-inf"]
for i in range(200):
    v = [f"{1 + i % 7}.25"] * 10
    if i < 60:
        v[i % 10] = kinds[i % 3]
    t = -1000 if i == 5 else 1766400000000 + 1000 * i
    u = 18446744073709551615 if i == 3 else 1500000
    print(f"{i // 20},{t},{','.join(v[:6])},fff,{u},{','.join(v[6:])}")
PY
python3 "$testdata/make_records.py" nf.csv nf.bin || fail "make_records nf"
"$decode" --jsonl nf.bin >nf.jsonl && "$decode" --csv nf.bin >nf-view.csv || fail "flp-decode nf"
FLP_DECODE=$decode "$here/flp-parquet" nf-pq nf.bin || fail "flp-parquet nf"
"$decode" --jsonl r.bin >r.jsonl && "$decode" --csv r.bin >r.csv || fail "flp-decode"
"$decode" --schema duckdb >columns.jsonl && "$decode" --schema duckdb --csv >columns.csv || fail "--schema"
FLP_DECODE=$decode "$here/flp-parquet" pq r.bin || fail "flp-parquet"
FLP_DECODE=$decode "$here/flp-parquet" pq r.bin 2>err && fail "flp-parquet wrote over its folder"
grep -q "pq: exists and is not an empty folder; nothing written" err || fail "$(cat err)"
"$decode" --jsonl "$sample" >sample.jsonl || fail "flp-decode sample"
FLP_DECODE=$decode "$here/flp-parquet" sample-pq "$sample" || fail "flp-parquet sample"
cd "$here" && exec node test_duckdb.mjs "$work"
