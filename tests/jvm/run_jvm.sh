#!/usr/bin/env bash
# Runs one JVM test under -Xcheck:jni (and the artcheck agent). Every JNI
# call of the library is checked, so anything -Xcheck:jni prints (a warning,
# "JNI local refs: N, exceeds capacity", an error) fails the test, and so
# does the agent's "JNI DETECTED ERROR IN APPLICATION" and its abort.
# Usage: run_jvm.sh java ARGS...
set -uo pipefail
"$@" 2>&1 | awk '
  /^WARNING in native method:|^WARNING: JNI |^FATAL ERROR in native method|JNI ERROR|^ERROR in native method|^JNI DETECTED ERROR IN APPLICATION/ {
    bad++; print; next
  }
  { print }
  END {
    printf "-Xcheck:jni: %d warnings or errors\n", bad
    exit bad > 0 ? 1 : 0
  }'
status=("${PIPESTATUS[@]}")
[ "${status[0]}" -eq 0 ] && [ "${status[1]}" -eq 0 ]
