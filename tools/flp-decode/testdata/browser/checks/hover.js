// Hover both ways. On the map: pointing near a drawn fix (within 6 px)
// shows the nearest one's tooltip, every value of it as the CSV view
// writes it, standing wholly in the window, marks it (circle.fix.hovered)
// and its column in the panel (.cursor-line). On the panel: the column's
// nearest held fix in time is marked on the map and its tooltip shown.
'use strict';
const assert = require('assert');
const {json, heldFixes, screenPoints, portBox, inside, columnPoint, csvRows, keyOf, frames} = require('./common');

const near = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1]);

async function tooltip(page) {
  return page.$$eval('[role="tooltip"] [data-field]',
    (all) => Object.fromEntries(all.map((e) => [e.getAttribute('data-field'), e.textContent])));
}
async function tooltipOutside(page) {
  return page.$eval('[role="tooltip"]', (e) => {
    const b = e.getBoundingClientRect();
    return b.left >= 0 && b.top >= 0 && b.right <= innerWidth && b.bottom <= innerHeight ? '' :
      `${b.left},${b.top} to ${b.right},${b.bottom} in ${innerWidth}x${innerHeight}`;
  });
}
async function hovered(page) {
  return page.$$eval('#fix-marks circle.fix.hovered', (all) => all.filter((e) =>
    getComputedStyle(e).display !== 'none' && getComputedStyle(e).visibility !== 'hidden' && !e.hasAttribute('hidden'))
    .map((e) => {
      const b = e.getBoundingClientRect();
      return {key: `${e.getAttribute('data-input')}/${e.getAttribute('data-record')}/${e.getAttribute('data-index')}`,
        at: [b.left + b.width / 2, b.top + b.height / 2]};
    }));
}
async function cursorColumn(page) {
  const panel = (await json(page, '#flp-layout')).panel;
  return page.$eval('.cursor-line', (e, left) => Number(e.getAttribute('x1')) - left - 0.5, panel.left)
    .catch(() => null);
}

// The tooltip against the CSV view's row of fix F: every cell the CSV
// view writes is shown, and as it writes it; with several inputs it names
// the file.
function asCsv(ctx, shown, f, what) {
  const rows = csvRows(ctx.runView(['--csv', '--records', `${f.record}-${f.record}`]));
  const row = rows.find((r) => r.index === String(f.index) && (shown.file === undefined || r.file === shown.file));
  assert.ok(row, `${what}: record ${f.record} fix ${f.index} is in the CSV view`);
  for (const [cell, value] of Object.entries(row)) {
    if (value === '' && shown[cell] === undefined) continue;
    assert.strictEqual(shown[cell], value, `${what}: record ${f.record} fix ${f.index}: ${cell} as the CSV view writes it`);
  }
}

// Up to five drawn fixes in view, spread along the track, pointed at.
async function mapHover(page, ctx) {
  const {fixes, drawn} = await heldFixes(page);
  const points = await screenPoints(page, fixes);
  const box = await portBox(page);
  const inView = drawn.filter((f) => inside(points[f.n], box, 8));
  const want = Math.min(5, inView.length);
  for (let s = 0; s < want; ++s) {
    const f = inView[Math.floor((s * inView.length) / want)];
    const at = points[f.n].map(Math.round);
    // The nearest drawn fix to the pointer's whole pixel (any of those as near).
    const best = Math.min(...drawn.map((g) => near(points[g.n], at)));
    assert.ok(best <= 6, `a drawn fix within 6 px of ${at}`);
    const nearest = new Set(drawn.filter((g) => near(points[g.n], at) <= best + 0.5)
      .map((g) => keyOf(g.input, g.record, g.index)));
    await page.mouse.move(at[0], at[1]);
    await page.waitForSelector('[role="tooltip"]:not([hidden])', {timeout: 2000});
    await frames(page);
    const shown = await tooltip(page);
    assert.strictEqual(await tooltipOutside(page), '', `the tooltip of record ${f.record} fix ${f.index} stands in the window`);
    const k = [...nearest].find((key) => key.endsWith(`/${shown.record}/${shown.index}`));
    assert.ok(k, `the tooltip is of the fix nearest the pointer: ${JSON.stringify([[...nearest], shown])}`);
    const g = drawn.find((h) => keyOf(h.input, h.record, h.index) === k);
    asCsv(ctx, shown, g, 'map hover');
    const marks = await hovered(page);
    assert.deepStrictEqual(marks.map((m) => m.key), [k], 'the fix hovered is marked on the map');
    assert.ok(near(marks[0].at, points[g.n]) <= 1.5, `the mark stands at its fix: ${JSON.stringify([marks[0].at, points[g.n]])}`);
    assert.strictEqual(await cursorColumn(page), g.column, 'the fix hovered is marked in the panel, at its column');
    await page.mouse.move(2, 2);
    await frames(page);
    assert.ok(await page.$eval('[role="tooltip"]', (e) => e.hidden), 'the tooltip goes with the pointer');
    assert.deepStrictEqual(await hovered(page), [], 'the mark goes with the pointer');
  }
  return want;
}

// Five columns of the panel pointed at: each marks the held fix nearest
// in time (its column the nearest held column) on the map and in the panel.
async function panelHover(page, ctx) {
  const {fixes} = await heldFixes(page);
  const layout = await json(page, '#flp-layout');
  if (!layout.panel || fixes.length === 0 || !(await page.$('.brush-area'))) return 0;
  const width = layout.panel.width;
  const points = await screenPoints(page, fixes);
  let done = 0;
  for (const share of [0.1, 0.3, 0.5, 0.7, 0.9]) {
    const c = Math.min(width - 1, Math.floor(width * share));
    const at = await columnPoint(page, c);
    await page.mouse.move(Math.round(at[0]), Math.round(at[1]));
    await frames(page);
    const marks = await hovered(page);
    assert.strictEqual(marks.length, 1, `pointing at column ${c} of the panel marks one fix on the map`);
    const f = fixes.find((g) => keyOf(g.input, g.record, g.index) === marks[0].key);
    assert.ok(f, `the fix marked from the panel is a held fix: ${marks[0].key}`);
    const best = Math.min(...fixes.map((g) => Math.abs(g.column - c)));
    assert.ok(Math.abs(f.column - c) <= best + 1,
      `column ${c}: the fix marked is the nearest in time (its column ${f.column}, the nearest ${best} away)`);
    if (f.x !== null && points[f.n]) {
      assert.ok(near(marks[0].at, points[f.n]) <= 1.5, `the mark stands at its fix on the map`);
    }
    assert.ok(!(await page.$eval('[role="tooltip"]', (e) => e.hidden)), 'the panel\'s hover shows the tooltip');
    const shown = await tooltip(page);
    assert.deepStrictEqual([shown.record, shown.index], [String(f.record), String(f.index)],
      'the tooltip is of the fix marked');
    const cursor = await cursorColumn(page);
    assert.ok(cursor !== null && Math.abs(cursor - f.column) <= 1,
      `pointing at column ${c}, the panel marks the fix's column ${f.column}: ${cursor}`);
    ++done;
  }
  await page.mouse.move(2, 2);
  await frames(page);
  assert.deepStrictEqual(await hovered(page), [], 'the panel\'s mark goes with the pointer');
  return done;
}

module.exports = {mapHover, panelHover, asCsv, tooltip, hovered};
