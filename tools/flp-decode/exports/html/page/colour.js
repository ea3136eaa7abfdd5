// Colour by a value: each held fix's colour from one of its values, and
// the legend that states the scale. A number is on a sequential scale,
// even in lightness (dark blue to yellow), straight lines in RGB between
// its stops; a quality type is a category, each with a colour of its own.
var COLOUR_NONE = '#d0021b', COLOUR_ABSENT = '#9e9e9e';
var SEQUENTIAL = ['#440154', '#472d7b', '#3b528b', '#2c728e', '#21918c', '#28ae80', '#5ec962',
  '#addc30', '#fde725'];
var CATEGORIES = ['#0072b2', '#e69f00', '#009e73', '#cc79a7', '#56b4e9', '#d55e00', '#f0e442',
  '#000000'];
// What each choice reads and how the legend says it.
var COLOURINGS = {
  speed: {field: 'speed', unit: 'm/s', title: 'speed'},
  accuracy: {field: 'accuracy', unit: 'm', title: 'horizontal accuracy'},
  altitude: {field: 'altitude', unit: 'm', title: 'altitude'},
  time: {field: 'seconds', unit: 's', title: 'time since the first fix'},
  quality_type: {field: 'quality_type', title: 'quality type', categories: true}
};
var colouring = 'none', fixColour = null;  // fixColour[n]: the colour of held fix n

function rgbOf(hex) {
  return [1, 3, 5].map(function (i) { return parseInt(hex.substr(i, 2), 16); });
}
function hexOf(rgb) {
  return '#' + rgb.map(function (v) {
    return ('0' + Math.round(Math.max(0, Math.min(255, v))).toString(16)).slice(-2);
  }).join('');
}
// The colour of value v between stops [{value, colour}], clamped to the ends.
function colourBetween(stops, v) {
  if (v <= stops[0].value) return stops[0].colour;
  for (var i = 1; i < stops.length; ++i) {
    if (v <= stops[i].value) {
      var a = stops[i - 1], b = stops[i], t = (v - a.value) / (b.value - a.value || 1);
      var p = rgbOf(a.colour), q = rgbOf(b.colour);
      return hexOf([0, 1, 2].map(function (j) { return p[j] + (q[j] - p[j]) * t; }));
    }
  }
  return stops[stops.length - 1].colour;
}
function valueOf(n, at) {
  var v = fixes[n][at];
  if (v === null || v === '' || v === undefined) return null;
  v = Number(v);
  return isFinite(v) ? v : null;
}
// The ends of a scale: the 1st and 99th percentile of the held values (a
// single wild value does not flatten the rest), the whole range for time.
function scaleEnds(values, whole) {
  var sorted = values.slice().sort(function (a, b) { return a - b; });
  var last = sorted.length - 1;
  var lo = sorted[whole ? 0 : Math.floor(last * 0.01)];
  var hi = sorted[whole ? last : Math.ceil(last * 0.99)];
  if (hi === lo) hi = lo + 1;
  return [lo, hi];
}
function legendItem(legend, className, value, colour, text) {
  var item = element('span', undefined, legend);
  item.className = className;
  item.setAttribute('data-value', value);
  item.setAttribute('data-colour', colour);
  element('span', undefined, item).className = 'swatch';
  item.firstChild.style.background = colour;
  element('span', text, item).className = 'label';
  return item;
}
function shortNumber(v) { return String(Number(v.toPrecision(4))); }
// Sets the colouring NAME: each fix's colour and the legend.
function colourBy(name) {
  // Only a colouring of the page's own (a link may name "constructor").
  var how = Object.prototype.hasOwnProperty.call(COLOURINGS, name) ? COLOURINGS[name] : null;
  var legend = document.getElementById('colour-legend');
  var select = document.getElementById('colour-by');
  colouring = how ? name : 'none';
  if (select) select.value = colouring;
  fixColour = null;
  if (legend) legend.textContent = '';
  if (!how) {
    if (legend) legend.hidden = true;
    restyleFixes();
    return;
  }
  var at = drawn ? drawn.fields.indexOf(how.field) : -1;
  fixColour = new Array(fixes.length);
  var values = [];
  for (var n = 0; n < fixes.length; ++n) {
    var v = at < 0 ? null : how.categories ? fixes[n][at] : valueOf(n, at);
    if (v !== null && v !== '' && v !== undefined) values.push(v);
  }
  var title = how.title + (how.unit ? ' (' + how.unit + ')' : '');
  var first = summary && summary.all && summary.all.first_time;  // the panel's time 0
  if (name === 'time' && first) title += ', from ' + first;
  element('span', title, legend).className = 'title';
  if (how.categories) {
    var seen = {}, kinds = [];
    values.forEach(function (v) { if (!seen[v]) { seen[v] = 1; kinds.push(v); } });
    kinds.sort(function (a, b) { return Number(a) - Number(b); });
    var colours = {};
    kinds.forEach(function (v, i) {
      colours[v] = CATEGORIES[i % CATEGORIES.length];
      legendItem(legend, 'category', v, colours[v], v);
    });
    for (n = 0; n < fixes.length; ++n) {
      var c = at < 0 ? '' : fixes[n][at];
      fixColour[n] = c === '' || c === null || !colours[c] ? COLOUR_ABSENT : colours[c];
    }
  } else if (values.length) {
    var ends = scaleEnds(values, name === 'time'), stops = [];
    var bar = element('span', undefined, legend);
    bar.className = 'scale';
    SEQUENTIAL.forEach(function (colour, i) {
      var value = ends[0] + (ends[1] - ends[0]) * i / (SEQUENTIAL.length - 1);
      stops.push({value: value, colour: colour});
      var text = i === 0 ? '≤ ' + shortNumber(value) : i === SEQUENTIAL.length - 1 ?
        '≥ ' + shortNumber(value) : i === 4 ? shortNumber(value) : '';
      legendItem(bar, 'stop', value, colour, text);
    });
    for (n = 0; n < fixes.length; ++n) {
      var w = at < 0 ? null : valueOf(n, at);
      fixColour[n] = w === null ? COLOUR_ABSENT : colourBetween(stops, w);
    }
  }
  // No fix has the value (speed on a track without one): every fix the
  // colour of none.
  for (n = 0; n < fixes.length; ++n) if (fixColour[n] === undefined) fixColour[n] = COLOUR_ABSENT;
  legendItem(legend, 'category', '', COLOUR_ABSENT, 'no value');
  legend.hidden = false;
  restyleFixes();
}
function setUpColour() {
  var select = document.getElementById('colour-by');
  if (!select) return;
  select.addEventListener('change', function () {
    colourBy(select.value);
    keepLink();
  });
}
