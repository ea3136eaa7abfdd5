# The decoder's sources, relative to tools/flp-decode: the tool's library and
# the fuzz target (a project of its own, built with clang) both use this list.
set(FLP_DECODE_SOURCES flp_decode.cpp flp_format.cpp flp_track.cpp)
