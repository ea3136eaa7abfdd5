// The lists of anomalies, gaps and log findings, each item a way to its
// fix. The page writes the items (their text, their fix's input, record
// and index, off-map where it is not drawn); the script makes each a way
// to its fix and sets the fixes they name apart on the map.
var currentItem = null, cursor = null;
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
  if (n === null) return clearCurrent();
  focusFixOnMap(n);
  markColumn(fixes[n][COLUMN]);
}
// The drawn fix a list names (its row), or null where the page draws none.
function drawnRowAt(input, record, index) {
  var n = byKey[key(input, record, index)];
  return n === undefined || isNaN(fixX[n]) ? null : n;
}
function wireList(id) {
  var items = document.querySelectorAll('#' + id + ' li[data-record]');
  Array.prototype.forEach.call(items, function (li) {
    var n = !li.hasAttribute('data-index') || li.classList.contains('off-map') ? null :
      drawnRowAt(li.getAttribute('data-input'), li.getAttribute('data-record'),
        li.getAttribute('data-index'));
    if (n !== null) namedFix[n] = 1;
    li.addEventListener('click', function () { focusFix(li, n); });
    li.addEventListener('keydown', function (e) { if (e.key === 'Enter') focusFix(li, n); });
  });
}
function listFindings() { wireList('findings'); }
// The log's findings: their items wired, and those about a drawn fix said
// in its tooltip and set apart on the map.
function listLog() {
  if (!log) return;
  wireList('log-findings');
  log.findings.forEach(function (f) {
    if (f.input === null || f.record === null || f.index === null) return;
    var n = drawnRowAt(f.input, f.record, f.index), k2 = key(f.input, f.record, f.index);
    if (n === null) return;
    (notes[k2] = notes[k2] || []).push(f.kind.replace(/_/g, ' ') + ': ' + f.message);
    loggedFix[n] = 1;
  });
}
