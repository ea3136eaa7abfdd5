// The time panel: a window selected in it (drag, touch or keys), its
// summary, and hover: the column pointed at marks its nearest held fix in
// time on the map (markFix, zoom.js) and in the panel.
function sum(list, c0, c1, pick, start) {
  var total = start;
  for (var c = c0; c <= c1; ++c) total = pick(total, list[c]);
  return total;
}
var panelSelection = null;  // {c0, c1}: the window selected, or null
// The window selected: columns c0 to c1, every fix in them counted; from
// its first fix to its last (drawn or not).
function select(c0, c1) {
  var shown = 0;
  if (typeof selectOnMap === 'function') {  // the map marks them, and counts those drawn
    shown = selectOnMap(c0, c1);
  } else {
    fixes.forEach(function (f) {
      if (f[X] !== null && f[COLUMN] >= c0 && f[COLUMN] <= c1) ++shown;
    });
    elements.forEach(function (e, n) {
      e.classList.toggle('selected', fixes[n][COLUMN] >= c0 && fixes[n][COLUMN] <= c1);
    });
  }
  var add = function (a, b) { return a + b; };
  var most = function (a, b) { return b === null ? a : a === null ? b : Math.max(a, b); };
  var count = sum(columns.fixes, c0, c1, add, 0);
  var withAccuracy = sum(columns.accuracies, c0, c1, add, 0);
  var speed = sum(columns.speedMax, c0, c1, most, null);
  var rows = [['fixes', count], ['drawn on the map', shown]];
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
  showSelectionTools(c0, c1, first <= last ? columns.from[first] : null,
    first <= last ? columns.to[last] : null);
}
var panelBrush = null;
function drawBrush(a, b) {
  var panel = layout.panel;
  panelBrush.setAttribute('x', panel.left + Math.min(a, b));
  panelBrush.setAttribute('width', Math.abs(b - a) + 1);
}
function selectionChangedNow() {
  if (typeof keepLink === 'function') keepLink();  // the link (link.js) holds the selection
  if (typeof selectionChanged === 'function') selectionChanged(getSelection());
  document.dispatchEvent(new CustomEvent('flp-selection', {detail: getSelection()}));
}
// The selection for the other parts (link.js, the map's painting and
// fit): {c0, c1}, columns of the panel, or null.
function getSelection() {
  return panelSelection ? {c0: panelSelection.c0, c1: panelSelection.c1} : null;
}
function setSelection(c0, c1) {
  var last = Math.floor(layout.panel.width) - 1;
  c0 = Math.max(0, Math.min(last, Math.round(c0)));
  c1 = Math.max(0, Math.min(last, Math.round(c1)));
  if (c1 < c0) { var t = c0; c0 = c1; c1 = t; }
  if (c1 - c0 < 2) return clearSelection();
  panelSelection = {c0: c0, c1: c1};
  drawBrush(c0, c1);
  select(c0, c1);
  selectionChangedNow();
}
function clearSelection() {
  var had = panelSelection !== null;
  panelSelection = null;
  if (panelBrush) panelBrush.setAttribute('width', 0);
  if (typeof selectOnMap === 'function') selectOnMap(null);
  elements.forEach(function (e) { e.classList.remove('selected'); });
  document.getElementById('selection').hidden = true;
  if (had) selectionChangedNow();
}
// The held fix nearest column |c| in time that is drawn (has a place on
// the map): those of the column itself first, the one nearest its middle
// time; else the nearest column's. -1 when none is drawn.
function fixNearColumn(c) {
  var lo = 0, hi = fixes.length;
  while (lo < hi) {
    var m = (lo + hi) >> 1;
    if (fixes[m][COLUMN] < c) lo = m + 1; else hi = m;
  }
  var best = -1, bestD = Infinity;
  var mid = columns && columns.fromSeconds[c] !== null && columns.fromSeconds[c] !== undefined ?
    (columns.fromSeconds[c] + columns.toSeconds[c]) / 2 : null;
  var SECONDS = drawn.fields.indexOf('seconds');
  for (var i = lo; i < fixes.length && fixes[i][COLUMN] === c; ++i) {
    if (fixes[i][X] === null) continue;
    var d = mid === null || SECONDS < 0 ? 0 : Math.abs(fixes[i][SECONDS] - mid);
    if (d < bestD) best = i, bestD = d;
  }
  if (best >= 0) return best;
  var left = lo - 1, right = lo;
  while (left >= 0 && fixes[left][X] === null) --left;
  while (right < fixes.length && fixes[right][X] === null) ++right;
  if (right >= fixes.length) return left;
  if (left < 0) return right;
  return c - fixes[left][COLUMN] < fixes[right][COLUMN] - c ? left : right;
}
var panelMark = null, panelHovered = -1;
function hoverColumn(c) {
  var n = fixNearColumn(c);
  if (n === panelHovered) return;
  panelHovered = n;
  if (n < 0) return unhoverPanel();
  var f = fixes[n], panel = layout.panel;
  markColumn(f[COLUMN]);
  if (cursor) cursor.removeAttribute('display');
  if (!panelMark) panelMark = svg('circle', {'class': 'cursor-fix', r: 4}, marks);
  var v = seriesValueOf(n);
  panelMark.setAttribute('cx', panel.left + f[COLUMN] + 0.5);
  panelMark.setAttribute('cy', isNaN(v) ? panel.top + panel.height : seriesY(v));
  panelMark.removeAttribute('display');
  panelMark.setAttribute('data-n', n);
  if (typeof markFix === 'function') {
    markFix(n);
  } else if (elements[n]) {  // the map of today: a circle a fix
    elements.forEach(function (e) { e.classList.remove('hovered'); });
    elements[n].classList.add('hovered');
    var b = elements[n].getBoundingClientRect();
    showTip(n, b.left + b.width / 2, b.top + b.height / 2);
  }
}
function unhoverPanel() {
  panelHovered = -1;
  if (panelMark) panelMark.setAttribute('display', 'none');
  if (cursor) cursor.setAttribute('display', 'none');
  if (typeof clearMark === 'function') {
    clearMark();
  } else {
    elements.forEach(function (e) { e.classList.remove('hovered'); });
    tip.hidden = true;
  }
}
function setUpPanel() {
  var panel = layout.panel;
  if (!panel || !columns) return;
  setUpSeries();
  // With the script the picture is a thing to work with, its panel (and
  // map) focusable in it: a group, no longer an image.
  picture.setAttribute('role', 'group');
  var area = svg('rect', {'class': 'brush-area', x: panel.left, y: panel.top, width: panel.width,
    height: panel.height, tabindex: 0, role: 'slider', 'aria-valuemin': 0,
    'aria-valuemax': Math.floor(panel.width) - 1, 'aria-valuenow': 0,
    'aria-valuetext': 'no selection',
    'aria-label': 'the time panel: drag, or arrows, to select a window of time; Shift and arrows ' +
      'widen it, Escape clears it'}, marks);
  panelBrush = svg('rect', {'class': 'brush', x: 0, y: panel.top, width: 0,
    height: panel.height}, marks);
  var from = null, pointer = null;
  var columnAt = function (e) {
    return Math.max(0, Math.min(panel.width - 1, Math.floor(pointIn(area, e).x - panel.left)));
  };
  // A drag across the panel selects, by mouse, pen or one finger.
  area.addEventListener('pointerdown', function (e) {
    if (e.button !== 0 || pointer !== null) return;
    pointer = e.pointerId;
    from = columnAt(e);
    drawBrush(from, from);
    if (area.setPointerCapture) area.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  var moved = function (e) {
    if (from === null) return hoverColumn(columnAt(e));
    if (e.pointerId === pointer) drawBrush(from, columnAt(e));
  };
  area.addEventListener('pointermove', moved);
  var ended = function (e) {
    if (from === null || e.pointerId !== pointer) return;
    var to = columnAt(e), a = Math.min(from, to), b = Math.max(from, to);
    from = null;
    pointer = null;
    if (b - a < 2) return clearSelection();
    setSelection(a, b);
  };
  area.addEventListener('pointerup', ended);
  area.addEventListener('pointercancel', function (e) {  // the browser took the touch: as before
    if (from === null || e.pointerId !== pointer) return;
    from = pointer = null;
    if (panelSelection) {
      drawBrush(panelSelection.c0, panelSelection.c1);
    } else {
      panelBrush.setAttribute('width', 0);
    }
  });
  // A finger on the panel selects, and does not scroll the page (touch-action
  // does not reach an SVG element everywhere).
  area.addEventListener('touchstart', function (e) { e.preventDefault(); }, {passive: false});
  area.addEventListener('pointerleave', function () { if (from === null) unhoverPanel(); });
  document.getElementById('clear-selection').addEventListener('click', clearSelection);
  setUpSelectionTools();
  setUpPanelKeys(area);
}
