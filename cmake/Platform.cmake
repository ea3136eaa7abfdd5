# Where jni.h and liblog come from.
#
# NDK builds (ANDROID set by the NDK toolchain file) take both from the NDK
# sysroot and link the device's libosmet_system.so named by
# KELTRA_OSMET_LIBRARY. Host builds take Android's own jni.h from
# android-libnativehelper-dev and liblog from android-liblog-dev.

if(ANDROID)
  find_library(KELTRA_LIBLOG log REQUIRED)
  add_library(keltra::log UNKNOWN IMPORTED)
  set_target_properties(keltra::log PROPERTIES IMPORTED_LOCATION "${KELTRA_LIBLOG}")
  if(NOT KELTRA_OSMET_LIBRARY)
    message(FATAL_ERROR "Set KELTRA_OSMET_LIBRARY to the device's libosmet_system.so")
  endif()
  add_library(keltra::osmet SHARED IMPORTED)
  set_target_properties(keltra::osmet PROPERTIES
      IMPORTED_LOCATION "${KELTRA_OSMET_LIBRARY}"
      IMPORTED_NO_SONAME OFF)
  add_library(keltra::jni INTERFACE IMPORTED)
  return()
endif()

find_path(KELTRA_JNI_INCLUDE_DIR jni.h
    PATHS /usr/include/android/nativehelper
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(KELTRA_LOG_INCLUDE_DIR android/log.h
    PATHS /usr/include/android
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(KELTRA_LIBLOG NAMES log
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

add_library(keltra::jni INTERFACE IMPORTED)
set_target_properties(keltra::jni PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${KELTRA_JNI_INCLUDE_DIR}")

add_library(keltra::log SHARED IMPORTED)
set_target_properties(keltra::log PROPERTIES
    IMPORTED_LOCATION "${KELTRA_LIBLOG}"
    INTERFACE_INCLUDE_DIRECTORIES "${KELTRA_LOG_INCLUDE_DIR}")
