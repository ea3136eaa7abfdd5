// A web map's reading of a GPX or KML export: @tmcw/togeojson (pinned in
// package.json beside this file) turns it into GeoJSON, and this prints
// every position it kept, one JSON array [lon, lat, time or null] a line:
// each coordinate of its lines with the line's times, and each point.
// Usage: node read.js gpx|kml FILE
const fs = require("fs");
const { DOMParser } = require("@xmldom/xmldom");
const toGeoJSON = require("@tmcw/togeojson");

const [kind, file] = process.argv.slice(2);
const doc = new DOMParser().parseFromString(fs.readFileSync(file, "utf8"), "text/xml");
const collection = kind === "gpx" ? toGeoJSON.gpx(doc) : toGeoJSON.kml(doc);

function lines(geometry) {
  if (geometry === null) return [];
  switch (geometry.type) {
    case "Point": return [[geometry.coordinates]];
    case "LineString": return [geometry.coordinates];
    case "MultiLineString": return geometry.coordinates;
    case "GeometryCollection": return geometry.geometries.flatMap(lines);
    default: throw new Error("unexpected geometry " + geometry.type);
  }
}

const out = [];
for (const feature of collection.features) {
  const p = feature.properties || {};
  const parts = lines(feature.geometry);
  let times = (p.coordinateProperties && p.coordinateProperties.times) || null;
  if (times !== null && parts.length === 1 && !Array.isArray(times[0])) times = [times];
  parts.forEach((coordinates, i) => {
    coordinates.forEach((c, k) => {
      const time = coordinates.length === 1 && (p.time || p.timestamp)
        ? (p.time || p.timestamp)
        : times && times[i] ? times[i][k] : null;
      out.push(JSON.stringify([c[0], c[1], time || null]));
    });
  });
}
process.stdout.write(out.join("\n") + (out.length ? "\n" : ""));
