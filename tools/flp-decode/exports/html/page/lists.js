// The lists of anomalies, gaps and log findings, each item a way to its
// fix.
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
function focusFix(item, n) {
  if (currentItem) currentItem.removeAttribute('aria-current');
  currentItem = item;
  item.setAttribute('aria-current', 'true');
  if (n === null) return clearCurrent();
  focusFixOnMap(n);
}
// An item of a list, a way to its fix: input, record and index of the
// fix (index null: about the whole record, which marks no single fix).
function listItem(list, input, record, index, text) {
  var li = element('li', text, list);
  var c = index === null ? null : byKey[key(input, record, index)];
  if (c === undefined || (c !== null && isNaN(fixX[c]))) c = null;
  li.setAttribute('data-input', input);
  li.setAttribute('data-record', record);
  if (index !== null) li.setAttribute('data-index', index);
  li.tabIndex = 0;
  if (c !== null) {
    namedFix[c] = 1;
  } else if (index === null) {
    li.classList.add('whole-record');
    li.title = 'about the whole record: no single fix is marked';
  } else {
    li.classList.add('off-map');
    li.title = 'this fix is not drawn: it has no position, or the map is thinned there';
  }
  li.addEventListener('click', function () { focusFix(li, c); });
  li.addEventListener('keydown', function (e) { if (e.key === 'Enter') focusFix(li, c); });
  return li;
}
// At most this many anomalies are listed, over all the inputs; the page
// holds at most 500 gaps (flp-gaps).
var MAX_LISTED = 500;
function listFindings() {
  var list = document.getElementById('findings');
  var several = summary && summary.inputs.length > 1, listed = 0, more = 0;
  var from = function (i) { return several ? summary.inputs[i].name + ': ' : ''; };
  (summary ? summary.inputs : []).forEach(function (s, i) {
    s.anomalies.forEach(function (a) {
      if (listed++ >= MAX_LISTED) return ++more;
      listItem(list, i, a.record, a.index, from(i) + a.kind.replace(/_/g, ' ') + ' at ' +
        a.time + ' (record ' + a.record + ', fix ' + a.index + ')');
    });
    more += s.anomalies_total - s.anomalies.length;
  });
  if (more > 0) element('li', more + ' more anomalies', list).className = 'more';
  // A gap: the input, record and index of the fix after it, from, to, seconds.
  gaps.gaps.forEach(function (g) {
    listItem(list, g.input, g.record, g.index, from(g.input) + 'gap of ' + g.seconds + ' s, ' +
      g.from + ' to ' + g.to + ' (record ' + g.record + ', fix ' + g.index + ')');
  });
  if (gaps.total > gaps.gaps.length) {
    element('li', (gaps.total - gaps.gaps.length) + ' more gaps', list).className = 'more';
  }
  if (!list.firstChild) element('li', 'none', list).className = 'none';
}
function listLog() {
  if (!log) return;
  document.getElementById('log-section').hidden = false;
  var list = document.getElementById('log-findings');
  var several = summary && summary.inputs.length > 1;
  log.findings.forEach(function (f) {
    var what = f.kind.replace(/_/g, ' ') + ': ' + f.message;
    var text = (several && f.input !== null ? summary.inputs[f.input].name + ': ' : '') + what +
      (f.record === null ? '' : ' (record ' + f.record +
        (f.index === null ? '' : ', fix ' + f.index) + ')') +
      (f.log_line === null ? '' : ' (log line ' + f.log_line + ')');
    if (f.record === null || f.input === null) return element('li', text, list);
    listItem(list, f.input, f.record, f.index, text);
    var k2 = key(f.input, f.record, f.index);
    if (f.index === null || byKey[k2] === undefined) return;
    (notes[k2] = notes[k2] || []).push(what);
    loggedFix[byKey[k2]] = 1;
  });
  var more = log.findings_total - log.findings.length;
  if (more > 0) element('li', more + ' more findings', list).className = 'more';
  element('li', log.total, list);
}
