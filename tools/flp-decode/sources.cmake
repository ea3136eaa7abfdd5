# The decoder's sources, relative to tools/flp-decode: the tool's library and
# the fuzz target both use this list.
set(FLP_DECODE_SOURCES
    flp_decode.cpp
    value_format.cpp
    text_views.cpp
    track.cpp
    svg_export.cpp
    gpx_export.cpp
    kml_export.cpp
    geojson_export.cpp
    output_files.cpp
    file_kinds.cpp
    summary.cpp
    filters.cpp
    log_reconcile.cpp)
