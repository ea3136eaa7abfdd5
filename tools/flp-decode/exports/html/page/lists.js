// The lists of anomalies, gaps and log findings, each item a way to its
// fix.
var current = null, currentItem = null, cursor = null;
function markColumn(column) {
  var panel = layout.panel;
  if (!panel) return;
  if (!cursor) cursor = svg('line', {'class': 'cursor-line'}, marks);
  var x = panel.left + column + 0.5;
  ['x1', 'x2'].forEach(function (a) { cursor.setAttribute(a, x); });
  cursor.setAttribute('y1', panel.top);
  cursor.setAttribute('y2', panel.top + panel.height);
}
// The fix of a list's item made current: the item marked, the fix (n, its
// row in fixes; null: none drawn, or about a whole record) brought into
// view and marked on the map and in the panel.
function focusFix(item, n) {
  if (currentItem) currentItem.removeAttribute('aria-current');
  currentItem = item;
  item.setAttribute('aria-current', 'true');
  if (typeof focusFixOnMap === 'function') {  // the map's own, where it has one
    var marked = view.querySelectorAll('.fix[aria-current="true"]');
    for (var m = 0; m < marked.length; ++m) marked[m].removeAttribute('aria-current');
    if (n !== null) focusFixOnMap(n);
  } else {
    if (current) current.removeAttribute('aria-current');
    current = n === null ? null : elements[n] || null;
    if (!current) return;
    var f = fixes[n], at = centre();
    k = Math.max(k, 4);
    tx = at[0] - f[X] * k;
    ty = at[1] - f[Y] * k;
    apply();
    current.setAttribute('aria-current', 'true');
    current.parentNode.appendChild(current);  // drawn above its neighbours
  }
  if (n !== null) markColumn(fixes[n][COLUMN]);
}
// The held fixes by input, record and index: the row a list names, or
// null where the page holds none.
var rowByKey = null;
function rowAt(input, record, index) {
  if (!rowByKey) {
    rowByKey = {};
    fixes.forEach(function (f, n) { rowByKey[key(f[INPUT], f[RECORD], f[INDEX])] = n; });
  }
  var n = rowByKey[key(input, record, index)];
  return n === undefined ? null : n;
}
// The items of a list (the page writes them: their text, their fix's
// input, record and index, off-map where it is not drawn), each made a
// way to its fix; the drawn fixes they name set apart on the map.
function wireList(id) {
  var items = document.querySelectorAll('#' + id + ' li[data-record]');
  Array.prototype.forEach.call(items, function (li) {
    var n = !li.hasAttribute('data-index') || li.classList.contains('off-map') ? null :
      rowAt(li.getAttribute('data-input'), li.getAttribute('data-record'),
        li.getAttribute('data-index'));
    if (n !== null && elements[n]) elements[n].classList.add('named');
    li.addEventListener('click', function () { focusFix(li, n); });
    li.addEventListener('keydown', function (e) { if (e.key === 'Enter') focusFix(li, n); });
  });
}
function listFindings() { wireList('findings'); }
// The log's findings: their items wired, and those about a drawn fix said
// in its tooltip.
function listLog() {
  if (!log) return;
  wireList('log-findings');
  log.findings.forEach(function (f) {
    if (f.input === null || f.record === null || f.index === null) return;
    var n = rowAt(f.input, f.record, f.index), k2 = key(f.input, f.record, f.index);
    if (n === null) return;
    (notes[k2] = notes[k2] || []).push(f.kind.replace(/_/g, ' ') + ': ' + f.message);
    if (elements[n]) elements[n].classList.add('logged');
  });
}
