# What the project's own targets share, stated once: link these rather than
# repeat the flags or the paths.
#
#   keltra::warnings        -Wall -Wextra -Werror
#   keltra::record_headers  the record layout (jni/flp_batch_record.h and the
#                           platform headers beside it), for code outside the
#                           library that reads or fakes records
#   keltra::osmet_header    the stand-in service's record header
#                           (standins/osmet_system/osmet_record_header.h)

add_library(keltra_warnings INTERFACE)
target_compile_options(keltra_warnings INTERFACE -Wall -Wextra -Werror)
add_library(keltra::warnings ALIAS keltra_warnings)

add_library(keltra_record_headers INTERFACE)
target_include_directories(keltra_record_headers INTERFACE ${PROJECT_SOURCE_DIR}/jni)
add_library(keltra::record_headers ALIAS keltra_record_headers)

add_library(keltra_osmet_header INTERFACE)
target_include_directories(keltra_osmet_header INTERFACE ${PROJECT_SOURCE_DIR}/standins/osmet_system)
add_library(keltra::osmet_header ALIAS keltra_osmet_header)

# GeographicLib (libgeographiclib-dev), for the decoder's map projection and
# geodesy. Debian ships its find module in /usr/share/cmake/geographiclib.
function(keltra_find_geographiclib)
  list(APPEND CMAKE_MODULE_PATH /usr/share/cmake/geographiclib)
  find_package(GeographicLib REQUIRED)
  add_library(keltra_geographiclib INTERFACE)
  target_include_directories(keltra_geographiclib INTERFACE ${GeographicLib_INCLUDE_DIRS})
  target_link_libraries(keltra_geographiclib INTERFACE ${GeographicLib_LIBRARIES})
  add_library(keltra::geographiclib ALIAS keltra_geographiclib)
endfunction()
