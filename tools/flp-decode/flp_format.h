/*
 * Output formats of flp-decode. Each returns text; nothing here does I/O.
 * A value whose mask bit is clear is absent: "-" in the table, null in JSON,
 * an empty cell in CSV.
 */
#ifndef FLP_FORMAT_H
#define FLP_FORMAT_H

#include <string>
#include <vector>

#include "flp_decode.h"

// A readable table of one record: a title line, a header row, a row a fix.
std::string formatTable(const DecodedRecord& record);

// One JSON object per fix, numbered by record and index; the caller joins
// them into an array.
std::vector<std::string> formatJson(const DecodedRecord& record);

// CSV: the header row, then one row per fix.
std::string csvHeader();
std::string formatCsv(const DecodedRecord& record);

struct SvgSummary {
    size_t plotted;
    size_t withoutLatLong;  // no HAS_LAT_LONG
    size_t nonFinite;       // HAS_LAT_LONG, but a NaN or infinite coordinate
};

// The track as SVG: an equirectangular projection fitted to the fixes'
// bounding box, each fix with its horizontal-accuracy circle, consecutive
// fixes joined, a scale bar in metres and a caption.
std::string renderSvg(const std::vector<DecodedRecord>& records, SvgSummary* summary);

#endif  // FLP_FORMAT_H
