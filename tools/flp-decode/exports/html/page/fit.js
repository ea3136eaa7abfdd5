// Fitting the view: to the bulk of the drawn fixes (the 1st to 99th
// percentile of their x and of their y), the outliers then marked at the
// view's edge; to the whole track; to the selection.
var outlierMarks = null;
function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.round((sorted.length - 1) * p)))];
}
// Fits the view to the box x0..x1, y0..y1 (map pixels), padded 5 %.
function fitBox(x0, x1, y0, y1) {
  var w = Math.max(x1 - x0, 1e-3), h = Math.max(y1 - y0, 1e-3);
  x0 -= w * 0.05; x1 += w * 0.05; y0 -= h * 0.05; y1 += h * 0.05;
  k = Math.min(1e5, Math.max(0.25, Math.min(map.width / (x1 - x0), map.height / (y1 - y0))));
  tx = map.left + map.width / 2 - k * (x0 + x1) / 2;
  ty = map.top + map.height / 2 - k * (y0 + y1) / 2;
  apply();
}
// Fits the view to held fixes (row indices); those without a position are left out.
function fitToFixes(list) {
  var x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
  list.forEach(function (n) {
    if (isNaN(fixX[n])) return;
    x0 = Math.min(x0, fixX[n]); x1 = Math.max(x1, fixX[n]);
    y0 = Math.min(y0, fixY[n]); y1 = Math.max(y1, fixY[n]);
  });
  if (x0 <= x1) fitBox(x0, x1, y0, y1);
}
function fitBulk() {
  if (!drawnFixes.length) return fitAll();
  var xs = drawnFixes.map(function (n) { return fixX[n]; }).sort(function (a, b) { return a - b; });
  var ys = drawnFixes.map(function (n) { return fixY[n]; }).sort(function (a, b) { return a - b; });
  fitBox(percentile(xs, 0.01), percentile(xs, 0.99), percentile(ys, 0.01), percentile(ys, 0.99));
}
function fitAll() {
  tx = ty = 0;
  k = 1;
  apply();
}
function fitSelection() {
  fitToFixes(drawnFixes.filter(function (n) { return selectedFix[n]; }));
}
// The drawn fixes outside the view, marked at its edge: one mark per side
// with fixes beyond it, saying how many.
function placeOutliers() {
  if (!outlierMarks) return;
  var left = 0, right = 0, above = 0, below = 0;
  var x0 = (map.left - tx) / k, x1 = (map.left + map.width - tx) / k;
  var y0 = (map.top - ty) / k, y1 = (map.top + map.height - ty) / k;
  for (var i = 0; i < drawnFixes.length; ++i) {
    var x = fixX[drawnFixes[i]], y = fixY[drawnFixes[i]];
    // A fix beyond a corner is beyond two sides, and counted at each.
    if (x < x0) ++left;
    if (x > x1) ++right;
    if (y < y0) ++above;
    if (y > y1) ++below;
  }
  outlierMarks.textContent = '';
  var cx = map.left + map.width / 2, cy = map.top + map.height / 2, size = textSize(13);
  [['left', left, map.left + 4, cy, '◀'], ['right', right, map.left + map.width - 4, cy, '▶'],
    ['top', above, cx, map.top + size + 2, '▲'], ['bottom', below, cx, map.top + map.height - 4, '▼']]
    .forEach(function (s) {
      if (!s[1]) return;
      var g = svg('g', {'class': 'outlier', 'data-side': s[0], 'data-count': s[1]}, outlierMarks);
      var t = svg('text', {'class': 'sized', x: s[2], y: s[3], 'text-anchor': s[0] === 'left' ?
        'start' : s[0] === 'right' ? 'end' : 'middle'}, g);
      t.style.fontSize = size + 'px';
      t.textContent = s[0] === 'left' ? s[4] + ' ' + s[1] : s[1] + ' ' + s[4];
      svg('title', {}, g).textContent = s[1] + (s[1] === 1 ? ' fix' : ' fixes') + ' beyond the ' +
        s[0] + ' edge';
    });
}
function setUpFit() {
  if (port) outlierMarks = svg('g', {id: 'outliers'}, port.parentNode);
  document.getElementById('zoom-fit').addEventListener('click', fitBulk);
  var all = document.getElementById('zoom-all'), sel = document.getElementById('zoom-selection');
  if (all) all.addEventListener('click', fitAll);
  if (sel) {
    sel.disabled = true;
    sel.addEventListener('click', fitSelection);
  }
}
