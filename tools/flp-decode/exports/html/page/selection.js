// What to do with the window selected: its fixes downloaded as CSV and
// GPX, byte for byte flp-decode --csv and --gpx - with --since FROM
// --until TO (FROM, TO: its first and last fix, as its summary says) of
// the page's inputs. Only where the page holds every fix (#flp-fixes'
// "all"); else the command lines that give them.
var selectionWindow = null;  // {from, to}: BigInt ms, or null when the page cannot say
// A time as --since and --until take it: ISO where its year has four
// digits, else milliseconds (|millis|, or read from the ISO text).
function timeArgument(iso, millis) {
  if (/^\d{4}-/.test(iso)) return iso;
  if (millis === null) millis = millisOfIso(iso);
  return millis === null ? iso : String(millis);
}
// The milliseconds of the ISO text flp-decode writes (any year, proleptic
// Gregorian, the days as the writer counts them), or null.
function millisOfIso(iso) {
  var m = /^(-?\d+)-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d\d\d)Z$/.exec(iso);
  if (!m) return null;
  var month = Number(m[2]), y = Number(m[1]) - (month <= 2 ? 1 : 0), era = Math.floor(y / 400);
  var yoe = y - era * 400, doy = Math.floor((153 * (month > 2 ? month - 3 : month + 9) + 2) / 5) +
    Number(m[3]) - 1;
  var days = era * 146097 + yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy - 719468;
  var within = ((Number(m[4]) * 60 + Number(m[5])) * 60 + Number(m[6])) * 1000 + Number(m[7]);
  return BigInt(days) * BigInt(86400000) + BigInt(within);
}
// |s| as one word of a POSIX shell.
function shellWord(s) {
  return /^[A-Za-z0-9_@%+=:,.\/-]+$/.test(s) ? s : "'" + s.replace(/'/g, "'\\''") + "'";
}
// Milliseconds as --gap's decimal seconds, read back from their digits.
function secondsOf(ms) {
  var s = String(ms).padStart(4, '0');
  return (s.slice(0, -3) + '.' + s.slice(-3)).replace(/\.?0+$/, '');
}
function windowCommands(from, to) {
  var names = summary ? summary.inputs.map(function (s) { return s.name; }) : [];
  // After "--" where a name begins with "-": a file, never an option.
  var dashed = names.some(function (n) { return n.charAt(0) === '-'; });
  var inputs = (dashed ? ['--'] : []).concat(names.map(shellWord));
  var window = ['--since', from, '--until', to];
  var gpx = ['flp-decode', '--gpx', '-'].concat(window);
  if (layout.given_gap_ms !== null && layout.given_gap_ms !== undefined) {
    gpx.push('--gap', secondsOf(layout.given_gap_ms));
  }
  if (layout.gpx_version === '1.0') gpx.push('--gpx-version', '1.0');
  return [['flp-decode', '--csv'].concat(window, inputs).join(' '), gpx.concat(inputs).join(' ')];
}
// The window's ends in ms: its first and last fix with a position in
// columns c0 to c1, from the fixes the page holds (all of them).
function windowEnds(c0, c1) {
  var from = null, to = null;
  fixes.forEach(function (f) {
    if (f[COLUMN] < c0 || f[COLUMN] > c1 || !usablePosition(f)) return;
    var t = timeOfFix(f);
    if (from === null || t < from) from = t;
    if (to === null || t > to) to = t;
  });
  return from === null ? null : {from: from, to: to};
}
function showSelectionTools(c0, c1, fromIso, toIso) {
  var whole = drawn && drawn.all === true && holdsCsvColumns();
  var ends = whole ? windowEnds(c0, c1) : null;
  selectionWindow = ends;
  var csv = document.getElementById('download-csv'), gpx = document.getElementById('download-gpx');
  var command = document.getElementById('selection-command');
  csv.disabled = gpx.disabled = ends === null;
  command.textContent = '';
  if (fromIso === null) return (command.hidden = true);
  var lines = windowCommands(timeArgument(fromIso, ends && ends.from),
    timeArgument(toIso, ends && ends.to));
  element('span', ends ? 'the same from the command line:' :
    'the page holds only some of the fixes; these give the selection\'s CSV and GPX:', command);
  lines.forEach(function (line) { element('code', line, command); });
  command.hidden = ends !== null;
}
function offerDownload(name, text, type) {
  var a = element('a', undefined, document.body), url = URL.createObjectURL(new Blob([text],
    {type: type}));
  a.href = url;
  a.download = name;
  a.hidden = true;
  a.click();
  a.remove();
  setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
}
function setUpSelectionTools() {
  document.getElementById('download-csv').addEventListener('click', function () {
    if (!selectionWindow) return;
    offerDownload('selection.csv', csvOf(fixesBetween(selectionWindow.from, selectionWindow.to)),
      'text/csv');
  });
  document.getElementById('download-gpx').addEventListener('click', function () {
    if (!selectionWindow) return;
    offerDownload('selection.gpx', gpxOf(fixesBetween(selectionWindow.from, selectionWindow.to)),
      'application/gpx+xml');
  });
}
