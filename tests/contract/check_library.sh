#!/usr/bin/env bash
# Binary contract of libkeltra_diag_jni.so:
#  - exports exactly JNI_OnLoad and the four C++ entry points, nothing of
#    the Java_ automatic-lookup scheme;
#  - imports only liblog's __android_log_print, the three Osmet_ functions,
#    memory primitives and the toolchain's own helpers: no allocation, no
#    threads, no files;
#  - NEEDED lists liblog and libosmet_system.so;
#  - no text relocations; the expected ELF machine.
# Usage: check_library.sh LIBRARY MACHINE   (MACHINE as readelf prints it)
set -euo pipefail
lib=$1
machine=$2
fail=0
bad() { echo "FAIL: $*"; fail=1; }

exports=$(readelf --dyn-syms -W "$lib" |
  awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") && $4 != "NOTYPE" && $8 != "" {print $8}' |
  sed 's/@.*//' | sort -u)
expected=$(printf '%s\n' JNI_OnLoad \
  _Z6isZerod \
  _Z16populateFlpBatchP7_JNIEnvP8_jobjectP13_jobjectArrayPv \
  _Z21nativeDiagLogFlpBatchP7_JNIEnvP8_jobjectP13_jobjectArray \
  _Z8initDiagv | sort)
if [ "$exports" != "$expected" ]; then
  bad "exported symbols differ"; diff <(echo "$expected") <(echo "$exports") || true
fi
if grep -q '^Java_' <<<"$exports"; then bad "a Java_ symbol is exported"; fi

allowed='^(__android_log_print|Osmet_Init|Osmet_Reserve|Osmet_Submit|memcpy|memmove|memset|memcmp|__stack_chk_fail|__stack_chk_guard|__cxa_finalize|__gmon_start__|_ITM_deregisterTMCloneTable|_ITM_registerTMCloneTable|__memcpy_chk|__memset_chk)$'
imports=$(readelf --dyn-syms -W "$lib" | awk '$7 == "UND" && $8 != "" {print $8}' | sed 's/@.*//' | sort -u)
for sym in $imports; do
  grep -Eq "$allowed" <<<"$sym" || bad "unexpected import: $sym"
done
for sym in __android_log_print Osmet_Init Osmet_Reserve Osmet_Submit; do
  grep -qx "$sym" <<<"$imports" || bad "missing import: $sym"
done

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -Eq '^liblog\.so' <<<"$needed" || bad "liblog is not NEEDED"
grep -qx 'libosmet_system.so' <<<"$needed" || bad "libosmet_system.so is not NEEDED"
for n in $needed; do
  grep -Eq '^(liblog\.so.*|libosmet_system\.so|libc\.so.*|libdl\.so.*)$' <<<"$n" ||
    bad "unexpected NEEDED: $n"
done

if grep -Eq '\(TEXTREL\)|TEXTREL' <<<"$(readelf -d "$lib")"; then bad "text relocations"; fi
actual_machine=$(readelf -h "$lib" | sed -n 's/^ *Machine: *//p')
[ "$actual_machine" = "$machine" ] || bad "machine is '$actual_machine', expected '$machine'"

if [ $fail -ne 0 ]; then exit 1; fi
echo "contract holds for $lib ($machine)"
