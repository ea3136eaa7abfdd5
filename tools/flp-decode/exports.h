/*
 * The track exports, one file each: the SVG picture (svg_export.cpp), GPX
 * 1.1 (gpx_export.cpp), KML 2.2 (kml_export.cpp) and GeoJSON, RFC 7946
 * (geojson_export.cpp). Each renders the whole track as one document, in
 * time order.
 */
#ifndef FLP_EXPORTS_H
#define FLP_EXPORTS_H

#include <string>

#include "track.h"

std::string renderSvg(const Track& track);      // a map and a time plot
std::string renderGpx(const Track& track);      // GPX 1.1
std::string renderKml(const Track& track);      // KML 2.2
std::string renderGeoJson(const Track& track);  // RFC 7946

#endif  // FLP_EXPORTS_H
