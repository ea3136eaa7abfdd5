#!/usr/bin/env bash
# The benchmark's smoke run under the artcheck agent, as a test: it passes
# when the run exits 0 with nothing -Xcheck:jni or the agent objects to
# (run_jvm.sh's status) and says that every benchmarked call passed.
# Usage: smoke_artcheck.sh BATCH_BENCH VERBOSE_LOG
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(bash "$here/../tests/jvm/run_jvm.sh" "$1" "$2" smoke)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || { echo "FAILED: the smoke run exited $status"; exit 1; }
grep -q 'smoke run under the artcheck agent: every benchmarked call passed' <<<"$out" ||
  { echo "FAILED: the smoke run did not say that every call passed under the agent"; exit 1; }
