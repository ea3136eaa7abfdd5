// The track coloured by each value of #colour-by: the pixel of
// #fix-canvas at a fix's screen point is the colour #colour-legend gives
// its value (a continuous scale: .stop[data-value][data-colour], at least
// 5, linear RGB between them, clamped at the ends; categories:
// .category[data-value][data-colour]; without the value: the colour of
// .category[data-value=""]).
'use strict';
const assert = require('assert');
const {heldFixes, screenPoints, portBox, inside, frames} = require('./common');

const VALUES = ['speed', 'accuracy', 'altitude', 'quality_type', 'time'];
const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

async function legend(page) {
  return page.$eval('#colour-legend', (l) => ({
    stops: [...l.querySelectorAll('.stop')].map((e) => [e.getAttribute('data-value'), e.getAttribute('data-colour')]),
    categories: [...l.querySelectorAll('.category')].map((e) => [e.getAttribute('data-value'), e.getAttribute('data-colour')]),
  }));
}

// The number a stop's data-value and a fix's value are compared as: time
// as the fix's ms since 1970 where the stops are times, or its seconds
// since the first fix where they are small numbers.
function valueOf(f, by, stops) {
  if (by !== 'time') return f[by] === '' ? null : Number(f[by]);
  if (f.timestamp_ms === '') return null;
  const first = stops.length > 0 ? stops[0][0] : '';
  if (Number.isNaN(Number(first))) return Number(f.timestamp_ms);
  return Math.abs(Number(first)) > 1e11 ? Number(f.timestamp_ms) : f.seconds;
}
const stopValue = (v) => (Number.isNaN(Number(v)) ? Date.parse(v) : Number(v));

function expected(value, by, scale) {
  const empty = scale.categories.find(([v]) => v === '');
  if (value === null || Number.isNaN(value)) return empty ? rgb(empty[1]) : null;
  if (scale.stops.length > 0) {
    const s = scale.stops.map(([v, c]) => [stopValue(v), rgb(c)]);
    if (value <= s[0][0]) return s[0][1];
    if (value >= s[s.length - 1][0]) return s[s.length - 1][1];
    const i = s.findIndex(([v]) => v >= value);
    const [v0, c0] = s[i - 1], [v1, c1] = s[i];
    const t = v1 === v0 ? 0 : (value - v0) / (v1 - v0);
    return c0.map((c, j) => c + (c1[j] - c) * t);
  }
  const c = scale.categories.find(([v]) => v === String(value));
  return c ? rgb(c[1]) : null;
}

async function pixels(page, points) {
  return page.evaluate((points) => {
    const canvas = document.getElementById('fix-canvas'), b = canvas.getBoundingClientRect();
    const g = canvas.getContext('2d');
    // The pixel the point falls in, and its eight neighbours (a small dot's
    // centre may fall on a pixel's edge).
    return points.map(([x, y]) => {
      const px = Math.floor((x - b.left) * (canvas.width / b.width));
      const py = Math.floor((y - b.top) * (canvas.height / b.height));
      const d = g.getImageData(px - 1, py - 1, 3, 3).data, out = [];
      for (let i = 0; i < 9; ++i) out.push(Array.from(d.slice(4 * i, 4 * i + 4)));
      return [out[4], ...out.slice(0, 4), ...out.slice(5)];
    });
  }, points);
}

// Drawn fixes in view away from the SVG marks, each with the other drawn
// fixes within R px of it (whichever of them is painted last, the pixel is
// one of theirs). The fixes a list names are set apart on the map in a
// colour of their own: neither they nor those beside them are read.
async function candidates(page, r = 7) {
  const {fixes, drawn} = await heldFixes(page);
  const named = new Set(await page.$$eval('li[data-record][data-index]', (all) => all.map((li) =>
    `${li.getAttribute('data-input')}/${li.getAttribute('data-record')}/${li.getAttribute('data-index')}`)));
  const isNamed = (f) => named.has(`${f.input}/${f.record}/${f.index}`);
  const points = await screenPoints(page, fixes);
  const box = await portBox(page);
  const marks = await page.$$eval('#fix-marks circle, #outliers .outlier', (all) => all.map((e) => {
    const b = e.getBoundingClientRect();
    return [b.left + b.width / 2, b.top + b.height / 2, Math.max(b.width, b.height) / 2 + 4];
  }));
  const seen = drawn.filter((f) => inside(points[f.n], box, 10));
  const grid = new Map(), cell = (p) => `${Math.floor(p[0] / r)},${Math.floor(p[1] / r)}`;
  // Every drawn fix may paint over a candidate's pixel, those near the
  // port's edge too, which are no candidates.
  for (const f of drawn) {
    if (!points[f.n]) continue;
    const c = cell(points[f.n]);
    if (!grid.has(c)) grid.set(c, []);
    grid.get(c).push(f);
  }
  return seen.filter((f) => marks.every(([x, y, m]) => Math.hypot(x - points[f.n][0], y - points[f.n][1]) > m))
    .map((f) => {
      const p = points[f.n], cx = Math.floor(p[0] / r), cy = Math.floor(p[1] / r), near = [];
      for (let dx = -1; dx <= 1; ++dx) {
        for (let dy = -1; dy <= 1; ++dy) {
          for (const g of grid.get(`${cx + dx},${cy + dy}`) || []) {
            if (g !== f && Math.hypot(points[g.n][0] - p[0], points[g.n][1] - p[1]) < r) near.push(g);
          }
        }
      }
      return {f, near};
    }).filter(({f, near}) => !isNamed(f) && !near.some(isNamed));
}
// Up to N candidates spread along the track whose neighbours are painted
// as they are (by BY's scale), those alone first.
function readable(all, colourOf, n = 8) {
  const same = (a, b) => a && b && a.every((c, j) => Math.abs(c - b[j]) <= 1);
  const ok = all.filter(({f, near}) => near.every((g) => same(colourOf(g), colourOf(f))));
  const alone = ok.filter(({near}) => near.length === 0);
  const use = alone.length >= 3 ? alone : ok;
  const step = Math.max(1, Math.floor(use.length / n));
  return use.filter((_, k) => k % step === 0).slice(0, n);
}

async function colourBy(page) {
  if (!(await page.$('#colour-by'))) throw new Error('no #colour-by');
  const offered = await page.$$eval('#colour-by option', (all) => all.map((o) => o.value));
  assert.deepStrictEqual([...offered].sort(), ['none', ...VALUES].sort(), '#colour-by offers none and each value');
  await page.mouse.move(2, 2);
  await page.click('#zoom-all');
  // Zoomed in where the track is dense, until some fixes stand alone.
  let found = await candidates(page);
  for (let z = 0; z < 10 && found.filter(({near}) => near.length === 0).length < 3; ++z) {
    await page.click('#zoom-in');
    await frames(page);
    found = await candidates(page);
  }
  const {drawn} = await heldFixes(page);
  let checked = 0;
  for (const by of VALUES) {
    await page.select('#colour-by', by);
    await frames(page);
    const scale = await legend(page);
    for (const [, c] of [...scale.stops, ...scale.categories]) assert.match(c, /^#[0-9a-f]{6}$/i, `${by}: a colour is #rrggbb`);
    const valued = drawn.some((f) => valueOf(f, by, scale.stops) !== null);
    if (by === 'quality_type' || !valued) {
      assert.ok(scale.categories.length > 0, `${by}: the legend has its categories (or the colour of no value)`);
    } else {
      assert.ok(scale.stops.length >= 5, `${by}: a continuous scale of at least 5 stops: ${JSON.stringify(scale)}`);
      const vs = scale.stops.map(([v]) => stopValue(v));
      assert.ok(vs.every((v, i) => !Number.isNaN(v) && (i === 0 || v >= vs[i - 1])), `${by}: the stops in order: ${vs}`);
    }
    const colourOf = (f) => expected(valueOf(f, by, scale.stops), by, scale);
    const picked = readable(found, colourOf);
    // (None where every fix in view is one a list names, or beside one.)
    assert.ok(picked.length > 0 || found.length === 0, `${by}: some drawn fix to read the colour of`);
    // Where the fixes stand now (the legend may have moved the map).
    const now = await screenPoints(page, picked.map(({f}) => f));
    const got = await pixels(page, now);
    picked.forEach(({f}, i) => {
      const want = colourOf(f);
      assert.ok(want, `${by}: the legend gives a colour for record ${f.record} fix ${f.index} (${f[by]})`);
      // The fix's own pixel, or (its dot's centre on a pixel's edge) a neighbour wholly painted.
      const offOf = (px) => (px[3] > 200 ? Math.max(...want.map((c, j) => Math.abs(c - px[j]))) : 255);
      const off = Math.min(offOf(got[i][0]), ...got[i].slice(1).map(offOf));
      assert.ok(off <= 12, `${by}: record ${f.record} fix ${f.index} (${by === 'time' ? f.time : f[by]}) ` +
        `painted ${JSON.stringify(got[i][0])}, the legend's colour ${JSON.stringify(want.map(Math.round))}`);
      ++checked;
    });
  }
  await page.select('#colour-by', 'none');
  await page.click('#zoom-all');
  return checked;
}

module.exports = {pixels, colourBy, legend};
