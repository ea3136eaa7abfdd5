#!/usr/bin/env bash
# Every tracked C and C++ file (.c, .cc, .cpp, .h) against the repository's
# .clang-format, with Debian's clang-format (14): the files that are not
# formatted as it would format them are named, with what it would change,
# and the status is 1. Nothing is written.
#
# No file is left out: the build writes its generated sources (the JNI slot
# names, the page's text) into build/, never into the tree, and the tree
# holds no third-party code; jni/platform/ holds the project's own headers
# of the platform's interfaces. A table aligned by hand keeps its shape
# between "// clang-format off" and "// clang-format on".
# Usage: check_format.sh [CLANG_FORMAT]   (run from anywhere in the clone)
set -uo pipefail
format=${1:-clang-format}
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)" || exit 2
command -v "$format" >/dev/null || { echo "check_format.sh: no $format (make deps installs clang-format)" >&2; exit 2; }
bad=0 total=0
while IFS= read -r -d '' file; do
  total=$((total + 1))
  if ! "$format" --style=file --dry-run --Werror "$file" 2>/dev/null; then
    bad=$((bad + 1))
    echo "$file: not formatted as .clang-format says; clang-format -i $file would change:"
    "$format" --style=file "$file" | diff -u "$file" - | sed -n '3,$p' | head -20
  fi
done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h')
if [ "$bad" -ne 0 ]; then
  echo "clang-format: $bad of $total C and C++ files are not formatted as .clang-format says"
  exit 1
fi
echo "clang-format: all $total C and C++ files formatted as .clang-format says"
