#!/usr/bin/env bash
# batch-bench's command line: a bad one says what is wrong on its first
# line, then the usage, on standard error; exit status 2, no exception
# trace, nothing on standard output, the log file not made.
# Usage: test_usage.sh --list | test_usage.sh CASE BATCH_BENCH WORK_DIR
set -uo pipefail
# --list names the cases, one a line, for CMake: the arms of the case below
# (two spaces in, "NAME)" or "NAME|NAME)"), read from this file.
if [ "${1:-}" = --list ]; then sed -n 's/^  \([a-z0-9_|]*\))\( .*\)\{0,1\}$/\1/p' "$0" | tr '|' '\n'; exit; fi
case_name=$1 bench=$2 work=$3
dir="$work/$case_name"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
log=v.log
usage=yes  # the usage follows the first line (not after a log file that cannot be opened)
case $case_name in
  no_arguments)        args=() ; first="batch-bench: a LOG_FILE and a mode are needed" ;;
  log_file_only)       args=("$log") ; first="batch-bench: a LOG_FILE and a mode are needed" ;;
  no_such_mode)        args=("$log" thread) ; first="batch-bench: no mode 'thread'" ;;
  table_extra)         args=("$log" table 3) ; first="batch-bench: table takes no further argument" ;;
  smoke_extra)         args=("$log" smoke 3) ; first="batch-bench: smoke takes no further argument" ;;
  threads_not_number)  args=("$log" threads two) ; first="batch-bench: SECONDS must be a positive number, not 'two'" ;;
  threads_negative)    args=("$log" threads -1) ; first="batch-bench: SECONDS must be a positive number, not '-1'" ;;
  threads_extra)       args=("$log" threads 1 2) ; first="batch-bench: threads takes at most SECONDS_PER_THREAD_COUNT" ;;
  rate_missing)        args=("$log" rate 2) ; first="batch-bench: rate takes THREADS and SECONDS" ;;
  rate_not_number)     args=("$log" rate x 2) ; first="batch-bench: THREADS must be a positive number, not 'x'" ;;
  rate_fraction)       args=("$log" rate 1.5 2) ; first="batch-bench: THREADS must be a whole number of threads, not '1.5'" ;;
  rate_zero_seconds)   args=("$log" rate 2 0) ; first="batch-bench: SECONDS must be a positive number, not '0'" ;;
  rate_nan_seconds)    args=("$log" rate 2 NaN) ; first="batch-bench: SECONDS must be a positive number, not 'NaN'" ;;
  record_file_missing) args=("$log" record-file) ; first="batch-bench: record-file takes RECORD_FILE [SECONDS_PER_THREAD_COUNT]" ;;
  record_file_seconds) args=("$log" record-file r.bin 0x) ; first="batch-bench: SECONDS must be a positive number, not '0x'" ;;
  replay_floor_missing) args=("$log" replay-floor) ; first="batch-bench: replay-floor takes SECONDS" ;;
  rate_seconds_huge)   args=("$log" rate 1 1e9) ; first="batch-bench: SECONDS must be below 1000000, not '1e9'" ;;
  rate_threads_many)   args=("$log" rate 5000 1) ; first="batch-bench: THREADS must be at most 4096, not '5000'" ;;
  record_file_text)    echo "a text file of the user's" >r.bin; cp r.bin kept
                       args=("$log" record-file r.bin 0.1)
                       first="batch-bench: RECORD_FILE r.bin exists and is not empty; it would be emptied (name a new file)" ;;
  record_file_empty_name) args=("$log" record-file '' 0.1) ; first="batch-bench: RECORD_FILE is an empty name" ;;
  record_file_directory) mkdir r.d; args=("$log" record-file r.d 0.1) ; first="batch-bench: RECORD_FILE r.d is a directory" ;;
  log_empty_name)      args=('' smoke) ; usage=no; first="batch-bench: cannot append the log lines to '': the name is empty" ;;
  log_no_dir)          args=(/no/such/dir/v.log smoke) ; usage=no
                       first="batch-bench: cannot append the log lines to '/no/such/dir/v.log': No such file or directory" ;;
  *) echo "no case $case_name" >&2; exit 2 ;;
esac
"$bench" "${args[@]}" >out 2>err
status=$?
fail() { echo "FAIL: $case_name: $*"; echo "--- stderr:"; cat err; exit 1; }
[ $status -eq 2 ] || fail "exit $status, not 2"
[ "$(head -n 1 err)" = "$first" ] || fail "first line is not: $first"
if [ $usage = yes ]; then grep -q '^usage: batch-bench LOG_FILE table$' err || fail "no usage"; else [ "$(wc -l <err)" = 1 ] || fail "more than one line"; fi
grep -q 'Exception\|	at ' err && fail "an exception trace"
[ ! -s out ] || fail "standard output: $(cat out)"
[ ! -e "$log" ] || fail "the log file was made"
if [ -e kept ]; then cmp -s r.bin kept || fail "the user's file was harmed"; else [ ! -e r.bin ] || fail "the record file was made"; fi
[ ! -e r.d ] || [ -d r.d ] || fail "the directory was harmed"
echo "$case_name: passed"
