#!/usr/bin/env bash
# Android.bp is what Soong's own formatter would write: bpfmt parses it and
# has nothing to change.
# Usage: check_android_bp.sh ANDROID_BP
set -uo pipefail
diff=$(bpfmt -d "$1" 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ -n "$diff" ]; then
  printf 'bpfmt -d %s (exit %d):\n%s\n' "$1" "$status" "$diff"
  exit 1
fi
grep -q 'default_applicable_licenses' "$1" || { echo "no package { default_applicable_licenses }"; exit 1; }
echo "$1: canonical under bpfmt"
