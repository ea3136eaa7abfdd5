#!/usr/bin/env bash
# Runs one JVM test and judges what -Xcheck:jni said. Its warnings about JNI
# calls made without checking for exceptions are expected: the library does
# not test JNI results. Any other -Xcheck:jni warning or error fails the test.
# Usage: run_jvm.sh OUTPUT_FILE java ARGS...
set -uo pipefail
out=$1
shift
"$@" >"$out" 2>&1
rc=$?
expected='^WARNING in native method: JNI call made without checking exceptions when required to from '
warnings=$(grep -c '^WARNING in native method:' "$out")
unexpected=$(grep '^WARNING in native method:' "$out" | grep -Ev "$expected" | sort | uniq -c)
errors=$(grep -E 'FATAL ERROR in native method|JNI ERROR|^ERROR in native method' "$out" | sort | uniq -c)
grep -v -E '^WARNING in native method:|^	at ' "$out"
if [ -z "$unexpected" ]; then
  echo "-Xcheck:jni: $warnings warnings, all of the expected kind (JNI call made without checking exceptions)"
fi
if [ -n "$unexpected" ]; then echo "unexpected -Xcheck:jni warnings:"; echo "$unexpected"; rc=1; fi
if [ -n "$errors" ]; then echo "-Xcheck:jni errors:"; echo "$errors"; rc=1; fi
exit $rc
