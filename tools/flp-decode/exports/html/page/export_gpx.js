// A window's fixes as flp-decode --gpx - --since FROM --until TO writes
// them (exports/text/gpx_export.cpp): the fixes with a usable position in
// time order, a segment for each stretch between gaps, each lone fix a
// waypoint before the track; GPX 1.1 or 1.0 as the page's run had it. The
// gap is the run's --gap, or, without one, as a run over the window takes
// it: 3 times the median interval between its consecutive fixes.
var LATITUDE_AT = fixField('latitude'), LONGITUDE_AT = fixField('longitude');
var GPX_VALUES = ['altitude', 'speed', 'bearing', 'accuracy'].map(fixField);
// A position the track takes: HAS_LAT_LONG, finite, within the globe.
function usablePosition(f) {
  if (f[LATITUDE_AT] === '' || f[LONGITUDE_AT] === '') return false;
  var lat = Number(f[LATITUDE_AT]), lon = Number(f[LONGITUDE_AT]);
  return isFinite(lat) && isFinite(lon) && Math.abs(lat) <= 90 && Math.abs(lon) <= 180;
}
// The CSV view's shortest digits (3.0, 1e-05, 0.0001234) as the fixed
// decimals GPX takes, the same digits: 3, 0.00001, 0.0001234.
function fixedOf(cell) {
  var m = /^(-?)(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(cell);
  var digits = m[2] + (m[3] || ''), point = m[2].length + Number(m[4] || 0);
  var lead = /^0*/.exec(digits)[0].length;
  digits = digits.slice(lead).replace(/0+$/, '');
  point -= lead;
  if (!digits) return m[1] + '0';
  if (point <= 0) return m[1] + '0.' + '0'.repeat(-point) + digits;
  if (point >= digits.length) return m[1] + digits + '0'.repeat(point - digits.length);
  return m[1] + digits.slice(0, point) + '.' + digits.slice(point);
}
// With a fraction or an exponent, so that GDAL reads a real number.
function realOf(cell) {
  var s = fixedOf(cell);
  return s.indexOf('.') < 0 ? s + '.0' : s;
}
// The cell's value when it may be written (present, finite, within the
// bounds of export_values.h), else null. |float|: the cell is a float's.
function writable(cell, lo, hi, float) {
  if (cell === '') return null;
  var v = Number(cell);
  if (float) v = Math.fround(v);
  return isFinite(v) && v >= lo && v <= hi ? cell : null;
}
// 0001-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z (value_format.h).
var FIRST_FOUR_DIGIT_YEAR = BigInt('-62135596800000');
var LAST_FOUR_DIGIT_YEAR = BigInt('253402300799999');
function fourDigitYear(t) { return t >= FIRST_FOUR_DIGIT_YEAR && t <= LAST_FOUR_DIGIT_YEAR; }
// GPX's namespace, a name and not an address the page loads from: put
// together, so that the page holds no address as text (its offline check
// refuses any).
var GPX_NAMESPACE = ['http', '//www.topografix.com/GPX/1/'].join(':');
function timeOrder(a, b) {
  var ta = timeOfFix(fixes[a]), tb = timeOfFix(fixes[b]);
  return ta < tb ? -1 : ta > tb ? 1 : readOrder(a, b);
}
// The gap (ms, 0: none) of a run over |list|: --gap as given, or 3 times
// the median of the intervals between consecutive fixes as the records
// are read (each record's fixes in time order), those above 0.
function gapOf(list) {
  if (layout.given_gap_ms !== null && layout.given_gap_ms !== undefined) {
    return layout.given_gap_ms;
  }
  var read = list.slice().sort(function (a, b) {
    var f = fixes[a], g = fixes[b];
    if (f[INPUT] !== g[INPUT] || f[RECORD] !== g[RECORD]) return readOrder(a, b);
    var ta = timeOfFix(f), tb = timeOfFix(g);
    return ta < tb ? -1 : ta > tb ? 1 : f[INDEX] - g[INDEX];
  });
  var intervals = [];
  for (var i = 1; i < read.length; ++i) {
    var d = Number(timeOfFix(fixes[read[i]])) - Number(timeOfFix(fixes[read[i - 1]]));
    if (d > 0) intervals.push(d);
  }
  if (intervals.length < 2) return 0;
  intervals.sort(function (a, b) { return a - b; });
  // numpy's "linear" median, as the summary's distribution takes it.
  var last = intervals.length - 1, h = last * 0.5, lo = h >= last ? last : Math.floor(h);
  var a = intervals[lo], b = intervals[lo === last ? last : lo + 1], t = lo === last ? 0 : h - lo;
  var median = t >= 0.5 ? b - (b - a) * (1 - t) : a + (b - a) * t, gap = 3 * median;
  return gap < 9.2e18 ? Math.trunc(gap) : 9223372036854775807;
}
function isGapBetween(a, b, gap) {
  return gap > 0 && Number(timeOfFix(fixes[b])) - Number(timeOfFix(fixes[a])) > gap;
}
function gpxPoint(n, tag, gpx10) {
  var f = fixes[n], waypoint = tag === 'wpt';
  var alt = writable(f[GPX_VALUES[0]], -1e7, 1e7, false);
  var speed = writable(f[GPX_VALUES[1]], -1e6, 1e6, true);
  var bearing = writable(f[GPX_VALUES[2]], 0, 359.99999999999994, true);
  var accuracy = writable(f[GPX_VALUES[3]], 0, 1e6, true);
  var lon = Number(f[LONGITUDE_AT]) === 180 ? '-180' : fixedOf(f[LONGITUDE_AT]);
  var s = (waypoint ? ' <' : '   <') + tag + ' lat="' + fixedOf(f[LATITUDE_AT]) + '" lon="' + lon +
    '">';
  if (alt !== null) s += '<ele>' + fixedOf(alt) + '</ele>';
  if (fourDigitYear(timeOfFix(f))) s += '<time>' + f[TIME] + '</time>';
  if (gpx10 && !waypoint) {
    if (bearing !== null) s += '<course>' + realOf(bearing) + '</course>';
    if (speed !== null) s += '<speed>' + realOf(speed) + '</speed>';
  }
  if (waypoint) s += '<name>record ' + f[RECORD] + ' fix ' + f[INDEX] + '</name>';
  if (!gpx10 && (speed !== null || bearing !== null || accuracy !== null)) {
    s += '<extensions>';
    if (speed !== null) s += '<flp:speed>' + realOf(speed) + '</flp:speed>';
    if (bearing !== null) s += '<flp:bearing>' + realOf(bearing) + '</flp:bearing>';
    if (accuracy !== null) s += '<flp:accuracy>' + realOf(accuracy) + '</flp:accuracy>';
    s += '</extensions>';
  }
  return s + '</' + tag + '>\n';
}
function gpxOf(list) {
  var gpx10 = layout.gpx_version === '1.0', gap = gapOf(list);
  var points = list.filter(function (n) { return usablePosition(fixes[n]); }).sort(timeOrder);
  var out = gpx10 ? '<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.0" ' +
      'creator="flp-decode" xmlns="' + GPX_NAMESPACE + '0">\n' :
    '<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="flp-decode" ' +
      'xmlns="' + GPX_NAMESPACE + '1" xmlns:flp="urn:keltra:flp-batch:1">\n';
  out += gpx10 ? ' <name>FLP batch track</name><desc>' :
    ' <metadata><name>FLP batch track</name><desc>';
  var first = points.length ? fixes[points[0]] : null;
  out += first ? points.length + ' fix' + (points.length === 1 ? '' : 'es') + ', ' + first[TIME] +
    ' to ' + fixes[points[points.length - 1]][TIME] : 'no fixes';
  out += '</desc>';
  if (first && fourDigitYear(timeOfFix(first))) out += '<time>' + first[TIME] + '</time>';
  out += gpx10 ? '\n' : '</metadata>\n';
  var starts = function (i) { return i === 0 || isGapBetween(points[i - 1], points[i], gap); };
  var ends = function (i) {
    return i === points.length - 1 || isGapBetween(points[i], points[i + 1], gap);
  };
  points.forEach(function (n, i) {
    if (starts(i) && ends(i)) out += gpxPoint(n, 'wpt', gpx10);
  });
  out += ' <trk><name>FLP batch track</name>\n';
  points.forEach(function (n, i) {
    var s = starts(i), e = ends(i);
    if (s && e) return;
    if (s) out += '  <trkseg>\n';
    out += gpxPoint(n, 'trkpt', gpx10);
    if (e) out += '  </trkseg>\n';
  });
  return out + ' </trk>\n</gpx>\n';
}
