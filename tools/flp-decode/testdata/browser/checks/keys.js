// Keyboard alone and touch. Tab reaches the map (#map-port): the arrows
// pan by a tenth of the view, + and = zoom in, - out, f fits, 0 shows all;
// Tab reaches the panel (.brush-area): an arrow with no selection selects
// the middle tenth, ←/→ move it a column (Alt: a tenth), Shift+←/→ move its
// right end (at least 3 columns), Escape clears. Every element Tab reaches
// shows its focus: an outline of at least 3:1 against what is behind it.
// Touch (the browser's touch emulation): one finger drags the map, two
// pinch it, a tap on a fix shows its tooltip, a finger on the panel
// selects a window.
'use strict';
const assert = require('assert');
const {json, heldFixes, viewOf, transformOf, selectedColumns, tabTo, screenPoints, portBox, inside,
  frames} = require('./common');

// The focused element's focus: its outline, or (an SVG element that draws
// its focus as a stroke: itself or a part of it) the stroke it gains when
// focused, against what is behind it, as contrast. Its focus is then put
// back where it was.
async function focusRing(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    if (!e || e === document.body) return null;
    const parse = (c) => { const m = (c || '').match(/[0-9.]+/g); return m ? m.map(Number) : null; };
    const lum = ([r, g, b]) => {
      const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const contrast = (x, y) => { const [a, b] = [lum(x), lum(y)].sort((p, q) => q - p); return (a + 0.05) / (b + 0.05); };
    let back = [255, 255, 255];
    for (let p = e.parentElement; p; p = p.parentElement) {
      const c = parse(getComputedStyle(p).backgroundColor);
      if (c && (c.length < 4 || c[3] > 0)) { back = c; break; }
    }
    const what = e.tagName + (e.id ? '#' + e.id : '');
    const s = getComputedStyle(e);
    if (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0) {
      return {what, by: 'outline', style: s.outlineStyle, width: parseFloat(s.outlineWidth),
        contrast: contrast(parse(s.outlineColor) || [0, 0, 0], back)};
    }
    const parts = [e, ...e.querySelectorAll('*')];
    const strokes = () => parts.map((p) => { const c = getComputedStyle(p); return [c.stroke, parseFloat(c.strokeWidth)]; });
    const focused = strokes();
    e.blur();
    const blurred = strokes();
    e.focus();
    let best = {what, by: 'none', style: 'none', width: 0, contrast: 0};
    focused.forEach(([stroke, width], i) => {
      if (stroke === blurred[i][0] && width === blurred[i][1]) return;
      const c = parse(stroke);
      if (!c || width <= 0) return;
      const ratio = contrast(c, back);
      if (width * ratio > best.width * best.contrast) best = {what, by: 'stroke', style: 'solid', width, contrast: ratio};
    });
    return best;
  });
}

async function keyboard(page) {
  const layout = await json(page, '#flp-layout');
  const seen = new Set();
  const check = async () => {
    const ring = await focusRing(page);
    if (!ring) return;
    assert.ok(ring.style !== 'none' && ring.width >= 1, `${ring.what}: its focus is shown: ${JSON.stringify(ring)}`);
    assert.ok(ring.style === 'auto' || ring.contrast >= 3, `${ring.what}: its focus at least 3:1: ${JSON.stringify(ring)}`);
  };
  // Every element Tab reaches, once round the page (a kind of element once).
  const order = [];
  for (let i = 0; i < 3000; ++i) {
    await page.keyboard.press('Tab');
    const at = await page.evaluate(() => {
      const e = document.activeElement;
      if (!e || e === document.body) return null;
      if (!e.dataset.tabSeen) e.dataset.tabSeen = String(Date.now() + Math.random());
      return e.dataset.tabSeen;
    });
    if (at === null || order.includes(at)) break;
    order.push(at);
    const kind = await page.evaluate(() => {
      const e = document.activeElement;
      return e.tagName + (e.id ? '#' + e.id : '') + (e.getAttribute('class') ? '.' + e.getAttribute('class') : '') +
        (e.parentElement && e.parentElement.id ? ' in #' + e.parentElement.id : '');
    });
    if (!seen.has(kind)) await check();
    seen.add(kind);
  }
  if (process.env.FLP_DEBUG) console.error(`Tab reached ${order.length}: ${[...seen].join(', ')}`);
  assert.ok(order.length > 0, 'Tab reaches the page\'s controls');
  await page.evaluate(() => document.querySelectorAll('[data-tab-seen]').forEach((e) => delete e.dataset.tabSeen));
  await page.click('#zoom-all');
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  assert.ok(await tabTo(page, '#map-port', 3000), 'Tab reaches the map');
  const map = layout.map, v0 = await viewOf(page);
  const step = async (key, what) => {
    const before = await viewOf(page);
    await page.keyboard.press(key);
    await frames(page);
    const after = await viewOf(page);
    return {before, after, what};
  };
  let s = await step('ArrowRight');
  assert.ok(Math.abs(Math.abs(s.after.tx - s.before.tx) - map.width / 10) <= 1 && s.after.ty === s.before.ty &&
    s.after.k === s.before.k, `→ pans a tenth of the view across: ${JSON.stringify(s)}`);
  s = await step('ArrowLeft');
  assert.ok(Math.abs(s.after.tx - v0.tx) <= 1e-6, `← pans back: ${JSON.stringify(s)}`);
  s = await step('ArrowDown');
  assert.ok(Math.abs(Math.abs(s.after.ty - s.before.ty) - map.height / 10) <= 1 && s.after.tx === s.before.tx,
    `↓ pans a tenth of the view down: ${JSON.stringify(s)}`);
  s = await step('ArrowUp');
  assert.ok(Math.abs(s.after.ty - v0.ty) <= 1e-6, `↑ pans back: ${JSON.stringify(s)}`);
  for (const key of ['+', '=']) {
    s = await step(key);
    assert.ok(s.after.k > s.before.k, `${key} zooms in: ${JSON.stringify(s)}`);
  }
  s = await step('-');
  assert.ok(s.after.k < s.before.k, `- zooms out: ${JSON.stringify(s)}`);
  await page.keyboard.press('f');
  await frames(page);
  const fitted = await transformOf(page);
  await page.keyboard.press('0');
  assert.strictEqual(await transformOf(page), 'translate(0 0) scale(1)', '0: the whole track');
  await page.click('#zoom-fit');
  assert.strictEqual(fitted, await transformOf(page), 'f: as #zoom-fit');
  await page.click('#zoom-all');
  if (!layout.panel || !(await page.$('.brush-area'))) return seen.size;
  await page.$eval('#map-port', (e) => e.focus());
  assert.ok(await tabTo(page, '.brush-area', 3000), 'Tab reaches the panel');
  const w = layout.panel.width, tenth = w / 10;
  await page.keyboard.press('Escape');
  assert.strictEqual(await selectedColumns(page), null, 'Escape: no selection');
  assert.deepStrictEqual(await page.$eval('.brush-area', (e) => [e.getAttribute('aria-valuenow'),
    e.getAttribute('aria-valuetext')]), ['0', 'no selection'], 'Escape: the panel says no selection');
  await page.keyboard.press('ArrowRight');
  const [c0, c1] = (await selectedColumns(page)) || [];
  assert.ok(c0 !== undefined && Math.abs(c1 - c0 + 1 - tenth) <= 2 && Math.abs((c0 + c1) / 2 - (w - 1) / 2) <= 2,
    `an arrow with no selection selects the middle tenth: ${c0},${c1} of ${w}`);
  const sel = async (key, want, what) => {
    await page.keyboard.press(key);
    const got = await selectedColumns(page);
    assert.deepStrictEqual(got, want, `${what}`);
  };
  await sel('ArrowRight', [c0 + 1, c1 + 1], '→ moves the selection a column');
  await sel('ArrowLeft', [c0, c1], '← moves it back');
  await page.keyboard.down('Alt');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.up('Alt');
  const alt = await selectedColumns(page);
  assert.ok(alt && Math.abs(alt[0] - c0 - tenth) <= 1 && alt[1] - alt[0] === c1 - c0,
    `Alt+→ moves it a tenth of the panel: ${alt} from ${c0},${c1}`);
  await page.keyboard.down('Alt');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.up('Alt');
  assert.deepStrictEqual(await selectedColumns(page), [c0, c1], 'Alt+← moves it back');
  await page.keyboard.down('Shift');
  await sel('ArrowRight', [c0, c1 + 1], 'Shift+→ widens it');
  await sel('ArrowLeft', [c0, c1], 'Shift+← narrows it');
  for (let i = 0; i < c1 - c0 + 3; ++i) await page.keyboard.press('ArrowLeft');
  await page.keyboard.up('Shift');
  const narrow = await selectedColumns(page);
  assert.ok(narrow && narrow[0] === c0 && narrow[1] - narrow[0] + 1 >= 3 && narrow[1] - narrow[0] + 1 <= 4,
    `Shift+← narrows it down to 3 columns: ${narrow}`);
  assert.ok(await page.$eval('#selection', (e) => !e.hidden), 'the keyboard\'s selection is summarised');
  await page.keyboard.press('Escape');
  assert.strictEqual(await selectedColumns(page), null, 'Escape clears the selection');
  assert.ok(await page.$eval('#selection', (e) => e.hidden), 'Escape: the selection\'s summary goes');
  return seen.size;
}

async function touch(ctx) {
  const page = await ctx.openPage({viewport: {width: 1024, height: 768, hasTouch: true}});
  try {
    const port = await (await page.$('#map-port')).boundingBox();
    const x = port.x + port.width / 2, y = port.y + port.height / 2;
    const v0 = await viewOf(page);
    let f = await page.touchscreen.touchStart(x, y);
    for (let i = 1; i <= 5; ++i) await f.move(x + 12 * i, y + 8 * i);
    await f.end();
    await frames(page);
    const v1 = await viewOf(page);
    assert.ok((v1.tx !== v0.tx || v1.ty !== v0.ty) && v1.k === v0.k, `one finger drags the map: ${JSON.stringify([v0, v1])}`);
    const a = await page.touchscreen.touchStart(x - 40, y), b = await page.touchscreen.touchStart(x + 40, y);
    for (let i = 1; i <= 5; ++i) {
      await a.move(x - 40 - 16 * i, y);
      await b.move(x + 40 + 16 * i, y);
    }
    await a.end();
    await b.end();
    await frames(page);
    const v2 = await viewOf(page);
    assert.ok(v2.k > v1.k * 1.1, `two fingers spread zoom in: ${JSON.stringify([v1, v2])}`);
    await page.tap('#zoom-all');
    await frames(page);
    const {fixes, drawn} = await heldFixes(page);
    const points = await screenPoints(page, fixes), box = await portBox(page);
    const one = drawn.find((g) => inside(points[g.n], box, 10));
    if (one) {
      const at = points[one.n].map(Math.round);
      await page.touchscreen.tap(at[0], at[1]);
      await frames(page);
      assert.ok(!(await page.$eval('[role="tooltip"]', (e) => e.hidden)), 'a tap on a fix shows its tooltip');
      const best = Math.min(...drawn.map((g) => Math.hypot(points[g.n][0] - at[0], points[g.n][1] - at[1])));
      const shown = await page.$$eval('[role="tooltip"] [data-field]',
        (all) => Object.fromEntries(all.map((e) => [e.getAttribute('data-field'), e.textContent])));
      assert.ok(drawn.some((g) => String(g.record) === shown.record && String(g.index) === shown.index &&
        Math.hypot(points[g.n][0] - at[0], points[g.n][1] - at[1]) <= best + 0.5),
      `the tooltip tapped is of the fix nearest the finger: ${JSON.stringify(shown)}`);
    }
    const area = await page.$('.brush-area');
    if (area && drawn.length > 0) {
      const p = await area.boundingBox(), py = p.y + p.height / 2;
      f = await page.touchscreen.touchStart(p.x + p.width * 0.3, py);
      for (let i = 1; i <= 5; ++i) await f.move(p.x + p.width * (0.3 + 0.06 * i), py);
      await f.end();
      // A swipe the page does not take is the browser's: it may go back in history.
      await frames(page).catch(() => {});
      assert.ok(page.url().startsWith(ctx.url), `a finger across the panel stays on the page (the browser took ` +
        `the swipe to ${page.url()}: the panel does not take the touch)`);
      await frames(page);
      const cols = await selectedColumns(page);
      assert.ok(cols && cols[1] - cols[0] >= 0.2 * (await json(page, '#flp-layout')).panel.width,
        `a finger across the panel selects a window: ${cols}`);
      assert.ok(await page.$eval('#selection', (e) => !e.hidden), 'the touch\'s selection is summarised');
    }
  } finally {
    await page.close();
  }
}

module.exports = {keyboard, touch, focusRing};
