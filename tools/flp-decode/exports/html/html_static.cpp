// The page as it reads without its script: the summary as the text
// summary's lines, and the lists of anomalies, gaps and log findings, each
// item as the script once made it (its text, its fix's input, record and
// index, and whether that fix is drawn). The script then only gives the
// items their behaviour (page/lists.js).
#include <math.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <tuple>

#include "exports/html/html_parts.h"
#include "views/value_format.h"

namespace html {

// The three numbers name a fix only together, as an index starts again in other records. The drawn
// fixes must be added before the lists are written, or has() finds nothing and their items are
// marked as off the map.
void DrawnFixes::add(uint32_t input, size_t record, uint32_t index) {
    keys_.insert(std::make_tuple(input, record, index));
}

bool DrawnFixes::has(uint32_t input, size_t record, uint32_t index) const {
    return keys_.count(std::make_tuple(input, record, index)) > 0;
}

// Writes |v| as JavaScript turns a number into text: the shortest digits that read back as the
// same double, with the point or exponent placed by the size of the number.
std::string scriptNumber(double v) {
    if (isnan(v)) return "NaN";
    if (isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    // Minus zero compares equal to 0 too, so it loses its sign here, as it does in JavaScript.
    if (v == 0) return "0";
    char text[64];
    // Without a precision, to_chars gives the shortest digits that round-trip. The longest such
    // text is 24 characters, so the buffer cannot run out and the error code needs no test.
    const std::to_chars_result r =
            std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    // "-d.ddde+NN": the shortest digits and the exponent.
    const std::string s(text, r.ptr);
    const size_t e = s.find('e');
    std::string digits;
    // Drops the sign and the point, leaving the digits alone; the sign is put back at the start of
    // |out|.
    for (size_t i = 0; i < e; ++i) {
        if (s[i] >= '0' && s[i] <= '9') digits += s[i];
    }
    // |k| counts the digits and |n| is where the decimal point falls after the first of them. 1500
    // comes as "1.5e+03", so the digits are "15", k is 2 and n is 4.
    const int k = static_cast<int>(digits.size()), n = atoi(s.c_str() + e + 1) + 1;
    std::string out = v < 0 ? "-" : "";
    // A whole number, filled up with zeros: "15" with n = 4 gets two and becomes 1500. From n = 22
    // on (1e21), the exponent form takes over.
    if (k <= n && n <= 21) {
        out += digits + std::string(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls among the digits: 12.5 has digits "125" and n = 2, which gives "12", the
        // point and "5".
        out += digits.substr(0, static_cast<size_t>(n)) + "." +
               digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // A small fraction: 0.05 has digits "5" and n = -1, so one zero follows the point. The
        // smallest written this way is 0.000001 (n = -5).
        out += "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        // The exponent has a sign but no padding zeros, unlike to_chars: 1e-7 stays "1e-7", and
        // 1.5e21 becomes "1.5e+21".
        out += digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : std::string()) + "e" +
               (n - 1 < 0 ? "-" : "+") + std::to_string(std::abs(n - 1));
    }
    return out;
}

namespace {

// "backwards in batch" of "backwards_in_batch".
std::string spaced(std::string kind) {
    std::replace(kind.begin(), kind.end(), '_', ' ');
    return kind;
}

// |text| is escaped but |cls| goes into the tag as it stands, so it must be a plain class name, or
// null for an item without a class.
void appendItem(TextBuffer* out, const char* cls, const std::string& text) {
    out->append(cls == nullptr ? std::string("<li>") : strprintf("<li class=\"%s\">", cls));
    appendHtmlText(out, text);
    out->append("</li>\n");
}

// An item that is a way to its fix: its input, record and index (index
// -1: about the whole record, which marks no single fix), set apart where
// the fix is not drawn.
void appendFixItem(TextBuffer* out, uint32_t input, size_t record, int64_t index,
                   const std::string& text, const DrawnFixes& drawn) {
    out->append(strprintf("<li data-input=\"%u\" data-record=\"%zu\"", input, record));
    if (index >= 0) out->append(strprintf(" data-index=\"%lld\"", static_cast<long long>(index)));
    // A list item takes no keyboard focus by itself; the tabindex puts it in the tab order.
    out->append(" tabindex=\"0\"");
    // The negative index has to be dealt with before the lookup below, whose cast would turn -1
    // into 4294967295 and mark the item as off the map.
    if (index < 0) {
        out->append(
                " class=\"whole-record\" title=\"about the whole record: no single fix is "
                "marked\"");
    } else if (!drawn.has(input, record, static_cast<uint32_t>(index))) {
        out->append(
                " class=\"off-map\" title=\"this fix is not drawn: it has no position, or "
                "the map is thinned there\"");
    }
    out->push_back('>');
    appendHtmlText(out, text);
    out->append("</li>\n");
}

}  // namespace

// Without findings the div is still written, only empty, so the page has its #summary either way.
void appendStaticSummary(TextBuffer* out, const ReportFindings* findings) {
    out->append("<div id=\"summary\">\n");
    if (findings != nullptr) {
        for (const ReportFindings::SummaryPart& part : findings->summaryParts) {
            out->append("<section class=\"summary-part\"><h3>");
            appendHtmlText(out, part.title);
            out->append("</h3>\n<dl>\n");
            for (const ReportFindings::SummaryRow& row : part.rows) {
                out->append(row.depth > 0 ? "<dt class=\"under\">" : "<dt>");
                appendHtmlText(out, row.name);
                out->append(row.depth > 0 ? "</dt><dd class=\"under\">" : "</dt><dd>");
                // The hours, minutes and seconds, which the text does not
                // have, in spans of their own.
                size_t at = 0;
                // Each pair is a half-open range of bytes in the value. The ranges must ascend
                // without overlapping, as |from - at| is unsigned. In a value of 12 bytes with the
                // range 5 to 9, bytes 0 to 4 are plain, 5 to 8 go in the span and 9 to 11 follow
                // below.
                for (const auto& [from, to] : row.readable) {
                    appendHtmlText(out, row.value.substr(at, from - at));
                    out->append("<span class=\"hms\">");
                    appendHtmlText(out, row.value.substr(from, to - from));
                    out->append("</span>");
                    at = to;
                }
                appendHtmlText(out, row.value.substr(at));
                out->append("</dd>\n");
            }
            out->append("</dl></section>\n");
        }
    }
    out->append("</div>\n");
}

void appendStaticFindings(TextBuffer* out, const ReportFindings* findings,
                          const std::vector<ListedGap>& gaps, size_t gapTotal,
                          const DrawnFixes& drawn) {
    // Gives the reference below something that lives on to refer to when there are no findings.
    static const std::vector<std::string> kNoNames;
    const std::vector<std::string>& names = findings ? findings->inputNames : kNoNames;
    // The input's name comes before an item only where there are several inputs to tell apart; an
    // input without a name gets no prefix.
    const auto from = [&](uint32_t input) {
        return names.size() > 1 && input < names.size() ? names[input] + ": " : std::string();
    };
    out->append("<ol id=\"findings\" class=\"finds\">\n");
    size_t listed = 0;
    if (findings != nullptr) {
        for (const ReportFindings::ListedAnomaly& a : findings->anomalies) {
            if (listed == kMaxListedAnomalies) break;
            ++listed;
            appendFixItem(out, a.input, a.record, a.index,
                          from(a.input) + spaced(a.kind) + " at " + isoTime(a.time) +
                                  strprintf(" (record %zu, fix %u)", a.record, a.index),
                          drawn);
        }
        // The total may exceed what is listed, by the cap above or because the findings hold
        // fewer. With 30 in all and 20 listed, the line says 10 more.
        if (findings->anomaliesTotal > listed) {
            appendItem(out, "more",
                       strprintf("%zu more anomalies", findings->anomaliesTotal - listed));
        }
    }
    for (const ListedGap& g : gaps) {
        // The length is in seconds with no needless digits: 90500 ms gives "gap of 90.5 s".
        appendFixItem(out, g.input, g.record, g.index,
                      from(g.input) + "gap of " + scriptNumber(millisBetween(g.from, g.to) / 1000) +
                              " s, " + isoTime(g.from) + " to " + isoTime(g.to) +
                              strprintf(" (record %u, fix %u)", g.record, g.index),
                      drawn);
    }
    if (gapTotal > gaps.size())
        appendItem(out, "more", strprintf("%zu more gaps", gapTotal - gaps.size()));
    // The totals are tested as well as the lists, so that "none" never stands beside a "more"
    // line.
    if (listed == 0 && gaps.empty() && (findings == nullptr || findings->anomaliesTotal == 0) &&
        gapTotal == 0) {
        appendItem(out, "none", "none");
    }
    out->append("</ol>\n");
}

void appendStaticLog(TextBuffer* out, const ReportFindings* findings, const DrawnFixes& drawn) {
    const bool logged = findings != nullptr && findings->logged;
    // Without a log the section is kept but hidden, and its list stays empty.
    out->append(logged ? "<section id=\"log-section\">" : "<section id=\"log-section\" hidden>");
    out->append("<h2>Log findings</h2><ol id=\"log-findings\" class=\"finds\">\n");
    if (logged) {
        const std::vector<std::string>& names = findings->inputNames;
        for (const ReportFindings::LogFinding& f : findings->logFindings) {
            std::string text =
                    names.size() > 1 && f.input >= 0 && static_cast<size_t>(f.input) < names.size()
                            ? names[static_cast<size_t>(f.input)] + ": "
                            : std::string();
            text += spaced(f.kind) + ": " + f.message;
            if (f.record >= 0) {
                text += strprintf(" (record %lld", static_cast<long long>(f.record));
                if (f.index >= 0) text += strprintf(", fix %lld", static_cast<long long>(f.index));
                text += ")";
            }
            if (f.logLine >= 0)
                text += strprintf(" (log line %lld)", static_cast<long long>(f.logLine));
            // Without both a record and an input there is no fix to lead to, so the item is plain.
            // The test also keeps negative numbers from the unsigned casts below.
            if (f.record < 0 || f.input < 0) {
                appendItem(out, nullptr, text);
            } else {
                appendFixItem(out, static_cast<uint32_t>(f.input), static_cast<size_t>(f.record),
                              f.index, text, drawn);
            }
        }
        if (findings->logFindingsTotal > findings->logFindings.size()) {
            appendItem(out, "more",
                       strprintf("%zu more findings",
                                 findings->logFindingsTotal - findings->logFindings.size()));
        }
        // The closing line is written for every log, even one without findings.
        appendItem(out, nullptr, findings->logTotal);
    }
    out->append("</ol></section>\n");
}

void appendNoScript(TextBuffer* out) {
    out->append(
            "<noscript><p class=\"no-script\">Panning, zooming, the tooltips, the series over "
            "time and the selection need JavaScript. The summary and the lists beside the map "
            "are whole without it.</p></noscript>\n");
}

}  // namespace html
