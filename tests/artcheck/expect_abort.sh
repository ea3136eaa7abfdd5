#!/usr/bin/env bash
# Runs one misbehaving case under the agent and checks that it failed as ART
# does: exactly one "JNI DETECTED ERROR IN APPLICATION: <what>, in <function>"
# line, matching EXPECTED (an extended regular expression), then the abort.
# An EXPECTED of "-" means the case keeps every rule: it must print nothing
# and exit 0.
# Usage: expect_abort.sh EXPECTED java ARGS...
set -uo pipefail
expected=$1
shift
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
if [ "$expected" = "-" ]; then
  if [ "$status" -ne 0 ] || [ -n "$out" ]; then
    echo "expected silence and exit 0, got exit $status"
    exit 1
  fi
  exit 0
fi
lines=$(printf '%s\n' "$out" | grep -c '^JNI DETECTED ERROR IN APPLICATION: ')
if [ "$lines" -ne 1 ]; then
  echo "expected one 'JNI DETECTED ERROR IN APPLICATION' line, got $lines"
  exit 1
fi
if ! printf '%s\n' "$out" | grep -Eq "^JNI DETECTED ERROR IN APPLICATION: $expected\$"; then
  echo "the line does not match: JNI DETECTED ERROR IN APPLICATION: $expected"
  exit 1
fi
if [ "$status" -ne 134 ]; then
  echo "expected the JVM to abort (exit 134), got exit $status"
  exit 1
fi
