// The link to the view: the pan and zoom, the selection, the panel's
// series and the colouring in the URL's fragment
// (#view=TX,TY,K&sel=C0,C1&series=NAME&colour=NAME, each part absent when
// it is the default), kept on every change and restored on load and on
// hashchange.
var linkReady = false, linkRestoring = false;
function linkNumber(v) { return String(Math.round(v * 1000) / 1000); }
function linkState() {
  var parts = [];
  if (k !== 1 || tx !== 0 || ty !== 0) {
    parts.push('view=' + [tx, ty, k].map(linkNumber).join(','));
  }
  var sel = typeof getSelection === 'function' && getSelection !== window.getSelection ?
    getSelection() : null;
  if (sel) parts.push('sel=' + sel.c0 + ',' + sel.c1);
  var series = document.getElementById('series');
  if (series && series.value && series.value !== 'accuracy') parts.push('series=' + series.value);
  if (colouring !== 'none') parts.push('colour=' + colouring);
  return parts.join('&');
}
// Keeps the fragment the view's, without a step in the history: once the
// view rests (a fifth of a second after the last change), not on every
// frame of a drag.
var linkTimer = 0;
function keepLink() {
  if (!linkReady || linkRestoring) return;
  clearTimeout(linkTimer);
  linkTimer = setTimeout(writeLink, 200);
}
function writeLink() {
  linkTimer = 0;
  var state = linkState(), want = state ? '#' + state : '';
  if ((location.hash || '') === want) return;
  try {
    history.replaceState(null, '', want || location.pathname + location.search);
  } catch (e) { /* a page whose address cannot change */ }
}
function restoreLink() {
  var parts = {};
  (location.hash || '').replace(/^#/, '').split('&').forEach(function (p) {
    var at = p.indexOf('=');
    if (at > 0) parts[p.slice(0, at)] = decodeURIComponent(p.slice(at + 1));
  });
  linkRestoring = true;
  try {
    var v = (parts.view || '').split(',').map(Number);
    if (v.length === 3 && v.every(isFinite) && v[2] > 0) {
      tx = v[0]; ty = v[1]; k = Math.min(1e5, Math.max(0.25, v[2]));
    } else {
      tx = ty = 0; k = 1;
    }
    apply();
    var s = (parts.sel || '').split(',').map(Number);
    if (s.length === 2 && s.every(isFinite) && typeof setSelection === 'function') {
      setSelection(Math.min(s[0], s[1]), Math.max(s[0], s[1]));  // either way round
    } else if (!parts.sel && typeof clearSelection === 'function' &&
               typeof getSelection === 'function' && getSelection !== window.getSelection &&
               getSelection()) {
      clearSelection();
    }
    var series = document.getElementById('series');
    // The series named, where it is one of the page's own; else the default.
    var known = series && Array.prototype.some.call(series.options,
      function (o) { return o.value === parts.series; });
    var wanted = known ? parts.series : 'accuracy';
    if (series && series.value !== wanted) {
      series.value = wanted;
      series.dispatchEvent(new Event('change'));
    }
    if ((parts.colour || 'none') !== colouring) colourBy(parts.colour || 'none');
  } finally {
    linkRestoring = false;
  }
}
function setUpLink() {
  restoreLink();
  linkReady = true;
  var series = document.getElementById('series');
  if (series) series.addEventListener('change', keepLink);
  window.addEventListener('hashchange', restoreLink);
}
