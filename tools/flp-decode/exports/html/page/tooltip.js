// The tooltip: every value of a fix as the CSV view writes it, each in a
// [data-field] named as the CSV's column, the flags rebuilt from their
// bits, the file where there are several inputs, and the log's notes.
var TIP_HIDDEN = {input: 1, x: 1, y: 1, column: 1, seconds: 1};
var UNITS = {latitude: '°', longitude: '°', altitude: ' m', speed: ' m/s', bearing: '°',
  accuracy: ' m', vertical_accuracy: ' m', speed_accuracy: ' m/s', bearing_accuracy: '°',
  timestamp_ms: ' ms', elapsed_realtime_ns: ' ns', elapsed_realtime_uncertainty_ns: ' ns'};
// The CSV view's flags cell: the names of the set bits, "|" between, in bit order.
function flagsText(bits) {
  var names = drawn.flag_names || [], out = [];
  for (var i = 0; i < names.length; ++i) {
    if (bits & (1 << i)) out.push(names[i]);
  }
  return out.join('|');
}
function showTip(n, x, y) {
  var f = fixes[n];
  tip.textContent = '';
  var rows = [];
  if (layout.inputs > 1 && summary) rows.push(['file', summary.inputs[f[INPUT]].name]);
  drawn.fields.forEach(function (name, i) {
    if (TIP_HIDDEN[name]) return;
    var v = name === 'flags' && typeof f[i] === 'number' ? flagsText(f[i]) : f[i];
    rows.push([name, v === null || v === undefined ? '' : String(v), UNITS[name]]);
  });
  var table = element('div', undefined, tip);
  table.className = 'rows';
  rows.forEach(function (r) {
    var line = element('div', undefined, table);
    element('span', r[0].replace(/_/g, ' '), line).className = 'name';
    var cell = element('span', undefined, line);
    cell.className = 'value';
    element('span', r[1], cell).setAttribute('data-field', r[0]);
    element('span', r[1] === '' ? 'none' : (r[2] || ''), cell).className = r[1] === '' ? 'none' : 'unit';
  });
  (notes[key(f[INPUT], f[RECORD], f[INDEX])] || []).forEach(function (text) {
    element('div', text, tip).className = 'note';
  });
  tip.style.left = '0px';  // measured at its own width, before it is placed
  tip.style.top = '0px';
  tip.classList.remove('two');
  tip.hidden = false;
  var size = tip.getBoundingClientRect();
  // Too tall for the window: the values in two columns side by side.
  if (size.height > window.innerHeight - 8) {
    tip.classList.add('two');
    size = tip.getBoundingClientRect();
  }
  var w = size.width, h = size.height;
  tip.style.left = Math.max(0, Math.min(x + 14, window.innerWidth - w - 4)) + 'px';
  tip.style.top = Math.max(0, y + 14 + h + 4 > window.innerHeight ? y - h - 10 : y + 14) + 'px';
}
