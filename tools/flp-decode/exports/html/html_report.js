// The HTML report's script (flp-decode --html), inlined into the page by
// embed_page.cmake: it draws the fixes the page holds, pans and zooms the
// map, shows a fix's values when it is hovered, selects a time window in
// the panel and summarises it, and lists the anomalies, gaps and log
// findings, each a way to its fix. Plain script, no library, no request.
(function () {
  'use strict';

  function data(id) {
    var e = document.getElementById(id);
    return e ? JSON.parse(e.textContent) : null;
  }
  var summary = data('flp-summary'), log = data('flp-log'), layout = data('flp-layout');
  var drawn = data('flp-fixes'), columns = data('flp-columns'), gaps = data('flp-gaps');
  var fixes = drawn ? drawn.rows : [];
  var picture = document.getElementById('picture'), port = document.getElementById('map-port');
  var view = document.getElementById('map-view'), layer = document.getElementById('fixes');
  var marks = document.getElementById('panel-marks'), tip = document.getElementById('tooltip');
  var NS = picture.namespaceURI;
  // A drawn fix is a row of values, named by the header flp-fixes holds
  // (html_fixes.cpp writes both; schemas/html-fixes.schema.json): each
  // field's place is looked up once, by its name.
  function field(name) {
    var at = drawn ? drawn.fields.indexOf(name) : -1;
    if (drawn && at < 0) throw new Error('flp-fixes has no field ' + name);
    return at;
  }
  var INPUT = field('input'), RECORD = field('record'), INDEX = field('index');
  var TIME = field('time'), LATITUDE = field('latitude'), LONGITUDE = field('longitude');
  var ACCURACY = field('accuracy'), SPEED = field('speed'), X = field('x'), Y = field('y');
  var COLUMN = field('column');
  var elements = [], byKey = {}, notes = {};

  function key(input, record, index) { return input + '/' + record + '/' + index; }
  function svg(name, attributes, parent) {
    var e = document.createElementNS(NS, name);
    Object.keys(attributes).forEach(function (a) { e.setAttribute(a, attributes[a]); });
    if (parent) parent.appendChild(e);
    return e;
  }
  function element(name, text, parent) {
    var e = document.createElement(name);
    if (text !== undefined) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  }

  // --- the fixes on the map ---
  function drawFixes() {
    if (!layer) return;
    var all = document.createDocumentFragment();
    fixes.forEach(function (f, n) {
      var c = svg('circle', {'class': 'fix', cx: f[X], cy: f[Y], r: 2.2, 'data-input': f[INPUT],
        'data-record': f[RECORD], 'data-index': f[INDEX], 'data-n': n}, all);
      elements.push(c);
      byKey[key(f[INPUT], f[RECORD], f[INDEX])] = c;
    });
    layer.appendChild(all);
  }

  // --- the tooltip: the values as the CSV view writes them ---
  function showTip(n, x, y) {
    var f = fixes[n];
    tip.textContent = '';
    var rows = [['record', f[RECORD]], ['index', f[INDEX]], ['time', f[TIME]],
      ['latitude', f[LATITUDE]], ['longitude', f[LONGITUDE]], ['accuracy', f[ACCURACY], ' m'],
      ['speed', f[SPEED], ' m/s']];
    if (layout.inputs > 1 && summary) rows.unshift(['file', summary.inputs[f[INPUT]].name]);
    rows.forEach(function (r) {
      var line = element('div', undefined, tip);
      element('span', r[0], line).className = 'name';
      var v = element('span', String(r[1]), line);
      v.setAttribute('data-field', r[0]);
      element('span', r[1] === '' ? 'none' : (r[2] || ''), line);
    });
    (notes[key(f[INPUT], f[RECORD], f[INDEX])] || []).forEach(function (text) {
      element('div', text, tip).className = 'note';
    });
    tip.hidden = false;
    var size = tip.getBoundingClientRect(), w = size.width, h = size.height;
    tip.style.left = Math.max(0, Math.min(x + 14, window.innerWidth - w - 4)) + 'px';
    tip.style.top = Math.max(0, y + 14 + h + 4 > window.innerHeight ? y - h - 10 : y + 14) + 'px';
  }
  function fixOf(target) {
    return target && target.classList && target.classList.contains('fix') ? target : null;
  }

  // --- pan and zoom ---
  var map = layout.map, tx = 0, ty = 0, k = 1;
  function apply() {
    view.setAttribute('transform', 'translate(' + tx + ' ' + ty + ') scale(' + k + ')');
    view.style.setProperty('--k', k);
    picture.classList.toggle('moved', k !== 1 || tx !== 0 || ty !== 0);
  }
  function pointIn(target, event) {
    var p = picture.createSVGPoint();
    p.x = event.clientX;
    p.y = event.clientY;
    return p.matrixTransform(target.getScreenCTM().inverse());
  }
  function zoomAt(ux, uy, factor) {
    var next = Math.min(1e5, Math.max(0.25, k * factor));
    tx = ux - (ux - tx) * next / k;
    ty = uy - (uy - ty) * next / k;
    k = next;
    apply();
  }
  function centre() { return [map.left + map.width / 2, map.top + map.height / 2]; }
  function setUpMap() {
    var drag = null;
    port.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      drag = {from: pointIn(port, e), tx: tx, ty: ty};
      port.classList.add('dragging');
      e.preventDefault();
    });
    window.addEventListener('mousemove', function (e) {
      if (!drag) return;
      var p = pointIn(port, e);
      tx = drag.tx + p.x - drag.from.x;
      ty = drag.ty + p.y - drag.from.y;
      apply();
    });
    window.addEventListener('mouseup', function () {
      drag = null;
      port.classList.remove('dragging');
    });
    port.addEventListener('wheel', function (e) {
      e.preventDefault();
      var p = pointIn(port, e);
      zoomAt(p.x, p.y, Math.exp(-Math.max(-300, Math.min(300, e.deltaY)) * 0.002));
    }, {passive: false});
    document.getElementById('zoom-in').addEventListener('click', function () {
      zoomAt(centre()[0], centre()[1], 1.6);
    });
    document.getElementById('zoom-out').addEventListener('click', function () {
      zoomAt(centre()[0], centre()[1], 1 / 1.6);
    });
    document.getElementById('zoom-fit').addEventListener('click', function () {
      tx = ty = 0;
      k = 1;
      apply();
    });
    port.addEventListener('mouseover', function (e) {
      var c = fixOf(e.target);
      if (!c || drag) return;
      showTip(+c.getAttribute('data-n'), e.clientX, e.clientY);
      markColumn(fixes[+c.getAttribute('data-n')][COLUMN]);  // and its time in the panel
    });
    port.addEventListener('mouseout', function (e) { if (fixOf(e.target)) tip.hidden = true; });
  }

  // --- a fix brought into view and marked, from a list ---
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
  function focusFix(item, c) {
    if (currentItem) currentItem.removeAttribute('aria-current');
    if (current) current.removeAttribute('aria-current');
    currentItem = item;
    item.setAttribute('aria-current', 'true');
    current = c;
    if (!c) return;
    var f = fixes[+c.getAttribute('data-n')], at = centre();
    k = Math.max(k, 4);
    tx = at[0] - f[X] * k;
    ty = at[1] - f[Y] * k;
    apply();
    c.setAttribute('aria-current', 'true');
    c.parentNode.appendChild(c);  // drawn above its neighbours
    markColumn(f[COLUMN]);
  }
  // An item of a list, a way to its fix: input, record and index of the
  // fix (index null: about the whole record, which marks no single fix).
  function listItem(list, input, record, index, text) {
    var li = element('li', text, list);
    var c = index === null ? null : byKey[key(input, record, index)] || null;
    li.setAttribute('data-input', input);
    li.setAttribute('data-record', record);
    if (index !== null) li.setAttribute('data-index', index);
    li.tabIndex = 0;
    if (c) {
      c.classList.add('named');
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
      if (f.index === null || !byKey[k2]) return;
      (notes[k2] = notes[k2] || []).push(what);
      byKey[k2].classList.add('logged');
    });
    var more = log.findings_total - log.findings.length;
    if (more > 0) element('li', more + ' more findings', list).className = 'more';
    element('li', log.total, list);
  }

  // --- the summary, and a time window's ---
  function rowsOf(object, prefix, table) {
    Object.keys(object).forEach(function (name) {
      var v = object[name];
      if (name === 'name' || name === 'anomalies' || name === 'longest') return;
      if (v !== null && typeof v === 'object') return rowsOf(v, prefix + name + ' ', table);
      var tr = element('tr', undefined, table);
      element('td', (prefix + name).replace(/_/g, ' '), tr);
      element('td', v === null ? '—' : String(v), tr);  // every digit --summary --json gives
    });
  }
  function showSummary() {
    var box = document.getElementById('summary');
    if (!summary) return;
    var parts = summary.inputs.length > 1 ? summary.inputs.concat([summary.all]) : [summary.all];
    parts.forEach(function (s, i) {
      element('h3', i === 0 && parts.length === 1 ? summary.inputs[0].name : s.name, box);
      rowsOf(s, '', element('table', undefined, box));
    });
  }
  function sum(list, c0, c1, pick, start) {
    var total = start;
    for (var c = c0; c <= c1; ++c) total = pick(total, list[c]);
    return total;
  }
  // The window selected: columns c0 to c1, every fix in them counted; from
  // its first fix to its last (drawn or not).
  function select(c0, c1) {
    var drawn = 0;
    elements.forEach(function (e, n) {
      var inside = fixes[n][COLUMN] >= c0 && fixes[n][COLUMN] <= c1;
      e.classList.toggle('selected', inside);
      if (inside) ++drawn;
    });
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
      elements.forEach(function (e) { e.classList.remove('selected'); });
      document.getElementById('selection').hidden = true;
    };
    document.getElementById('clear-selection').addEventListener('click', clear);
  }

  drawFixes();
  setUpMap();
  listFindings();
  listLog();
  showSummary();
  setUpPanel();
  apply();
  document.documentElement.setAttribute('data-ready', 'true');
})();
