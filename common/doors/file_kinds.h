/*
 * What an existing file is, from its first bytes: an export replaces a file
 * only when it parses as one of its own kind, not when it merely mentions
 * one (a web page with an inline <svg>, notes that name <gpx>).
 */
#ifndef FLP_FILE_KINDS_H
#define FLP_FILE_KINDS_H

#include <string>

// True when |head| begins an XML document whose root element is |root|
// (any namespace prefix): after an optional byte order mark, white space,
// the XML declaration, comments, processing instructions and a DOCTYPE.
bool isXmlDocumentOf(const std::string& head, const char* root);

// True when |head| begins a JSON object with a "type" member whose value is
// a GeoJSON type (FeatureCollection, Feature or a geometry), found before
// |head| ends.
bool isGeoJsonObject(const std::string& head);

#endif  // FLP_FILE_KINDS_H
