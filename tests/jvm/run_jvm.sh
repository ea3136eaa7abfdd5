#!/usr/bin/env bash
# Runs one JVM test and judges what -Xcheck:jni said. Its warnings about JNI
# calls made without checking for exceptions are expected: the library does
# not test JNI results. Any other -Xcheck:jni warning or error fails the test.
# The expected warnings are counted, not printed (a long run makes millions).
# Usage: run_jvm.sh java ARGS...
set -uo pipefail
"$@" 2>&1 | awk '
  BEGIN { expected = "WARNING in native method: JNI call made without checking exceptions when required to from " }
  /^WARNING in native method:/ {
    if (index($0, expected) == 1) { ok++ } else { bad++; print }
    trace = 1; next
  }
  /^\tat / && trace { next }
  { trace = 0; print }
  /FATAL ERROR in native method|JNI ERROR|^ERROR in native method/ { bad++ }
  END {
    printf "-Xcheck:jni: %d warnings of the expected kind (unchecked exceptions), %d other warnings or errors\n", ok, bad
    exit bad > 0 ? 1 : 0
  }'
status=("${PIPESTATUS[@]}")
[ "${status[0]}" -eq 0 ] && [ "${status[1]}" -eq 0 ]
