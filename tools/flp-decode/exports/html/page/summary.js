// The summary as a table.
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
