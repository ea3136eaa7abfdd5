// The map from the keyboard (#map-port, focusable): the arrows pan by a
// tenth of the view, + or = zooms in, - zooms out, f fits, 0 shows all.
function setUpMapKeys() {
  if (!port) return;
  port.setAttribute('tabindex', '0');
  port.setAttribute('role', 'application');
  port.setAttribute('aria-label', 'the map: arrows pan, + and - zoom, f fits, 0 shows all');
  port.addEventListener('keydown', function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    var c = centre(), done = true;
    switch (e.key) {
      case 'ArrowLeft': panBy(map.width / 10, 0); break;
      case 'ArrowRight': panBy(-map.width / 10, 0); break;
      case 'ArrowUp': panBy(0, map.height / 10); break;
      case 'ArrowDown': panBy(0, -map.height / 10); break;
      case '+': case '=': zoomAt(c[0], c[1], 1.6); break;
      case '-': case '−': zoomAt(c[0], c[1], 1 / 1.6); break;
      case 'f': case 'F': fitBulk(); break;
      case '0': fitAll(); break;
      default: done = false;
    }
    if (done) e.preventDefault();
  });
}
