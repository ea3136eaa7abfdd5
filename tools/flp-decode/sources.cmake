# The decoder's sources, relative to tools/flp-decode, lowest layer first:
# the tool's library and the fuzz target both use this list.
set(FLP_DECODE_SOURCES
    decode/record_decoder.cpp
    views/value_format.cpp
    views/text_views.cpp
    views/text_output.cpp
    exports/track_points.cpp
    exports/track.cpp
    exports/svg_draw.cpp
    exports/svg_map.cpp
    exports/svg_map_track.cpp
    exports/svg_map_legend.cpp
    exports/svg_time_axis.cpp
    exports/svg_time_panel.cpp
    exports/svg_time_series.cpp
    exports/svg_export.cpp
    exports/gpx_export.cpp
    exports/kml_export.cpp
    exports/geojson_export.cpp
    exports/html_fixes.cpp
    exports/html_gaps.cpp
    exports/html_export.cpp
    exports/export_registry.cpp
    reports/distribution.cpp
    reports/geocentric.cpp
    reports/summary.cpp
    reports/summary_text.cpp
    reports/log_reconcile.cpp
    pipeline/filters.cpp
    pipeline/gap.cpp
    pipeline/sinks.cpp
    pipeline/record_pipeline.cpp
    pipeline/parallel_view.cpp
    pipeline/run_doors.cpp
    pipeline/run.cpp
    cli/option_table.cpp
    cli/parse_options.cpp
    cli/usage.cpp)

# The HTML report's script and style, inlined at build time into a source
# of |target| made in the current binary folder (exports/embed_page.cmake).
function(flp_decode_embed_page target decoder)
  set(_page ${CMAKE_CURRENT_BINARY_DIR}/html_page_text.cpp)
  set(_inputs ${decoder}/exports/html_report.js ${decoder}/exports/html_report.css)
  add_custom_command(OUTPUT ${_page}
      COMMAND ${CMAKE_COMMAND} -DSCRIPT=${decoder}/exports/html_report.js
              -DSTYLE=${decoder}/exports/html_report.css -DOUT=${_page}
              -P ${decoder}/exports/embed_page.cmake
      DEPENDS ${_inputs} ${decoder}/exports/embed_page.cmake
      VERBATIM)
  target_sources(${target} PRIVATE ${_page})
endfunction()
