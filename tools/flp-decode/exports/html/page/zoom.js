// Pan and zoom of the map.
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
