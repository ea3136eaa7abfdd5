#!/usr/bin/env bash
# A shared library that links the door library keeps it private: none of
# keltra_doors' own symbols is exported, nor any instantiation over its
# types, and every export is one of the library's own (PATTERN) or a
# standard-library instantiation the library's own code makes.
# Usage: check_private.sh LIBKELTRA_DOORS.a LIBRARY.so PATTERN
set -euo pipefail
archive=$1 lib=$2 pattern=$3
fail=0
exports=$(readelf --dyn-syms -W "$lib" |
  awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") && $8 != "" {print $8}' | sed 's/@.*//' | sort -u)
# The archive's own functions and data (weak instantiations are shared with
# the library's own code, so they are judged by name below).
own=$(readelf -s -W "$archive" | awk '$7 != "UND" && $5 == "GLOBAL" && $8 != "" {print $8}' | sort -u)
leaked=$(comm -12 <(echo "$exports") <(echo "$own"))
if [ -n "$leaked" ]; then
  echo "FAIL: $lib exports the door library's symbols:"; echo "$leaked"; fail=1
fi
while read -r sym; do
  [ -n "$sym" ] || continue
  if grep -Eq "$pattern" <<<"$sym"; then continue; fi
  if grep -Eq '^_ZN?St|^_ZNKSt|^_ZNSt' <<<"$sym" && ! grep -Eq 'Door|FileTarget|RecordShape|Appending' <<<"$sym"; then
    continue
  fi
  echo "FAIL: $lib exports $sym"; fail=1
done <<<"$exports"
[ $fail -eq 0 ] || exit 1
echo "the door library stays private in $lib ($(echo "$exports" | wc -l) exports)"
