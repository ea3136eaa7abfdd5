/*
 * Ties each export option to its file test, writer, report wording and needs through one constant
 * table. A caller finds a row by option or walks them all, runs the row's writer, and passes the
 * ExportReport that it filled to reportExport for the closing line. The rows have static storage,
 * so pointers to them stay valid for the whole run.
 */
#include "exports/export_registry.h"

#include <ctype.h>

#include "doors/file_kinds.h"
#include "doors/shown_name.h"
#include "views/value_format.h"

namespace {

bool isSvg(const std::string& head) {
    return isXmlDocumentOf(head, "svg");
}
bool isGpx(const std::string& head) {
    return isXmlDocumentOf(head, "gpx");
}
bool isKml(const std::string& head) {
    return isXmlDocumentOf(head, "kml");
}

// An HTML document: after a byte order mark and white space, its DOCTYPE
// or its root element (any case).
bool isHtml(const std::string& head) {
    // A head shorter than three bytes compares unequal, so the scan then starts at 0.
    size_t at = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < head.size() && isspace(static_cast<unsigned char>(head[at]))) ++at;
    // Only the file's bytes are lowered, so |word| must be given in lower case. The scan keeps at
    // <= head.size(), so the subtraction cannot wrap.
    const auto startsWith = [&](const char* word) {
        const size_t n = strlen(word);
        if (head.size() - at < n) return false;
        for (size_t i = 0; i < n; ++i) {
            if (tolower(static_cast<unsigned char>(head[at + i])) != word[i]) return false;
        }
        return true;
    };
    return startsWith("<!doctype html") || startsWith("<html");
}

const ExportKind kExportKinds[] = {
        {"--svg", "an SVG file", isSvg, writeSvg, "plotted", kNeedsTrackOnly},
        {"--gpx", "a GPX file", isGpx, writeGpx, "in time order", kNeedsTrackOnly},
        {"--kml", "a KML file", isKml, writeKml, "in time order", kNeedsTrackOnly},
        {"--geojson", "a GeoJSON file", isGeoJsonObject, writeGeoJson, "in time order",
         kNeedsTrackOnly},
        {"--html", "an HTML file", isHtml, writeHtml, "plotted", kNeedsSummary | kNeedsLogFindings},
};

}  // namespace

ExportKinds exportKinds() {
    // The end is worked out from the array's size, so a new row is picked up without a count to
    // update.
    return {kExportKinds, kExportKinds + sizeof(kExportKinds) / sizeof(kExportKinds[0])};
}

const ExportKind* exportKind(const std::string& option) {
    for (const ExportKind& kind : kExportKinds) {
        if (option == kind.option) return &kind;
    }
    return nullptr;
}

void reportExport(FILE* to, const ExportKind& kind, const std::string& path, const Track& t,
                  const ExportOptions& options, const ExportReport& r) {
    std::string line = strprintf(
            "wrote %s: %zu fix%s %s, %zu without HAS_LAT_LONG left out, %zu with unusable "
            "coordinates left out",
            shownName(path).c_str(), t.points.size(), t.points.size() == 1 ? "" : "es", kind.what,
            t.withoutLatLong, t.unusable);
    // A single segment goes unmentioned, as there is then no gap to explain.
    if (r.segments > 1) {
        line += strprintf(", %zu segments (gaps over %s s)", r.segments,
                          secondsOfMillis(options.gapMillis, 0).c_str());
    }
    // These are values, not fixes: a fix that lost its speed and its bearing adds 2 here and is
    // still among the fixes written.
    if (r.leftOut() > 0) {
        line += strprintf(
                ", %zu values no reader can hold left out (altitude %zu, time %zu, speed %zu, "
                "bearing %zu, accuracy %zu)",
                r.leftOut(), r.altitudes, r.times, r.speeds, r.bearings, r.accuracies);
    }
    if (r.notFinite > 0) line += strprintf(", %zu NaN or infinite values as null", r.notFinite);
    fprintf(to, "%s\n", line.c_str());
}
