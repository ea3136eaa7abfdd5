// The scale of the map as it is zoomed: the picture's own scale bar holds
// for the whole map only, and is hidden once the view moves; this one, in
// the map's bottom left corner, says a round length (1, 2 or 5 times a
// power of ten metres) at the view's zoom, from the map's pixels per metre
// (flp-layout's map.px_per_m, its tangent plane's).
var scaleLive = null;
function placeScale() {
  var perMetre = layout.map && layout.map.px_per_m;
  if (!perMetre || !(perMetre > 0)) return;
  if (!scaleLive) {
    scaleLive = svg('g', {id: 'scale-live', 'class': 'scale-live'}, picture);
    svg('rect', {'class': 'back'}, scaleLive);
    svg('line', {'class': 'bar'}, scaleLive);
    svg('text', {'class': 'label'}, scaleLive);
  }
  var moved = k !== 1 || tx !== 0 || ty !== 0;
  scaleLive.style.display = moved ? '' : 'none';
  if (!moved) return;
  var unitsPerMetre = perMetre * k, want = 100 / unitsPerMetre;  // about 100 units long
  var power = Math.pow(10, Math.floor(Math.log10(want))), metres = power;
  [2, 5, 10].forEach(function (f) { if (f * power <= want) metres = f * power; });
  var length = metres * unitsPerMetre, x = map.left + 10, y = map.top + map.height - 12;
  var bar = scaleLive.querySelector('.bar'), label = scaleLive.querySelector('.label');
  bar.setAttribute('x1', x);
  bar.setAttribute('x2', x + length);
  bar.setAttribute('y1', y);
  bar.setAttribute('y2', y);
  label.setAttribute('x', x);
  label.setAttribute('y', y - 5);
  label.textContent = metres >= 1000 ? metres / 1000 + ' km' : metres >= 1 ? metres + ' m' :
    Number((metres * 100).toPrecision(3)) + ' cm';
  scaleLive.setAttribute('data-metres', metres);
  var back = scaleLive.querySelector('.back');
  back.setAttribute('x', x - 4);
  back.setAttribute('y', y - 20);
  back.setAttribute('width', Math.max(length, 40) + 8);
  back.setAttribute('height', 26);
}

// The track's start and end marks keep their size on the screen at any
// zoom (a zoomed map's start filled the view): each scaled by 1/K about
// its own centre.
var endMarks = null;
function keepEndsSized() {
  if (!endMarks) {
    endMarks = ['start', 'end'].map(function (id) { return document.getElementById(id); })
      .filter(function (e) { return e; }).map(function (e) {
        var circle = e.tagName === 'circle';
        var cx = +e.getAttribute(circle ? 'cx' : 'x') + (circle ? 0 : +e.getAttribute('width') / 2);
        var cy = +e.getAttribute(circle ? 'cy' : 'y') + (circle ? 0 : +e.getAttribute('height') / 2);
        return {e: e, cx: cx, cy: cy};
      });
  }
  endMarks.forEach(function (m) {
    m.e.setAttribute('transform', k === 1 ? '' : 'translate(' + m.cx + ' ' + m.cy + ') scale(' + 1 / k +
      ') translate(' + -m.cx + ' ' + -m.cy + ')');
  });
}
