# flp-decode's layers, lowest first. Each is a library of its folder that
# links only layers below it, and each folder's headers are seen only by
# the layers that link it: an include that climbs fails to build.
set(FLP_DECODE_LAYERS model decode views exports reports pipeline cli)

# flp_decode_layer(NAME SOURCES file... LINKS target...), called from the
# folder NAME: the library flp_decode_NAME of the folder's SOURCES, linking
# LINKS (the layers below it it uses, and what it needs outside the tool).
# Its headers are included as "NAME/file.h" through an include root of its
# own that holds NAME's folder alone, as a symbolic link; a target thus
# reaches the folders of the layers it links, and no other.
function(flp_decode_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 _layer "" "" "SOURCES;LINKS")
  set(_root ${CMAKE_CURRENT_BINARY_DIR}/include_root)
  file(MAKE_DIRECTORY ${_root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${_root}/${name} SYMBOLIC)
  add_library(flp_decode_${name} STATIC ${_layer_SOURCES})
  target_include_directories(flp_decode_${name} PUBLIC ${_root})
  target_link_libraries(flp_decode_${name} PUBLIC ${_layer_LINKS} PRIVATE keltra::warnings)
endfunction()

# Every layer of the decoder in |decoder| (its source folder), built in
# |binary|, and flp_decode_lib over all of them: what the tool, the tests,
# the benchmarks and the fuzzer link.
function(flp_decode_add_layers decoder binary)
  foreach(_layer IN LISTS FLP_DECODE_LAYERS)
    add_subdirectory(${decoder}/${_layer} ${binary}/${_layer})
  endforeach()
  list(TRANSFORM FLP_DECODE_LAYERS PREPEND flp_decode_ OUTPUT_VARIABLE _targets)
  add_library(flp_decode_lib INTERFACE)
  target_link_libraries(flp_decode_lib INTERFACE ${_targets})
endfunction()

# flp_decode_check_climb(LAYER HEADER): a test that LAYER cannot include
# HEADER, of a layer it does not link. The test builds a source of LAYER's
# target, left out of the build, that includes HEADER, and passes when the
# compiler says it finds no such file: it fails once an include path
# reaches further than the layers linked.
function(flp_decode_check_climb layer header)
  string(MAKE_C_IDENTIFIER "${layer}_${header}" _id)
  set(_source ${CMAKE_CURRENT_BINARY_DIR}/climbs/${_id}.cpp)
  file(CONFIGURE OUTPUT ${_source} CONTENT "#include \"${header}\"\n")
  add_library(flp_decode_climb_${_id} OBJECT EXCLUDE_FROM_ALL ${_source})
  target_link_libraries(flp_decode_climb_${_id} PRIVATE flp_decode_${layer})
  add_test(NAME flp_decode_layers_${_id}
      COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target flp_decode_climb_${_id})
  string(REPLACE "." "\\." _pattern "${header}")
  set_tests_properties(flp_decode_layers_${_id} PROPERTIES
      PASS_REGULAR_EXPRESSION "${_pattern}: No such file or directory|'${_pattern}' file not found")
endfunction()
