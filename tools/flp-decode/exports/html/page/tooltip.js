// The tooltip: a fix's values as the CSV view writes them.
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
