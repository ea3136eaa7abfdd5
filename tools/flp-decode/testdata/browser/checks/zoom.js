// Pan and zoom of the map: a drag pans, the wheel and +/− zoom (about the
// map's centre), #zoom-all shows the whole track, #zoom-fit the bulk of
// the drawn fixes (1st to 99th percentile of x and of y, padded 5 %) with
// an .outlier mark in g#outliers at each side that has fixes beyond it.
'use strict';
const assert = require('assert');
const {json, heldFixes, transformOf, viewOf, frames, screenPoints, portBox, inside} = require('./common');
const {pixels} = require('./colour');

const scale = (t) => Number(t.match(/scale\(([^)]+)\)/)[1]);

async function panAndZoom(page) {
  const port = await page.$('#map-port');
  const b = await port.boundingBox();
  const x = b.x + b.width / 2, y = b.y + b.height / 2;
  await page.click('#zoom-all');
  const before = await transformOf(page);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 60, y + 40, {steps: 5});
  await page.mouse.up();
  const dragged = await transformOf(page);
  assert.notStrictEqual(dragged, before, 'a drag moves the map');
  assert.match(dragged, /scale\(1\)/, 'a drag does not zoom');
  assert.strictEqual(await page.evaluate(() => String(window.getSelection())), '', 'a drag selects no text');
  await page.mouse.move(x, y);
  await page.mouse.wheel({deltaY: -240});
  await frames(page);
  const wheeled = await transformOf(page);
  assert.notStrictEqual(wheeled, dragged, 'the wheel zooms');
  assert.ok(scale(wheeled) > 1, `the wheel up zooms in: ${wheeled}`);
  await page.click('#zoom-in');
  assert.ok(scale(await transformOf(page)) > scale(wheeled), '+ zooms in');
  await page.click('#zoom-out');
  await page.click('#zoom-out');
  assert.ok(scale(await transformOf(page)) < scale(wheeled), '− zooms out');
  await page.click('#zoom-all');
  assert.strictEqual(await transformOf(page), 'translate(0 0) scale(1)', 'all: the whole track');
  // + and − zoom about the map's centre: the point there stays.
  const map = (await json(page, '#flp-layout')).map;
  const cx = map.left + map.width / 2, cy = map.top + map.height / 2;
  for (const button of ['#zoom-in', '#zoom-out', '#zoom-out']) {
    await page.click(button);
    const transform = await transformOf(page);
    const t = transform.match(/translate\(([^ ]+) ([^)]+)\) scale\(([^)]+)\)/).map(Number);
    assert.ok(Math.abs((cx - t[1]) / t[3] - cx) < 1e-6 && Math.abs((cy - t[2]) / t[3] - cy) < 1e-6,
      `${button} keeps the map's centre: ${transform}`);
  }
  await page.click('#zoom-all');
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.round((p / 100) * (sorted.length - 1))))];
}

// Fit: the bulk's box in view and filling it in one direction; the drawn
// fixes beyond each side of the view counted by that side's mark.
async function fitBulk(page) {
  const {drawn} = await heldFixes(page);
  if (drawn.length === 0) return;
  const map = (await json(page, '#flp-layout')).map;
  await page.click('#zoom-fit');
  await frames(page);
  const v = await viewOf(page);
  const xs = drawn.map((f) => f.x).sort((a, b) => a - b), ys = drawn.map((f) => f.y).sort((a, b) => a - b);
  const box = [percentile(xs, 1), percentile(ys, 1), percentile(xs, 99), percentile(ys, 99)];
  const on = (x, y) => [v.tx + v.k * x, v.ty + v.k * y];
  const [l, t] = on(box[0], box[1]), [r, b] = on(box[2], box[3]);
  const slack = 1.5;  // pixels: the percentiles' rounding
  assert.ok(l >= map.left - slack && t >= map.top - slack && r <= map.left + map.width + slack &&
    b <= map.top + map.height + slack, `fit: the bulk of the fixes is in view: ${JSON.stringify([l, t, r, b, map, v])}`);
  if (box[2] - box[0] > 1e-9 || box[3] - box[1] > 1e-9) {
    // The bulk fills the view in one direction (padded 5 % at each side, and some room).
    const fill = Math.max((r - l) / map.width, (b - t) / map.height);
    assert.ok(fill >= 0.75, `fit: the bulk fills the view (${fill.toFixed(3)} of it)`);
  }
  const beyond = {left: 0, right: 0, top: 0, bottom: 0};
  for (const f of drawn) {
    const [sx, sy] = on(f.x, f.y);
    if (sx < map.left) ++beyond.left;
    if (sx > map.left + map.width) ++beyond.right;
    if (sy < map.top) ++beyond.top;
    if (sy > map.top + map.height) ++beyond.bottom;
  }
  const want = Object.values(beyond).filter((n) => n > 0).sort((a, b) => a - b);
  const marks = await page.$$eval('#outliers .outlier', (all) => all.map((e) => Number(e.getAttribute('data-count'))));
  assert.deepStrictEqual(marks.sort((a, b) => a - b), want,
    `fit: a mark at each side with fixes beyond it, counting them: ${JSON.stringify(beyond)}`);
  const inView = drawn.length - Object.values(beyond).reduce((a, n) => a + n, 0);
  assert.ok(inView >= drawn.length * 0.95, `fit: at least the bulk in view: ${inView} of ${drawn.length}`);
  await page.click('#zoom-all');
  assert.strictEqual(await transformOf(page), 'translate(0 0) scale(1)', 'all: the whole track');
  assert.strictEqual(await page.$$eval('#outliers .outlier', (all) => all.filter((e) =>
    e.getBoundingClientRect().width > 0).length), 0, 'the whole track: no fix beyond the view');
}

// Zoomed in, the map says its scale (#scale-live: a round length, its bar
// that long on the screen at the view's zoom, from flp-layout's
// map.px_per_m) and the track's start and end keep their size.
async function scaleAndEnds(page) {
  const layout = await json(page, '#flp-layout');
  if (!layout.map.px_per_m) return;
  await page.click('#zoom-all');
  await frames(page);
  const size = (id) => page.evaluate((id) => {
    const e = document.getElementById(id);
    return e ? e.getBoundingClientRect().width : null;
  }, id);
  const start = await size('start');
  for (let i = 0; i < 3; ++i) await page.click('#zoom-in');
  await frames(page);
  const shown = await page.evaluate(() => {
    const g = document.getElementById('scale-live');
    if (!g || g.style.display === 'none') return null;
    const bar = g.querySelector('.bar').getBoundingClientRect();
    const ctm = document.getElementById('map-port').getScreenCTM();
    return {metres: Number(g.getAttribute('data-metres')), px: bar.width, label: g.querySelector('.label').textContent,
      ctm: ctm.a};
  });
  assert.ok(shown, 'the zoomed map says its scale');
  const k = scale(await transformOf(page));
  const want = shown.metres * layout.map.px_per_m * k * shown.ctm;
  assert.ok(Math.abs(shown.px - want) <= Math.max(1.5, 0.01 * want),
    `the scale's bar of ${shown.label} is ${shown.px} px on the screen, not ${want}`);
  assert.match(shown.label, /^[0-9.]+ (cm|m|km)$/, `the scale says a length: ${shown.label}`);
  const mantissa = shown.metres / 10 ** Math.floor(Math.log10(shown.metres) + 1e-9);
  assert.ok([1, 2, 5].some((m) => Math.abs(mantissa - m) < 1e-9),
    `the scale's length is 1, 2 or 5 times a power of ten metres: ${shown.metres}`);
  assert.ok(shown.px >= 39.5 * shown.ctm && shown.px <= 100.5 * shown.ctm,  // a 1-2-5 step: 40 to 100 units
    `the scale's bar is about 100 units long: ${shown.px} px`);
  // A fix pointed at, zoomed: its mark keeps its size on the screen.
  const {drawn} = await heldFixes(page);
  const points = await screenPoints(page, drawn);
  const box = await portBox(page);
  const at = points.find((p) => inside(p, box, 20));
  if (at) {
    await page.mouse.move(Math.round(at[0]), Math.round(at[1]));
    const mark = await page.waitForSelector('#fix-marks .fix.hovered', {timeout: 2000}).catch(() => null);
    if (mark) {
      const width = await mark.evaluate((e) => e.getBoundingClientRect().width);
      assert.ok(width <= 14, `the hovered fix's mark keeps its size zoomed: ${width} px`);
    }
    await page.mouse.move(2, 2);
  }
  if (start !== null) {
    const now = await size('start');
    assert.ok(Math.abs(now - start) <= 1, `the start keeps its size zoomed: ${now} px, ${start} px at first`);
  }
  await page.click('#zoom-all');
  assert.strictEqual(await page.$eval('#scale-live', (g) => g.style.display), 'none',
    'the whole map shows its own scale bar, not the zoomed one');
}

// The track's line is painted between its fixes: midway between two fixes
// of one input in time order, far enough apart on the screen, its pixel is
// not the map's ground (a mutant that left every solid line unpainted
// lived).
async function lineBetweenFixes(page) {
  await page.click('#zoom-all');
  await frames(page);
  const {drawn} = await heldFixes(page);
  const layout = await json(page, '#flp-layout');
  const points = await screenPoints(page, drawn);
  const box = await portBox(page);
  const gap = (layout.gap_ms || 0) / 1000;
  const pairs = [];
  for (let i = 1; i < drawn.length && pairs.length < 40; ++i) {
    const a = drawn[i - 1], b = drawn[i], p = points[i - 1], q = points[i];
    if (a.input !== b.input || !p || !q || (gap > 0 && b.seconds - a.seconds > gap)) continue;
    const d = Math.hypot(q[0] - p[0], q[1] - p[1]);
    const mid = [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2];
    // Far enough apart that the fixes' dots leave the middle to the line,
    // and no other fix painted near it.
    if (d < 8 || !inside(mid, box, 10)) continue;
    if (points.some((r, j) => r && j !== i && j !== i - 1 && Math.hypot(r[0] - mid[0], r[1] - mid[1]) < 5)) continue;
    pairs.push(mid);
  }
  if (process.env.FLP_DEBUG) console.log(`lineBetweenFixes: ${pairs.length} midpoints`);
  if (pairs.length === 0) return;
  const got = await pixels(page, pairs);
  const painted = got.filter((around) => around.some((px) => px[3] > 200)).length;
  assert.ok(painted >= Math.ceil(pairs.length * 0.9),
    `the track's line is painted between its fixes: ${painted} of ${pairs.length} midpoints`);
}

module.exports = {panAndZoom, fitBulk, scaleAndEnds, lineBetweenFixes};
