# Command-line cases, found where they are written, so that no case is
# named a second time here.
#
# keltra_cli_cases(PREFIX p CASES dir WORK dir VARS name=value...
#                  [FIXTURES name=fixture...] [PROPERTIES ...])
#   one test p<name> per dir/<name>.toml, run by run_case.py in WORK/<name>,
#   with the VARS as the {name}s its commands and lines use; a case that
#   uses {name} requires the test fixture that makes what it names.
# keltra_script_cases(PREFIX p SCRIPT file.sh ARGS ... [PROPERTIES ...])
#   one test p<name> per case the script lists (file.sh --list), run as
#   bash file.sh <name> ARGS...
# Both skip a test whose status is 77, as the runner and the scripts say.
include_guard(GLOBAL)


function(keltra_cli_cases)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;CASES;WORK" "VARS;FIXTURES;PROPERTIES")
  file(GLOB _files CONFIGURE_DEPENDS ${arg_CASES}/*.toml)
  foreach(_file IN LISTS _files)
    get_filename_component(_name ${_file} NAME_WE)
    add_test(NAME ${arg_PREFIX}${_name}
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_case.py ${_file} ${arg_WORK} ${arg_VARS})
    set_tests_properties(${arg_PREFIX}${_name} PROPERTIES SKIP_RETURN_CODE 77 ${arg_PROPERTIES})
    file(READ ${_file} _text)
    set(_needs "")
    foreach(_pair IN LISTS arg_FIXTURES)
      string(REPLACE "=" ";" _pair "${_pair}")
      list(GET _pair 0 _var)
      list(GET _pair 1 _fixture)
      string(FIND "${_text}" "{${_var}}" _at)
      if(NOT _at EQUAL -1)
        list(APPEND _needs ${_fixture})
      endif()
    endforeach()
    if(_needs)
      set_tests_properties(${arg_PREFIX}${_name} PROPERTIES FIXTURES_REQUIRED "${_needs}")
    endif()
  endforeach()
endfunction()

function(keltra_script_cases)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;SCRIPT" "ARGS;PROPERTIES")
  keltra_listed_cases(_names ${arg_SCRIPT})
  foreach(_name IN LISTS _names)
    add_test(NAME ${arg_PREFIX}${_name} COMMAND bash ${arg_SCRIPT} ${_name} ${arg_ARGS})
    set_tests_properties(${arg_PREFIX}${_name} PROPERTIES SKIP_RETURN_CODE 77 ${arg_PROPERTIES})
  endforeach()
endfunction()
