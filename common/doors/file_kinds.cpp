/*
 * Decides from a file's first bytes whether they begin an XML document with a given root element
 * or a GeoJSON object. The skipping helpers take a position and return the one just past what they
 * read, most giving npos when the text ends first. The two public tests chain them from byte 0 and
 * answer false on npos, so a head cut short before the deciding name is not a match.
 */
#include "doors/file_kinds.h"

#include <string.h>

namespace {

// The position after a UTF-8 byte order mark and white space from |at|.
size_t skipSpace(const std::string& s, size_t at) {
    // The mark is looked for at byte 0 alone. The loop's own NUL test is needed because strchr
    // also finds the NUL that ends its set.
    if (at == 0 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < s.size() && strchr(" \t\r\n", s[at]) != nullptr && s[at] != '\0') ++at;
    return at;
}

// The position after |close| from |at|, or npos.
size_t after(const std::string& s, size_t at, const char* close) {
    const size_t found = s.find(close, at);
    return found == std::string::npos ? found : found + strlen(close);
}

// The position after a DOCTYPE from its "<!", its internal subset's
// brackets included, or npos.
size_t afterDoctype(const std::string& s, size_t at) {
    // In <!DOCTYPE gpx [<!ENTITY a "b">]> the first > comes with brackets at 1 and is passed over;
    // the last comes at 0 and ends it.
    int brackets = 0;
    for (size_t i = at + 2; i < s.size(); ++i) {
        if (s[i] == '[') ++brackets;
        if (s[i] == ']') --brackets;
        if (s[i] == '>' && brackets <= 0) return i + 1;
    }
    return std::string::npos;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           strchr("_:.-", c) != nullptr;
}

// The position after the JSON string that starts at |at|, or npos.
size_t afterString(const std::string& s, size_t at) {
    for (size_t i = at + 1; i < s.size(); ++i) {
        // An escaped character is stepped over, so the \" inside "a\"b" does not end the string.
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            return i + 1;
        }
    }
    return std::string::npos;
}

// The position after the JSON value that starts at |at|, or npos: strings
// and nested objects and arrays are skipped whole.
size_t afterValue(const std::string& s, size_t at) {
    if (at >= s.size()) return std::string::npos;
    if (s[at] == '"') return afterString(s, at);
    if (s[at] != '{' && s[at] != '[') {
        while (at < s.size() && strchr(",}] \t\r\n", s[at]) == nullptr) ++at;
        // A number or word that runs to the end of the text may be cut short, so it counts as
        // unfinished.
        return at < s.size() ? at : std::string::npos;
    }
    int depth = 0;
    for (size_t i = at; i < s.size(); ++i) {
        if (s[i] == '"') {
            i = afterString(s, i);
            if (i == std::string::npos) return i;
            // afterString gives the position past the closing quote; the loop's ++i would
            // otherwise skip the character there, perhaps a closing brace.
            --i;
        } else if (s[i] == '{' || s[i] == '[') {
            // Braces and brackets share one count: {"a":[1]} goes 1, 2, 1, 0 and ends at the last
            // brace.
            ++depth;
        } else if ((s[i] == '}' || s[i] == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return std::string::npos;
}

bool isGeoJsonType(const std::string& name) {
    static const char* const kTypes[] = {"FeatureCollection", "Feature",      "Point",
                                         "MultiPoint",        "LineString",   "MultiLineString",
                                         "Polygon",           "MultiPolygon", "GeometryCollection"};
    for (const char* t : kTypes) {
        if (name == t) return true;
    }
    return false;
}

}  // namespace

bool isXmlDocumentOf(const std::string& head, const char* root) {
    size_t at = skipSpace(head, 0);
    while (at != std::string::npos && at < head.size()) {
        if (head.compare(at, 2, "<?") == 0) {
            at = after(head, at, "?>");
        } else if (head.compare(at, 4, "<!--") == 0) {
            // Comments are matched before the plain "<!" below, which would take them for a
            // DOCTYPE. The search starts past "<!--" so that its own dashes cannot close it.
            at = after(head, at + 4, "-->");
        } else if (head.compare(at, 2, "<!") == 0) {
            at = afterDoctype(head, at);
        } else if (head[at] == '<') {
            size_t end = at + 1;
            while (end < head.size() && isNameChar(head[end])) ++end;
            std::string name = head.substr(at + 1, end - at - 1);
            // Only the part after the last colon is compared, so <svg:svg> matches the root "svg".
            const size_t colon = name.rfind(':');
            if (colon != std::string::npos) name = name.substr(colon + 1);
            return end < head.size() && name == root;
        } else {
            return false;  // text before the root element: not XML
        }
        if (at != std::string::npos) at = skipSpace(head, at);
    }
    return false;
}

bool isGeoJsonObject(const std::string& head) {
    size_t at = skipSpace(head, 0);
    if (at >= head.size() || head[at] != '{') return false;
    at = skipSpace(head, at + 1);
    while (at < head.size() && head[at] == '"') {
        const size_t keyEnd = afterString(head, at);
        if (keyEnd == std::string::npos) return false;
        // keyEnd is one past the closing quote: in {"type":1} at is 1 and keyEnd 7, which leaves
        // the 4 characters of type.
        const std::string key = head.substr(at + 1, keyEnd - at - 2);
        at = skipSpace(head, keyEnd);
        if (at >= head.size() || head[at] != ':') return false;
        at = skipSpace(head, at + 1);
        const size_t valueEnd = afterValue(head, at);
        if (valueEnd == std::string::npos) return false;
        // The first "type" of the outer object decides. One nested in an earlier member is never
        // seen, since afterValue skips that value whole.
        if (key == "type") {
            return head[at] == '"' && isGeoJsonType(head.substr(at + 1, valueEnd - at - 2));
        }
        at = skipSpace(head, valueEnd);
        if (at >= head.size() || head[at] != ',') return false;
        at = skipSpace(head, at + 1);
    }
    return false;
}
