# What the project's tests share (included once, at the top):
#
#   keltra_use_googletest()  GTest::gtest, GTest::gmock and GTest::gtest_main
#                            in the calling folder, and gtest_discover_tests.
#                            Debian ships GoogleTest prebuilt for the host
#                            only: a cross build compiles it from its source
#                            (/usr/src/googletest), once for the whole build.
#   keltra::case_folder      tests/support/case_folder.h: the base fixture of
#                            cases that each run in a fresh folder of their own,
#                            and file_bytes.h: a file written and read whole
#   keltra_listed_cases()    the cases a shell case script names (--list)
include_guard(GLOBAL)

add_library(keltra_case_folder INTERFACE)
target_include_directories(keltra_case_folder INTERFACE ${PROJECT_SOURCE_DIR}/tests/support)
add_library(keltra::case_folder ALIAS keltra_case_folder)

macro(keltra_use_googletest)
  if(CMAKE_CROSSCOMPILING)
    if(NOT TARGET gtest)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endmacro()

# keltra_listed_cases(VAR SCRIPT): the cases of the shell case script SCRIPT,
# as `bash SCRIPT --list` names them (one a line), in VAR. The build is
# configured again when the script changes, so a case added to the script
# is a test of its own without being named anywhere else.
function(keltra_listed_cases var script)
  execute_process(COMMAND bash ${script} --list
      OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0 OR _out STREQUAL "")
    message(FATAL_ERROR "${script} --list: status ${_status}, no cases: ${_err}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  string(STRIP "${_out}" _out)
  string(REPLACE "\n" ";" _cases "${_out}")
  set(${var} ${_cases} PARENT_SCOPE)
endfunction()
