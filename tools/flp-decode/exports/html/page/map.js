// The map: the drawn fixes.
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
