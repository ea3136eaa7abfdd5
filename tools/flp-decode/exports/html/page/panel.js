// The time panel: a window selected in it, and its summary.
function sum(list, c0, c1, pick, start) {
  var total = start;
  for (var c = c0; c <= c1; ++c) total = pick(total, list[c]);
  return total;
}
// The window selected: columns c0 to c1, every fix in them counted; from
// its first fix to its last (drawn or not).
function select(c0, c1) {
  var drawn = selectOnMap(c0, c1);
  var add = function (a, b) { return a + b; };
  var most = function (a, b) { return b === null ? a : a === null ? b : Math.max(a, b); };
  var count = sum(columns.fixes, c0, c1, add, 0);
  var withAccuracy = sum(columns.accuracies, c0, c1, add, 0);
  var speed = sum(columns.speedMax, c0, c1, most, null);
  var rows = [['fixes', count], ['drawn on the map', drawn]];
  var first = c0, last = c1;
  while (first <= c1 && columns.from[first] === null) ++first;
  while (last >= c0 && columns.to[last] === null) --last;
  if (first <= last) {
    rows.push(['from', columns.from[first]], ['to', columns.to[last]],
      ['over', (columns.toSeconds[last] - columns.fromSeconds[first]).toFixed(3) + ' s']);
  }
  rows.push(['accuracy, mean', withAccuracy ?
    (sum(columns.accuracySum, c0, c1, add, 0) / withAccuracy).toPrecision(4) + ' m' : '—']);
  rows.push(['accuracy, largest', withAccuracy ?
    Number(sum(columns.accuracyMax, c0, c1, most, null).toPrecision(7)) + ' m' : '—']);
  rows.push(['speed, largest', speed !== null ? Number(speed.toPrecision(7)) + ' m/s' : '—']);
  var dl = document.getElementById('selection-summary');
  dl.textContent = '';
  rows.forEach(function (r) {
    element('dt', r[0], dl);
    element('dd', String(r[1]), dl);
  });
  document.getElementById('selection').hidden = false;
}
function setUpPanel() {
  var panel = layout.panel;
  if (!panel || !columns) return;
  var area = svg('rect', {'class': 'brush-area', x: panel.left, y: panel.top, width: panel.width,
    height: panel.height}, marks);
  var brush = svg('rect', {'class': 'brush', x: 0, y: panel.top, width: 0, height: panel.height},
    marks);
  var from = null;
  var columnAt = function (e) {
    return Math.max(0, Math.min(panel.width - 1, Math.floor(pointIn(area, e).x - panel.left)));
  };
  var draw = function (a, b) {
    brush.setAttribute('x', panel.left + Math.min(a, b));
    brush.setAttribute('width', Math.abs(b - a) + 1);
  };
  area.addEventListener('mousedown', function (e) {
    from = columnAt(e);
    draw(from, from);
    e.preventDefault();
  });
  window.addEventListener('mousemove', function (e) { if (from !== null) draw(from, columnAt(e)); });
  window.addEventListener('mouseup', function (e) {
    if (from === null) return;
    var to = columnAt(e), a = Math.min(from, to), b = Math.max(from, to);
    from = null;
    if (b - a < 2) return clear();
    draw(a, b);
    select(a, b);
  });
  var clear = function () {
    brush.setAttribute('width', 0);
    selectOnMap(null);
    document.getElementById('selection').hidden = true;
  };
  document.getElementById('clear-selection').addEventListener('click', clear);
}
