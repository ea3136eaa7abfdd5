// The time panel by keyboard (.brush-area, tabindex 0): with no selection
// an arrow selects the middle tenth of the panel; Left/Right move the
// selection a column (with Alt a tenth of the panel), Shift+Left/Right
// move its right end (at least 3 columns wide), Escape clears it.
function setUpPanelKeys(area) {
  var width = Math.floor(layout.panel.width), tenth = Math.max(1, Math.round(width / 10));
  area.addEventListener('keydown', function (e) {
    var s = getSelection(), left = e.key === 'ArrowLeft', right = e.key === 'ArrowRight';
    if (e.key === 'Escape') {
      if (!s) return;
      clearSelection();
    } else if (left || right || e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      if (!s) {
        var c0 = Math.floor((width - tenth) / 2);
        setSelection(c0, c0 + tenth - 1);
      } else if (left || right) {
        var step = (right ? 1 : -1) * (e.altKey ? tenth : 1);
        if (e.shiftKey) {
          setSelection(s.c0, Math.max(s.c0 + 2, Math.min(width - 1, s.c1 + step)));
        } else {
          step = Math.max(-s.c0, Math.min(width - 1 - s.c1, step));
          setSelection(s.c0 + step, s.c1 + step);
        }
      } else {
        return;
      }
    } else {
      return;
    }
    e.preventDefault();
    var now = getSelection();
    area.setAttribute('aria-valuenow', now ? now.c0 : 0);
    area.setAttribute('aria-valuetext', now ? 'columns ' + now.c0 + ' to ' + now.c1 :
      'no selection');
  });
}
