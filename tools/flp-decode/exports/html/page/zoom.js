// Pan and zoom of the map: by mouse, wheel and touch (pointer events: one
// finger drags, two pinch), and the buttons. The pan and zoom is
// #map-view's transform; the fixes' canvas follows it in the next frame.
var map = layout.map, tx = 0, ty = 0, k = 1;
function apply() {
  view.setAttribute('transform', 'translate(' + tx + ' ' + ty + ') scale(' + k + ')');
  picture.classList.toggle('moved', k !== 1 || tx !== 0 || ty !== 0);
  sizeMarks();
  requestPaint();
  if (typeof placeOutliers === 'function') placeOutliers();
  placeScale();
  keepEndsSized();
  keepLink();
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
function panBy(dx, dy) {
  tx += dx;
  ty += dy;
  apply();
}
function centre() { return [map.left + map.width / 2, map.top + map.height / 2]; }
function setUpMap() {
  var down = {}, drag = null, pinch = null, tapAt = null;
  var count = function () { return Object.keys(down).length; };
  var start = function () {
    var ids = Object.keys(down);
    drag = pinch = null;
    if (ids.length === 1) {
      drag = {from: pointIn(port, down[ids[0]]), tx: tx, ty: ty};
    } else if (ids.length >= 2) {
      var a = pointIn(port, down[ids[0]]), b = pointIn(port, down[ids[1]]);
      pinch = {ids: ids.slice(0, 2), mid: {x: (a.x + b.x) / 2, y: (a.y + b.y) / 2},
        span: Math.max(1, Math.hypot(a.x - b.x, a.y - b.y)), tx: tx, ty: ty, k: k};
    }
  };
  port.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    down[e.pointerId] = {clientX: e.clientX, clientY: e.clientY};
    if (port.setPointerCapture) try { port.setPointerCapture(e.pointerId); } catch (err) { /* gone */ }
    tapAt = count() === 1 ? {x: e.clientX, y: e.clientY, touch: e.pointerType !== 'mouse'} : null;
    start();
    port.classList.add('dragging');
    e.preventDefault();
  });
  port.addEventListener('mousedown', function (e) { e.preventDefault(); });  // no text selected
  port.addEventListener('pointermove', function (e) {
    if (!down[e.pointerId]) {
      if (e.pointerType === 'mouse') markFix(nearestFix(e.clientX, e.clientY, HOVER_PX));
      return;
    }
    down[e.pointerId] = {clientX: e.clientX, clientY: e.clientY};
    if (tapAt && Math.hypot(e.clientX - tapAt.x, e.clientY - tapAt.y) > 5) tapAt = null;
    if (drag) {
      var p = pointIn(port, e);
      tx = drag.tx + p.x - drag.from.x;
      ty = drag.ty + p.y - drag.from.y;
      clearMark();
      apply();
    } else if (pinch && down[pinch.ids[0]] && down[pinch.ids[1]]) {
      var a = pointIn(port, down[pinch.ids[0]]), b = pointIn(port, down[pinch.ids[1]]);
      var mid = {x: (a.x + b.x) / 2, y: (a.y + b.y) / 2};
      var next = Math.min(1e5, Math.max(0.25, pinch.k * Math.hypot(a.x - b.x, a.y - b.y) / pinch.span));
      // The map's point under the fingers' first midpoint stays under their midpoint.
      tx = mid.x - (pinch.mid.x - pinch.tx) * next / pinch.k;
      ty = mid.y - (pinch.mid.y - pinch.ty) * next / pinch.k;
      k = next;
      apply();
    }
  });
  var up = function (e) {
    if (!down[e.pointerId]) return;
    delete down[e.pointerId];
    if (tapAt && e.type === 'pointerup' && tapAt.touch) {
      markFix(nearestFix(e.clientX, e.clientY, 2 * HOVER_PX));  // a tap on a fix: its tooltip
    }
    tapAt = null;
    start();
    if (!count()) port.classList.remove('dragging');
  };
  port.addEventListener('pointerup', up);
  port.addEventListener('pointercancel', up);
  port.addEventListener('pointerleave', function (e) {
    if (e.pointerType === 'mouse' && !down[e.pointerId]) clearMark();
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
}

// Narrow screens: where the picture is drawn smaller than its own size,
// its text is made larger by as much, to stay at least 10 px tall on the
// screen, and a label that then runs into one kept before it, or out of
// the picture, is hidden.
var TEXT_PX = 10, textTimer = 0;  // made 2 % larger still, clear of rounding
// The size a text of the picture is to have, in its user units: its own,
// or larger where the picture is drawn smaller.
function textSize(own) {
  var m = picture.getScreenCTM(), scale = m ? Math.abs(m.a) : 1;
  return own * scale < TEXT_PX ? TEXT_PX * 1.02 / scale : own;
}
function fitText() {
  var texts = picture.querySelectorAll('text:not(.sized)');
  var crowded = false;
  Array.prototype.forEach.call(texts, function (t) {
    if (!t.hasAttribute('data-size')) {
      t.setAttribute('data-size', parseFloat(getComputedStyle(t).fontSize) || 12);
    }
    var own = +t.getAttribute('data-size'), want = textSize(own);
    t.classList.remove('crowded');
    t.style.fontSize = want !== own ? want + 'px' : '';
    if (want !== own) crowded = true;
  });
  if (!crowded) return;
  var kept = [], whole = picture.getBoundingClientRect();
  Array.prototype.forEach.call(texts, function (t) {
    var r = t.getBoundingClientRect();
    if (!r.width || !r.height) return;
    var b = {left: r.left - 2, right: r.right + 2, top: r.top, bottom: r.bottom};
    var meets = b.left < whole.left - 1 || b.right > whole.right + 1 || kept.some(function (o) {
      return b.left < o.right && o.left < b.right && b.top < o.bottom && o.top < b.bottom;
    });
    if (meets) t.classList.add('crowded'); else kept.push(b);
  });
}
function setUpText() {
  fitText();
  window.addEventListener('resize', function () {
    clearTimeout(textTimer);
    textTimer = setTimeout(function () {
      fitText();
      placeOutliers();
    }, 100);
  });
}
