#!/usr/bin/env bash
# Runs every case of one class that the table of every function gives
# (table_cases.h), each in a JVM of its own, and checks ART's verdict with
# expect_verdict.sh. Usage:
#   table_cases.sh CLASS JDK[:bare] LISTER EXPECT_VERDICT java ARGS...
# where "java ARGS... FUNCTION CASE" runs one case (":bare": without
# -Xcheck:jni).
set -uo pipefail
class=$1 jdk=$2 lister=$3 expect=$4
shift 4
# shellcheck disable=SC2046  # "17:bare" is the lister's "17 bare"
cases=$("$lister" "$class" $(tr ':' ' ' <<<"$jdk")) || { echo "the lister failed"; exit 1; }
if [ -z "$cases" ]; then
  echo "no row of the table has $class"
  exit 1
fi
total=0 failed=0
while IFS='|' read -r call rule verdict; do
  total=$((total + 1))
  # shellcheck disable=SC2086  # the call is "FUNCTION CASE"
  if ! out=$(bash "$expect" "$rule" "$verdict" 1 "$@" $call 2>&1); then
    failed=$((failed + 1))
    printf '%s: FAILED (%s, %s)\n%s\n' "$call" "$rule" "$verdict" "$out"
  fi
done <<<"$cases"
echo "$class: $((total - failed)) of $total cases give ART's verdict"
[ "$failed" -eq 0 ]
