/*
 * String forms of the views and exports, for the tests and the fuzzer: a
 * record formatted alone, an export kept in a string. Nothing of the tool
 * calls these.
 */
#ifndef FLP_TESTING_STRING_FORMS_H
#define FLP_TESTING_STRING_FORMS_H

#include <string>
#include <vector>

#include "exports/exports.h"
#include "views/text_views.h"

// One export kept in a string, for the tests and the fuzzer.
inline std::string renderExport(ExportWriter write, const Track& track,
                                const ExportOptions& options) {
    std::string text;
    Output out;
    out.keep = &text;
    ExportReport report;
    write(track, options, &out, &report);
    return text;
}
inline std::string renderSvg(const Track& track, const ExportOptions& options = {}) {
    return renderExport(writeSvg, track, options);
}
inline std::string renderGpx(const Track& track, const ExportOptions& options = {}) {
    return renderExport(writeGpx, track, options);
}
inline std::string renderKml(const Track& track, const ExportOptions& options = {}) {
    return renderExport(writeKml, track, options);
}
inline std::string renderGeoJson(const Track& track, const ExportOptions& options = {}) {
    return renderExport(writeGeoJson, track, options);
}
inline std::string renderHtml(const Track& track, const ExportOptions& options = {}) {
    return renderExport(writeHtml, track, options);
}

// One record on its own, as a single-input run writes it.
inline std::string formatTable(const DecodedRecord& record, bool wide = false) {
    TextView view;
    view.wide = wide;
    TextBuffer out;
    appendRecord(&view, record, &out);
    return out.str();
}

inline std::vector<std::string> formatJson(const DecodedRecord& record) {
    std::vector<std::string> objects;
    for (uint32_t i = 0; i < record.count; ++i) {
        TextBuffer o;
        appendFixJson(&o, record.entries[i], record.number, record.indexOf(i), nullptr);
        objects.push_back(o.str());
    }
    return objects;
}

inline std::string formatCsv(const DecodedRecord& record) {
    TextView view;
    view.format = TextFormat::Csv;
    TextBuffer out;
    appendRecord(&view, record, &out);
    return out.str();
}

#endif  // FLP_TESTING_STRING_FORMS_H
