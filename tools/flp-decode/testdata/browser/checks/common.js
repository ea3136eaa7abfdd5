// What every check of the page shares: the command line the page was made
// with and the views of flp-decode run with it, the page's data read by
// name (#flp-fixes' fields, #flp-layout), and a held fix's point on the
// screen. No state of its own: check_report.js makes the context (ctx)
// each check takes.
'use strict';
const {execFileSync} = require('child_process');

// The context of one page: the decoder, the page's arguments, and those
// without --log FILE (the summary's and the CSV view's), and without
// --since/--until too (a window's own bounds go in their place).
function context(decode, args) {
  const viewArgs = [];
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--log') ++i; else viewArgs.push(args[i]);
  }
  const rest = viewArgs.filter((a, i) => !['--since', '--until'].includes(a) &&
    !['--since', '--until'].includes(viewArgs[i - 1]));
  const exec = (argv) => execFileSync(decode, argv,
    {encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore']});
  return {
    decode, args, viewArgs, rest,
    run: (extra) => exec([...extra, ...args]),
    runView: (extra) => exec([...extra, ...viewArgs]),
    // A window's CSV or GPX, as a user asks for it (WHAT: --csv or --gpx -).
    runWindow: (what, from, to) => execFileSync(decode, [...what, '--since', from, '--until', to, ...rest],
      {maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore']}),
  };
}

function csvRows(text) {
  const lines = text.trim().split('\n');
  const header = lines.shift().split(',');
  return lines.map((l) => Object.fromEntries(l.split(',').map((v, i) => [header[i], v])));
}

// A script element's JSON, parsed here (a value handed back from the page
// loses the sign of a -0).
async function json(page, id) {
  return JSON.parse(await page.$eval(id, (e) => e.textContent));
}

// #flp-fixes with each row as an object of its named fields, and n its
// place in the rows.
async function heldFixes(page) {
  const data = await json(page, '#flp-fixes');
  const fixes = data.rows.map((r, n) => Object.assign(
    Object.fromEntries(data.fields.map((f, i) => [f, r[i]])), {n}));
  return {all: data.all, flagNames: data.flag_names, fixes, drawn: fixes.filter((f) => f.x !== null)};
}

const keyOf = (input, record, index) => `${input}/${record}/${index}`;

function parseTransform(t) {
  const m = /translate\(([^ ]+) ([^)]+)\) scale\(([^)]+)\)/.exec(t || '');
  return m ? {tx: Number(m[1]), ty: Number(m[2]), k: Number(m[3])} : null;
}
async function transformOf(page) {
  return page.$eval('#map-view', (e) => e.getAttribute('transform'));
}
async function viewOf(page) {
  return parseTransform(await transformOf(page));
}

// Held fixes' points on the screen (client pixels): (TX + K*x, TY + K*y) in
// #map-port's user space, through its getScreenCTM(); null where not drawn.
async function screenPoints(page, fixes) {
  const xy = fixes.map((f) => (f.x === null ? null : [f.x, f.y]));
  return page.evaluate((xy) => {
    const t = /translate\(([^ ]+) ([^)]+)\) scale\(([^)]+)\)/
      .exec(document.getElementById('map-view').getAttribute('transform')).slice(1).map(Number);
    const m = document.getElementById('map-port').getScreenCTM();
    return xy.map((p) => {
      if (!p) return null;
      const ux = t[0] + t[2] * p[0], uy = t[1] + t[2] * p[1];
      return [m.a * ux + m.c * uy + m.e, m.b * ux + m.d * uy + m.f];
    });
  }, xy);
}

// The map's view (layout.map, in #map-port's user space) on the screen.
async function portBox(page) {
  const map = (await json(page, '#flp-layout')).map;
  return page.evaluate((map) => {
    const m = document.getElementById('map-port').getScreenCTM();
    const at = (x, y) => [m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f];
    const [l, t] = at(map.left, map.top), [r, b] = at(map.left + map.width, map.top + map.height);
    return {left: Math.max(l, 0), top: Math.max(t, 0), right: Math.min(r, innerWidth),
      bottom: Math.min(b, innerHeight)};
  }, map);
}
const inside = (p, box, margin = 0) => p !== null && p[0] >= box.left + margin &&
  p[0] <= box.right - margin && p[1] >= box.top + margin && p[1] <= box.bottom - margin;

// The time panel's column C's point on the screen (its middle, halfway up).
async function columnPoint(page, c) {
  const panel = (await json(page, '#flp-layout')).panel;
  return page.evaluate((panel, c) => {
    const m = document.querySelector('.brush-area').getScreenCTM();
    const x = panel.left + c + 0.5, y = panel.top + panel.height / 2;
    return [m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f];
  }, panel, c);
}

// The fragment once it has settled (the page may keep it a moment after
// a change): the same for 150 ms, read from 300 ms after the change on.
async function settledHash(page) {
  const wait = (ms) => new Promise((done) => setTimeout(done, ms));
  await wait(300);
  let hash = await page.evaluate(() => location.hash);
  for (let i = 0; i < 20; ++i) {
    await wait(150);
    const again = await page.evaluate(() => location.hash);
    if (again === hash) break;
    hash = again;
  }
  return hash;
}
// The fragment's parts (#view=..&sel=..), by name.
async function linkParts(page) {
  const hash = await settledHash(page);
  return Object.fromEntries(hash.replace(/^#/, '').split('&').filter((p) => p !== '')
    .map((p) => [p.slice(0, p.indexOf('=')), p.slice(p.indexOf('=') + 1)]));
}
// The selected columns: those the panel's .brush covers (or, a page
// without one, the link's sel=C0,C1); null without a selection.
async function selectedColumns(page) {
  const brush = await page.$eval('.brush', (e) => [Number(e.getAttribute('x')), Number(e.getAttribute('width'))])
    .catch(() => null);
  if (brush === null) {
    const sel = (await linkParts(page)).sel;
    return sel ? sel.split(',').map(Number) : null;
  }
  if (!(brush[1] > 0)) return null;
  const panel = (await json(page, '#flp-layout')).panel;
  const c0 = Math.round(brush[0] - panel.left);
  return [c0, c0 + Math.round(brush[1]) - 1];
}

async function selectionSummary(page) {
  return page.$$eval('#selection-summary dt', (all) =>
    Object.fromEntries(all.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
}

// Two frames: whatever an input changed is painted.
async function frames(page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// A drag of the mouse from (x0, y0) to (x1, y1).
async function drag(page, x0, y0, x1, y1) {
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x1, y1, {steps: 5});
  await page.mouse.up();
}

// Tab until the element SELECTOR has the focus (at most LIMIT presses);
// CALL(element's description) for each element focused on the way.
async function tabTo(page, selector, limit = 200, each = async () => {}) {
  for (let i = 0; i < limit; ++i) {
    await page.keyboard.press('Tab');
    const at = await page.evaluate((s) => {
      const e = document.activeElement;
      return {here: !!e && e.matches(s), what: e ? e.tagName + (e.id ? '#' + e.id : '') +
        (e.className && typeof e.className === 'string' ? '.' + e.className.split(' ').join('.') : '') : ''};
    }, selector);
    await each(at.what);
    if (at.here) return true;
  }
  return false;
}

module.exports = {context, csvRows, json, heldFixes, keyOf, parseTransform, transformOf, viewOf,
  screenPoints, portBox, inside, columnPoint, settledHash, linkParts, selectedColumns, selectionSummary, frames,
  drag, tabTo};
