#!/usr/bin/env bash
# batch-bench's command line: a bad one says what is wrong on its first
# line, then the usage, on standard error; exit status 2, no exception
# trace, nothing on standard output, the log file not made.
# Usage: test_usage.sh CASE BATCH_BENCH WORK_DIR
set -uo pipefail
case_name=$1 bench=$2 work=$3
dir="$work/$case_name"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
log=v.log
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
  *) echo "no case $case_name" >&2; exit 2 ;;
esac
"$bench" "${args[@]}" >out 2>err
status=$?
fail() { echo "FAIL: $case_name: $*"; echo "--- stderr:"; cat err; exit 1; }
[ $status -eq 2 ] || fail "exit $status, not 2"
[ "$(head -n 1 err)" = "$first" ] || fail "first line is not: $first"
grep -q '^usage: batch-bench LOG_FILE table$' err || fail "no usage"
grep -q 'Exception\|	at ' err && fail "an exception trace"
[ ! -s out ] || fail "standard output: $(cat out)"
[ ! -e "$log" ] || fail "the log file was made"
[ ! -e r.bin ] || fail "the record file was made"
echo "$case_name: passed"
