// The map: the held fixes painted on a canvas laid over the map's port
// (#fix-canvas), redrawn at most once a frame from the pan and zoom, and
// found under the pointer through a grid of the map. Only marked fixes
// are SVG: the one hovered and the current one, in #fix-marks.
var canvas = null, paintCtx = null, paintPending = 0;
var fixX = [], fixY = [], drawnFixes = [];  // drawnFixes: the rows with a position
var namedFix = [], loggedFix = [], selectedFix = [];
var fixLayers = [];  // what a frame paints: [{fill, stroke, r, list}], bottom first
var fixMarks = null, hoverMark = null, currentMark = null, hovered = -1, currentFix = -1;
var grid = {}, GRID_CELL = 8;  // map pixels at scale 1
var HOVER_PX = 6;

function setUpFixes() {
  for (var n = 0; n < fixes.length; ++n) {
    var f = fixes[n], drawable = f[X] !== null && f[X] !== undefined;
    fixX.push(drawable ? f[X] : NaN);
    fixY.push(drawable ? f[Y] : NaN);
    namedFix.push(0); loggedFix.push(0); selectedFix.push(0);
    byKey[key(f[INPUT], f[RECORD], f[INDEX])] = n;
    if (!drawable) continue;
    drawnFixes.push(n);
    var cell = Math.floor(f[X] / GRID_CELL) + ',' + Math.floor(f[Y] / GRID_CELL);
    (grid[cell] = grid[cell] || []).push(n);
  }
  if (!port) return;
  fixMarks = svg('g', {id: 'fix-marks'}, view);
  canvas = document.getElementById('fix-canvas');
  if (!canvas) {
    canvas = element('canvas', undefined, document.getElementById('view'));
    canvas.id = 'fix-canvas';
  }
  canvas.setAttribute('aria-hidden', 'true');
  paintCtx = canvas.getContext('2d');
  takeGround();
  window.addEventListener('resize', requestPaint);
  // The picture drawn at another size or place (a legend shown above it,
  // the page laid out again): the canvas follows.
  if (window.ResizeObserver) new ResizeObserver(requestPaint).observe(picture);
  restyleFixes();
}

// The layers a frame paints, from each fix's state: a layer per colour.
function restyleFixes() {
  var byStyle = {}, order = [];
  drawnFixes.forEach(function (n) {
    var rank = namedFix[n] ? 2 : selectedFix[n] ? 1 : 0;
    var fill = rank === 2 ? '#7b1fa2' : rank === 1 && !fixColour ? '#1565c0' :
      fixColour ? fixColour[n] : COLOUR_NONE;
    var stroke = loggedFix[n] ? '#ef6c00' : rank === 1 && fixColour ? '#000000' : '';
    var r = rank === 2 ? 3.2 : rank === 1 || fixColour ? 3 : 2.2;  // coloured: larger, to be read
    var style = rank + ' ' + fill + ' ' + stroke;
    if (!byStyle[style]) {
      byStyle[style] = {rank: rank, fill: fill, stroke: stroke, r: r, list: []};
      order.push(byStyle[style]);
    }
    byStyle[style].list.push(n);
  });
  fixLayers = order.sort(function (a, b) { return a.rank - b.rank || (a.stroke ? 1 : 0) - (b.stroke ? 1 : 0); });
  requestPaint();
}
function requestPaint() {
  if (!paintPending && paintCtx) paintPending = requestAnimationFrame(paintFixes);
}
// #map-port's user space to the screen: the port's CTM (no rotation).
function portMatrix() { return port.getScreenCTM(); }
// The port's viewport on the screen: the map's box (its viewBox) through
// the CTM (an SVG element's client rect would hold its content, which a
// zoom makes larger than the port).
function portBox() {
  var m = portMatrix(), left = m.a * map.left + m.e, top = m.d * map.top + m.f;
  return {left: left, top: top, width: m.a * map.width, height: m.d * map.height, matrix: m};
}
function paintFixes() {
  paintPending = 0;
  var box = portBox(), home = canvas.parentNode.getBoundingClientRect();
  var ratio = window.devicePixelRatio || 1;
  var w = Math.max(1, Math.round(box.width * ratio)), h = Math.max(1, Math.round(box.height * ratio));
  canvas.style.left = (box.left - home.left) + 'px';
  canvas.style.top = (box.top - home.top) + 'px';
  canvas.style.width = box.width + 'px';
  canvas.style.height = box.height + 'px';
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  var m = box.matrix;
  // A fix's pixel on the canvas: (sx x + ox, sy y + oy).
  var sx = m.a * k * ratio, ox = (m.a * tx + m.e - box.left) * ratio;
  var sy = m.d * k * ratio, oy = (m.d * ty + m.f - box.top) * ratio;
  // Each fix is a disc of whole device pixels written into the frame's
  // pixels (a few hundred thousand writes at most: a few ms at any size).
  var image = paintImage && paintImage.width === w && paintImage.height === h ? paintImage :
    (paintImage = paintCtx.createImageData(w, h));
  var pixels = new Uint32Array(image.data.buffer);
  pixels.fill(0);
  paintGround(pixels, sx, ox, sy, oy, w, h, ratio);
  fixLayers.forEach(function (layer) {
    var disc = discOf(layer.r * ratio), ring = layer.stroke ? ringOf(layer.r * ratio, 1.5 * ratio) : null;
    var fill = pixelOf(layer.fill), stroke = layer.stroke ? pixelOf(layer.stroke) : 0;
    var list = layer.list;
    for (var i = 0; i < list.length; ++i) {
      var px = Math.round(sx * fixX[list[i]] + ox), py = Math.round(sy * fixY[list[i]] + oy);
      if (px < -8 || py < -8 || px > w + 8 || py > h + 8) continue;
      stamp(pixels, w, h, px, py, disc, fill);
      if (ring) stamp(pixels, w, h, px, py, ring, stroke);
    }
  });
  // The marked fixes above the rest: the one hovered, the current one.
  [[hovered, 4.5, '#000000', '#ffffff'], [currentFix, 6, '#ffd600', '#000000']].forEach(function (m) {
    if (m[0] < 0) return;
    var px = Math.round(sx * fixX[m[0]] + ox), py = Math.round(sy * fixY[m[0]] + oy);
    stamp(pixels, w, h, px, py, discOf(m[1] * ratio), pixelOf(m[2]));
    stamp(pixels, w, h, px, py, ringOf(m[1] * ratio, 1.5 * ratio), pixelOf(m[3]));
  });
  paintCtx.putImageData(image, 0, 0);
}
var paintImage = null, discs = {}, pixelValues = {};
var littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
// A colour ("#rrggbb" or "rgb(r, g, b)") as one opaque pixel of the frame's Uint32Array.
function pixelOf(hex) {
  if (pixelValues[hex] !== undefined) return pixelValues[hex];
  var rgb = hex.charAt(0) === '#' ? [1, 3, 5].map(function (i) { return parseInt(hex.substr(i, 2), 16); }) :
    (hex.match(/[0-9.]+/g) || [0, 0, 0]).map(Number);
  var r = rgb[0], g = rgb[1], b = rgb[2];
  return (pixelValues[hex] = littleEndian ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0 :
    ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0);
}
// The pixels (dx, dy pairs) of a disc of radius r about a pixel's centre,
// and of a ring from r to r + width.
function discOf(r) { return offsetsWithin(0, r); }
function ringOf(r, width) { return offsetsWithin(r, r + width); }
function offsetsWithin(inner, outer) {
  var name = inner.toFixed(2) + ' ' + outer.toFixed(2);
  if (discs[name]) return discs[name];
  var list = [], reach = Math.ceil(outer);
  for (var dy = -reach; dy <= reach; ++dy) {
    for (var dx = -reach; dx <= reach; ++dx) {
      var d = Math.sqrt(dx * dx + dy * dy);
      if (d <= outer && (inner === 0 || d > inner)) list.push(dx, dy);
    }
  }
  return (discs[name] = list);
}
function stamp(pixels, w, h, px, py, offsets, value) {
  for (var i = 0; i < offsets.length; i += 2) {
    var x = px + offsets[i], y = py + offsets[i + 1];
    if (x >= 0 && y >= 0 && x < w && y < h) pixels[y * w + x] = value;
  }
}

// Held fix n's point on the screen (client pixels).
function screenOf(n) {
  var m = portMatrix();
  return {x: m.a * (tx + k * fixX[n]) + m.e, y: m.d * (ty + k * fixY[n]) + m.f};
}
// The drawn fix nearest the client point, within px pixels; -1 if none.
function nearestFix(clientX, clientY, px) {
  var m = portMatrix(), s = m.a * k;
  var ux = ((clientX - m.e) / m.a - tx) / k, uy = ((clientY - m.f) / m.d - ty) / k;
  var reach = px / s, best = -1, bestD = px * px;
  var x0 = Math.floor((ux - reach) / GRID_CELL), x1 = Math.floor((ux + reach) / GRID_CELL);
  var y0 = Math.floor((uy - reach) / GRID_CELL), y1 = Math.floor((uy + reach) / GRID_CELL);
  for (var gx = x0; gx <= x1; ++gx) {
    for (var gy = y0; gy <= y1; ++gy) {
      var list = grid[gx + ',' + gy];
      if (!list) continue;
      for (var i = 0; i < list.length; ++i) {
        var dx = (fixX[list[i]] - ux) * s, dy = (fixY[list[i]] - uy) * s, d = dx * dx + dy * dy;
        if (d <= bestD) { bestD = d; best = list[i]; }
      }
    }
  }
  return best;
}

// A marked fix: an SVG circle at the fix, its size kept on screen.
function placeMark(mark, n) {
  var f = fixes[n];
  mark.setAttribute('cx', f[X]);
  mark.setAttribute('cy', f[Y]);
  mark.setAttribute('data-input', f[INPUT]);
  mark.setAttribute('data-record', f[RECORD]);
  mark.setAttribute('data-index', f[INDEX]);
  mark.setAttribute('data-n', n);
  sizeMarks();
}
function sizeMarks() {
  if (hoverMark) hoverMark.setAttribute('r', 4.5 / k);
  if (currentMark) currentMark.setAttribute('r', 6 / k);
}
// Marks held fix n as hovered, with its tooltip at it and its time in the panel.
function markFix(n) {
  if (n < 0 || !fixMarks || isNaN(fixX[n])) return clearMark();
  if (n === hovered && !tip.hidden) return;  // the pointer moved on the same fix
  if (!hoverMark) hoverMark = svg('circle', {'class': 'fix hovered'});
  if (hoverMark.parentNode !== fixMarks) fixMarks.insertBefore(hoverMark, fixMarks.firstChild);
  hovered = n;
  placeMark(hoverMark, n);
  var at = screenOf(n);
  showTip(n, at.x, at.y);
  requestPaint();
  if (typeof markColumn === 'function') markColumn(fixes[n][COLUMN]);
}
function clearMark() {
  if (hovered >= 0) requestPaint();
  hovered = -1;
  if (hoverMark && hoverMark.parentNode) hoverMark.parentNode.removeChild(hoverMark);
  tip.hidden = true;
}
// Brings held fix n into view (zoom at least 4) and makes it current.
function focusFixOnMap(n) {
  clearCurrent();
  if (n === null || n < 0 || isNaN(fixX[n])) return;
  var at = centre();
  k = Math.max(k, 4);
  tx = at[0] - fixX[n] * k;
  ty = at[1] - fixY[n] * k;
  currentFix = n;
  currentMark = svg('circle', {'class': 'fix', 'aria-current': 'true'}, fixMarks);
  placeMark(currentMark, n);
  apply();
  if (typeof markColumn === 'function') markColumn(fixes[n][COLUMN]);
}
function clearCurrent() {
  if (currentMark && currentMark.parentNode) currentMark.parentNode.removeChild(currentMark);
  currentMark = null;
  if (currentFix >= 0) requestPaint();
  currentFix = -1;
}
// The fixes of the time panel's columns c0 to c1 are selected (c0 null:
// none); returns how many of them are drawn.
var mapSelection = null;
function selectOnMap(c0, c1) {
  var count = 0;
  mapSelection = c0 === null ? null : {c0: c0, c1: c1};
  drawnFixes.forEach(function (n) {
    selectedFix[n] = c0 !== null && fixes[n][COLUMN] >= c0 && fixes[n][COLUMN] <= c1 ? 1 : 0;
    count += selectedFix[n];
  });
  var button = document.getElementById('zoom-selection');
  if (button) button.disabled = !count;
  restyleFixes();
  keepLink();
  return count;
}

// The moving ground's lines (the graticule, the track, the accuracy
// lines) are painted on the canvas too, below the fixes: an SVG line of
// tens of thousands of points, its stroke kept thin at every zoom, costs
// most of a frame to draw again. Their SVG elements are hidden while the
// script runs (.on-canvas); without it the static map shows them.
var groundLines = [];  // [{points: [x, y, ...], colour, width, dash}]
function takeGround() {
  var shapes = view.querySelectorAll('polyline:not([marker-mid]), .accuracy line');
  Array.prototype.forEach.call(shapes, function (e) {
    var style = getComputedStyle(e);
    if (style.stroke === 'none' || style.display === 'none') return;
    var points = [];
    if (e.tagName === 'line') {
      points = ['x1', 'y1', 'x2', 'y2'].map(function (a) { return +e.getAttribute(a); });
    } else {
      points = (e.getAttribute('points') || '').trim().split(/[\s,]+/).map(Number);
    }
    var dash = style.strokeDasharray && style.strokeDasharray !== 'none' ?
      style.strokeDasharray.split(/[\s,]+/).map(parseFloat) : [];
    groundLines.push({points: points, colour: style.stroke, width: parseFloat(style.strokeWidth) || 1,
      dash: dash, track: e.tagName === 'polyline' && !e.closest('[clip-path]')});
    e.classList.add('on-canvas');
  });
}
// Each line in device pixels, written into the frame's pixels as a row
// of small discs: a point is left out where it is within a pixel of the
// last one drawn, and a piece wholly outside the canvas is not walked.
function paintGround(pixels, sx, ox, sy, oy, w, h, ratio) {
  groundLines.forEach(function (line) {
    var p = line.points, pen = discOf(Math.max(0.5, line.width * ratio / 2));
    // Coloured by a value, the track's line steps back (light grey) behind its fixes.
    var value = pixelOf(fixColour && line.track ? '#c4c4c4' : line.colour), dash = line.dash.map(function (d) { return d * ratio; });
    var run = {along: 0}, have = false, lx = 0, ly = 0;
    for (var i = 0; i + 1 < p.length; i += 2) {
      var x = sx * p[i] + ox, y = sy * p[i + 1] + oy;
      if (!have) {
        lx = x; ly = y; have = true;
        if (p.length === 2) stamp(pixels, w, h, Math.round(x), Math.round(y), pen, value);
      } else if (Math.abs(x - lx) >= 0.7 || Math.abs(y - ly) >= 0.7 || i + 3 >= p.length) {
        drawSegment(pixels, w, h, lx, ly, x, y, pen, value, dash, run);
        lx = x; ly = y;
      }
    }
  });
}
// The part of the segment inside the canvas (and a few pixels around),
// its dashes counted from the line's start.
function drawSegment(pixels, w, h, x0, y0, x1, y1, pen, value, dash, run) {
  var dx = x1 - x0, dy = y1 - y0, length = Math.sqrt(dx * dx + dy * dy), t0 = 0, t1 = 1;
  var edges = [[-dx, x0 + 3], [dx, w + 3 - x0], [-dy, y0 + 3], [dy, h + 3 - y0]];
  for (var e = 0; e < 4; ++e) {
    var q = edges[e][0], r = edges[e][1];
    if (q === 0) {
      if (r < 0) { t1 = -1; break; }
    } else {
      var t = r / q;
      if (q < 0) t0 = Math.max(t0, t); else t1 = Math.min(t1, t);
    }
  }
  var start = run.along;
  run.along += length;
  if (t0 > t1) return;
  var steps = Math.ceil(Math.max(Math.abs(dx), Math.abs(dy)) * (t1 - t0));
  var period = 0;
  for (var d = 0; d < dash.length; ++d) period += dash[d];
  for (var i = 0; i <= steps; ++i) {
    var t = t0 + (t1 - t0) * (steps ? i / steps : 0);
    if (period > 0 && !dashOn(dash, period, start + t * length)) continue;
    stamp(pixels, w, h, Math.round(x0 + dx * t), Math.round(y0 + dy * t), pen, value);
  }
}
function dashOn(dash, period, along) {
  var at = along % period;
  for (var i = 0; i < dash.length; ++i) {
    if (at < dash[i]) return i % 2 === 0;
    at -= dash[i];
  }
  return false;
}
