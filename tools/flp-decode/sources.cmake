# The decoder's sources, relative to tools/flp-decode, lowest layer first:
# the tool's library and the fuzz target both use this list.
set(FLP_DECODE_SOURCES
    decode/record_decoder.cpp
    views/value_format.cpp
    views/columns.cpp
    views/text_views.cpp
    views/text_output.cpp
    exports/track.cpp
    exports/svg_export.cpp
    exports/gpx_export.cpp
    exports/kml_export.cpp
    exports/geojson_export.cpp
    exports/export_registry.cpp
    reports/distribution.cpp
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
    cli/parse_options.cpp
    cli/usage.cpp)
