#!/usr/bin/env bash
# The NDK branch of the build (ANDROID set, liblog and the diag client given
# from outside), configured and built with the host compiler, then held to
# the library's binary contract: what can be checked of an NDK build without
# the NDK.
# Usage: ndk_shaped_build.sh SOURCE_DIR BUILD_DIR JNI_INCLUDE LOG_INCLUDE LIB_DIR OSMET_LIB ELF_MACHINE
set -euo pipefail
source=$1 build=$2 jni_include=$3 log_include=$4 lib_dir=$5 osmet=$6 machine=$7
rm -rf "$build"
cmake -S "$source" -B "$build" -G Ninja -DANDROID=ON \
  "-DCMAKE_CXX_FLAGS=-I$jni_include -I$log_include" \
  "-DCMAKE_LIBRARY_PATH=$lib_dir" \
  "-DKELTRA_OSMET_LIBRARY=$osmet" >/dev/null
cmake --build "$build" >/dev/null
exec bash "$(dirname "$0")/check_library.sh" "$build/jni/libkeltra_diag_jni.so" "$machine"
