// The time panel's series: one of the values over time, drawn from
// #flp-series (every fix of the track by the panel's pixel column) over
// the static panel's plot area, with its own value axis; quality type and
// tech mask as bands of colour, a colour a value. The static SVG's own
// series are hidden while the script runs; its gaps, breaks and record
// marks stay.
var seriesData = data('flp-series');
var SERIES = {
  accuracy: {title: 'Horizontal accuracy', unit: 'm', zero: true,
    lines: [{key: 'accuracy', name: 'horizontal accuracy', colour: '#1f5fa8'}]},
  speed: {title: 'Speed', unit: 'm/s', zero: true,
    lines: [{key: 'speed', name: 'speed reported', colour: '#2e7d32'},
      {key: 'implied_speed', name: 'speed implied by the positions', colour: '#b3470b',
        dash: '5,3'}]},
  altitude: {title: 'Altitude', unit: 'm', zero: false,
    lines: [{key: 'altitude', name: 'altitude', colour: '#6a1b9a'}]},
  vertical_accuracy: {title: 'Vertical accuracy', unit: 'm', zero: true,
    lines: [{key: 'vertical_accuracy', name: 'vertical accuracy', colour: '#00695c'}]},
  bearing: {title: 'Bearing', unit: '°', zero: true, top: 360,
    lines: [{key: 'bearing', name: 'bearing', colour: '#37474f'}]},
  quality_type: {title: 'Quality type', band: 'quality_type'},
  tech_mask: {title: 'Tech mask', band: 'tech_mask'}
};
// Distinct colours for the bands' values, each with a dark text's
// contrast behind it; the value's place among those present picks one.
var BAND_COLOURS = ['#4e79a7', '#f28e2b', '#59a14f', '#e15759', '#76b7b2', '#edc948', '#b07aa1',
  '#ff9da7', '#9c755f', '#bab0ac'];
var seriesName = 'accuracy', seriesGroup = null, seriesHeading = null, seriesHeadingText = '';
var seriesScale = null;  // the value axis drawn: {lo, hi}, or null for bands

// Without #flp-series (a page of an older writer), the held fixes' own
// values by column, of the fields they have.
function seriesFromFixes() {
  var width = layout.panel ? Math.floor(layout.panel.width) : 0;
  var out = {columns: width, series: {}, range: {}, bands: {}};
  ['accuracy', 'speed', 'altitude', 'vertical_accuracy', 'bearing'].forEach(function (name) {
    var at = drawn.fields.indexOf(name), list = out.series[name] = [];
    out.range[name] = null;
    for (var c = 0; c < width; ++c) list.push(null);
    if (at < 0) return;
    fixes.forEach(function (f) {
      var v = f[at] === '' ? NaN : Number(f[at]), c = f[COLUMN];
      if (!isFinite(v)) return;
      list[c] = list[c] ? [Math.min(list[c][0], v), Math.max(list[c][1], v)] : [v, v];
      var r = out.range[name];
      out.range[name] = r ? [Math.min(r[0], v), Math.max(r[1], v)] : [v, v];
    });
  });
  ['quality_type', 'tech_mask'].forEach(function (name) {
    var at = drawn.fields.indexOf(name), counts = [], list = out.bands[name] = [];
    for (var c = 0; c < width; ++c) counts.push({});
    if (at >= 0) {
      fixes.forEach(function (f) {
        if (f[at] !== '') counts[f[COLUMN]][f[at]] = (counts[f[COLUMN]][f[at]] || 0) + 1;
      });
    }
    counts.forEach(function (n) {
      var best = null;
      Object.keys(n).forEach(function (v) { if (best === null || n[v] > n[best]) best = v; });
      list.push(best === null ? null : Number(best));
    });
  });
  return out;
}
// Round steps (1, 2 or 5 times a power of ten) for about |n| grid lines.
function panelStep(span, n) {
  var raw = span / n, p = Math.pow(10, Math.floor(Math.log10(raw))), m = raw / p;
  return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p;
}
function panelNumber(v) { return String(Number(v.toPrecision(4))); }
function bandLabel(name, v) {
  return name === 'tech_mask' ? v + ' (0x' + v.toString(16) + ')' : String(v);
}
// The values a band takes, in order, each with its colour.
function bandColours(name) {
  var seen = {};
  (seriesData.bands[name] || []).forEach(function (v) { if (v !== null) seen[v] = true; });
  var values = Object.keys(seen).map(Number).sort(function (a, b) { return a - b; });
  var colours = {};
  values.forEach(function (v, i) { colours[v] = BAND_COLOURS[i % BAND_COLOURS.length]; });
  return {values: values, colours: colours};
}
function legendKey(legend, colour, text, dash, band) {
  var item = element('span', undefined, legend);
  item.className = band ? 'key band-key' : 'key';
  var swatch = element('span', undefined, item);
  swatch.className = 'swatch';
  if (band) {
    swatch.style.background = colour;
  } else {
    swatch.style.borderTop = '2px ' + (dash ? 'dashed ' : 'solid ') + colour;
  }
  element('span', text, item);
  return item;
}
function drawSeries(name) {
  var panel = layout.panel, def = SERIES[name];
  if (!panel || !def || !seriesGroup) return;
  seriesName = name;
  seriesGroup.textContent = '';
  seriesGroup.setAttribute('data-series', name);
  var legend = document.getElementById('series-legend');
  legend.textContent = '';
  var width = Math.floor(panel.width), bottom = panel.top + panel.height;
  if (seriesHeading) {
    seriesHeading.textContent = seriesHeadingText.replace(/^[^(]*/, def.title + ' against time ');
  }
  var say = function (text) {
    svg('text', {'class': 'no-values', x: panel.left + panel.width / 2, y: panel.top + 22,
      'text-anchor': 'middle', 'font-size': 13}, seriesGroup).textContent = text;
  };
  seriesScale = null;
  if (def.band) {
    var list = seriesData.bands[def.band] || [], bc = bandColours(def.band), valued = [];
    for (var c = 0; c < width; ++c) if (list[c] !== null && list[c] !== undefined) valued.push(c);
    // A value stands until the next column's, where no gap lies between.
    for (var i = 0; i < valued.length;) {
      var from = valued[i], v = list[from], to = from;
      for (; i < valued.length && list[valued[i]] === v && (valued[i] === from ||
        joined(to, valued[i])); ++i) {
        to = valued[i];
      }
      if (i < valued.length && joined(to, valued[i])) to = valued[i] - 1;
      svg('rect', {'class': 'band', x: panel.left + from, y: panel.top + 1, width: to - from + 1,
        height: panel.height - 2, fill: bc.colours[v], 'data-value': v}, seriesGroup);
    }
    if (!bc.values.length) say('no ' + def.title.toLowerCase() + ' values (no fix has one)');
    bc.values.forEach(function (v) {
      legendKey(legend, bc.colours[v], bandLabel(def.band, v), false, true)
        .setAttribute('data-value', v);
    });
    element('span', 'the most frequent value of each column', legend).className = 'hint';
    return;
  }
  // The value axis: from 0 (or the lowest value) to the highest, in round steps.
  var lo = Infinity, hi = -Infinity;
  def.lines.forEach(function (l) {
    var r = seriesData.range[l.key];
    if (r && isFinite(r[0]) && isFinite(r[1])) lo = Math.min(lo, r[0]), hi = Math.max(hi, r[1]);
  });
  if (!(lo <= hi)) {
    say('no ' + def.title.toLowerCase() + ' values (no fix has one)');
    return;
  }
  if (def.zero) lo = Math.min(0, lo);
  // A few columns far above the rest (a jump's implied speed, one fix's
  // accuracy) would flatten the others: the axis then ends above the
  // 99th percentile of the columns' highest values, and the columns beyond
  // it are marked at its top.
  var highest = [];
  def.lines.forEach(function (l) {
    (seriesData.series[l.key] || []).forEach(function (m) { if (m) highest.push(m[1]); });
  });
  highest.sort(function (a, b) { return a - b; });
  var bulk = highest.length ? highest[Math.floor(0.99 * (highest.length - 1))] : hi;
  var clipped = def.top === undefined && bulk > lo && hi - lo > 2 * (bulk - lo);
  if (clipped) hi = lo + (bulk - lo) * 1.1;
  if (def.top !== undefined) hi = Math.max(hi, def.top);
  if (hi - lo < 1e-9 * Math.max(1, Math.abs(hi))) hi = lo + 1;
  var step = panelStep(hi - lo, 4);
  lo = Math.floor(lo / step) * step;
  hi = Math.ceil(hi / step) * step;
  seriesScale = {lo: lo, hi: hi};
  var y = function (v) { return bottom - (v - lo) / (hi - lo) * panel.height; };
  // Where the picture is drawn small its text is drawn larger (zoom.js),
  // and the labels then stand inside the plot, on a halo, not beyond its edge.
  var m = picture.getScreenCTM(), inside = m !== null && Math.abs(m.a) < 0.8;
  for (var t = lo; t <= hi + step / 2; t += step) {
    var v = Math.abs(t) < step / 1e6 ? 0 : t;
    svg('line', {'class': 'grid', x1: panel.left, x2: panel.left + panel.width, y1: y(v),
      y2: y(v)}, seriesGroup);
    if (inside && t > hi - step / 2) continue;  // the top one would stand above the plot
    var label = svg('text', {'class': 'axis-label', x: inside ? panel.left + 3 : panel.left - 4,
      y: inside ? y(v) - 3 : Math.max(panel.top + 8, y(v) + 4),
      'text-anchor': inside ? 'start' : 'end', 'font-size': 11}, seriesGroup);
    label.textContent = panelNumber(v) + ' ' + def.unit;
    if (inside) label.classList.add('inside');
  }
  var beyond = 0, above = '', top = lo;
  var clip = function (v) { return Math.min(v, hi); };
  def.lines.forEach(function (l) {
    var cols = seriesData.series[l.key] || [], range = '', line = '', lone = [];
    var valued = [];
    for (var c = 0; c < width; ++c) if (cols[c]) valued.push(c);
    valued.forEach(function (c, i) {
      var m = cols[c], x = panel.left + c + 0.5, mid = y(clip((m[0] + m[1]) / 2));
      range += 'M' + x + ' ' + (y(clip(m[1])) - 0.5).toFixed(1) + 'V' +
        (y(clip(m[0])) + 0.5).toFixed(1);
      if (m[1] > hi) {
        ++beyond;
        top = Math.max(top, m[1]);
        above += 'M' + (x - 3) + ' ' + (panel.top + 6) + 'l3 -5l3 5z';
      }
      var before = i > 0 && joined(valued[i - 1], c);
      var after = i + 1 < valued.length && joined(c, valued[i + 1]);
      line += (before ? 'L' : 'M') + x + ' ' + mid.toFixed(1);
      if (!before && !after) lone.push([x, mid]);
    });
    var g = svg('g', {'class': 'line', 'data-key': l.key, stroke: l.colour, fill: l.colour},
      seriesGroup);
    svg('path', {'class': 'range', d: range}, g);
    var p = svg('path', {'class': 'mid', d: line}, g);
    if (l.dash) p.setAttribute('stroke-dasharray', l.dash);
    lone.forEach(function (at) { svg('circle', {cx: at[0], cy: at[1], r: 2}, g); });
    legendKey(legend, l.colour, l.name + (cols.some(Boolean) ? '' : ' (none)'), l.dash, false);
  });
  if (beyond > 0) {
    svg('path', {'class': 'beyond', d: above}, seriesGroup);
    element('span', '▲ ' + beyond + ' column' + (beyond === 1 ? '' : 's') +
      ' beyond the axis, up to ' + panelNumber(top) + ' ' + def.unit, legend).className =
      'beyond-key';
  }
  element('span', 'each column: its range, and a line through its middles', legend).className =
    'hint';
}
// True when the line goes on from column |a| to column |b| (a < b): no gap
// between the fixes of the columns from a to b (#flp-columns' first and
// last fix of each), as the static panel's lines break at each.
function joined(a, b) {
  if (b === a + 1) return !gapBetween(a, b);
  for (var c = a, next = a + 1; next <= b; ++next) {
    if (columns.fromSeconds[next] === null) continue;
    if (gapBetween(c, next)) return false;
    c = next;
  }
  return true;
}
function gapBetween(a, b) {
  var gap = layout.gap_ms, from = columns.toSeconds[a], to = columns.fromSeconds[b];
  return gap > 0 && from !== null && to !== null && (to - from) * 1000 > gap + 0.5;
}
// The fix's value in the series drawn, or NaN: for the panel's mark.
function seriesValueOf(n) {
  var def = SERIES[seriesName];
  if (!def || def.band || !seriesScale) return NaN;
  var at = drawn.fields.indexOf(def.lines[0].key);
  var v = at < 0 || fixes[n][at] === '' ? NaN : Number(fixes[n][at]);
  return isFinite(v) ? v : NaN;
}
function seriesY(v) {
  var panel = layout.panel;
  v = Math.max(seriesScale.lo, Math.min(seriesScale.hi, v));  // a value beyond: at the edge
  return panel.top + panel.height - (v - seriesScale.lo) / (seriesScale.hi - seriesScale.lo) *
    panel.height;
}
function setUpSeries() {
  var panel = layout.panel, timePanel = document.getElementById('time-panel');
  if (!panel || !timePanel) return;
  if (!seriesData) seriesData = seriesFromFixes();
  var legendRest = timePanel.querySelector('.legend-rest');
  var legendSeries = timePanel.querySelectorAll('.static-series');
  if (legendRest && legendSeries.length) {  // the legend's other items close up on the left
    var gone = legendSeries[legendSeries.length - 1].getBBox(), rest = legendRest.getBBox();
    legendRest.setAttribute('transform', 'translate(' + (gone.x - rest.x) + ' 0)');
  }
  Array.prototype.forEach.call(legendSeries, function (g) { g.setAttribute('display', 'none'); });
  seriesHeading = timePanel.querySelector('text[font-weight="bold"]');
  seriesHeadingText = seriesHeading ? seriesHeading.textContent : '';
  // Above the gaps and record boundaries, beneath the breaks and marks.
  seriesGroup = svg('g', {id: 'panel-series'});
  timePanel.insertBefore(seriesGroup, timePanel.querySelector('.static-series'));
  // The choice, under the picture: the series, and its legend.
  var tools = element('div');
  tools.id = 'panel-tools';
  var label = element('label', 'time panel: ', tools);
  var choice = element('select', undefined, label);
  choice.id = 'series';
  Object.keys(SERIES).forEach(function (name) {
    var o = element('option', SERIES[name].title.toLowerCase() +
      (name === 'speed' ? ' (reported and implied)' : ''), choice);
    o.value = name;
  });
  element('span', undefined, tools).id = 'series-legend';
  picture.parentNode.insertBefore(tools, picture.nextSibling);
  choice.addEventListener('change', function () {
    drawSeries(choice.value);
    if (typeof fitText === 'function') fitText();  // its labels sized for the screen (zoom.js)
    if (typeof keepLink === 'function') keepLink();  // the link holds the series
  });
  drawSeries(seriesName);
  var resized = 0;
  window.addEventListener('resize', function () {  // the labels' place follows the picture's size
    clearTimeout(resized);
    resized = setTimeout(function () {
      drawSeries(seriesName);
      if (typeof fitText === 'function') fitText();
    }, 100);
  });
}
