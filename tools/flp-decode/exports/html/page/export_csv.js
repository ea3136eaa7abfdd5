// A window's fixes as flp-decode --csv --since FROM --until TO writes
// them (views/text_views.cpp): the column table's header (with "file"
// first where there are several inputs), then every fix of the window
// (with a position or not) in the order the records are read: input,
// record, entry. The cells are the CSV view's own (#flp-fixes holds them);
// only the file's name and the flags are put together here.
function fixField(name) { return drawn ? drawn.fields.indexOf(name) : -1; }
var TIMESTAMP = fixField('timestamp_ms'), FLAGS = fixField('flags');
// True when the page's fixes hold every CSV column (a page of an older
// writer holds a few).
function holdsCsvColumns() {
  return TIMESTAMP >= 0 && FLAGS >= 0 && fixField('record') >= 0 && drawn.flag_names !== undefined;
}
// The CSV view's text cell: after a ' where a spreadsheet would run it as
// a formula (=, +, -, @, a tab, a CR) or it begins with ' itself, and
// quoted where it holds a comma, quote or line break.
function csvText(s) {
  var text = /^[=+\-@\t\r']/.test(s) ? "'" + s : s;
  return /[,"\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}
// The flags' names in bit order, joined by "|"; a bit without a name
// writes nothing, as the CSV view (which the decoder leaves such bits to).
function flagsText(bits) {
  var names = [];
  drawn.flag_names.forEach(function (name, bit) {
    if (name && bits & (1 << bit)) names.push(name);
  });
  return names.join('|');
}
function timeOfFix(f) { return BigInt(f[TIMESTAMP]); }
// An entry the library wrote for no fix (no flag, no time): --since and
// --until leave it out.
function absentFix(f) { return f[FLAGS] === 0 && f[TIMESTAMP] === '0'; }
// The held fixes from |from| to |to| (BigInt ms, both inclusive), as
// --since and --until take them.
function fixesBetween(from, to) {
  var list = [];
  fixes.forEach(function (f, n) {
    if (absentFix(f)) return;
    var t = timeOfFix(f);
    if (t >= from && t <= to) list.push(n);
  });
  return list;
}
function readOrder(a, b) {
  var f = fixes[a], g = fixes[b];
  return f[INPUT] - g[INPUT] || f[RECORD] - g[RECORD] || f[INDEX] - g[INDEX];
}
function csvOf(list) {
  var first = fixField('record'), last = FLAGS, several = layout.inputs > 1;
  var names = drawn.fields.slice(first, last + 1);
  var lines = [(several ? ['file'] : []).concat(names).join(',')];
  list.slice().sort(readOrder).forEach(function (n) {
    var f = fixes[n], cells = several ? [csvText(summary.inputs[f[INPUT]].name)] : [];
    for (var i = first; i <= last; ++i) cells.push(i === FLAGS ? flagsText(f[i]) : String(f[i]));
    lines.push(cells.join(','));
  });
  return lines.join('\n') + '\n';
}
