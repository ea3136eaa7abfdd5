// The time panel's selection in Debian's chromium, headless: windows
// dragged at the panel's left and right edges, in its middle and across
// all of it, and one made by keys alone, each downloaded as CSV and GPX
// (#download-csv, #download-gpx, to a folder by CDP's
// Browser.setDownloadBehavior) and held byte for byte to flp-decode --csv
// and --gpx - with --since FROM --until TO of its first and last fix. A
// page that holds only some of the fixes offers the command lines
// instead (#selection-command): they are run, and must give a CSV and a
// GPX. Then the panel by touch (one finger drags a window), and hover:
// the column pointed at marks a fix in the panel and on the map. Any
// console error, uncaught exception or request fails it.
//
// Usage: node check_selection.js PAGE FLP_DECODE [ARGS...]
//   ARGS: the options and inputs the page was made with (--log FILE too)
// awkward_fixes.csv (../make_records.py makes its records) holds what the
// downloads must get right: fixes out of order within and across records,
// NaN and infinite values, values beyond GPX's bounds, fixes without a
// position or with one off the globe, an empty record, the antimeridian,
// -0, ties in time, and years 0 and 10000; with --gap 2.5 and
// --gpx-version 1.0 too.
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const puppeteer = require('puppeteer-core');

const [page_, decode, ...args] = process.argv.slice(2);
const problems = [];
// The page's arguments without --log FILE, --since and --until: the
// window's own bounds take their place.
const rest = [];
for (let i = 0; i < args.length; ++i) {
  if (['--log', '--since', '--until'].includes(args[i])) ++i; else rest.push(args[i]);
}
const run = (extra) => execFileSync(decode, [...extra, ...rest],
  {encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore']});
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'flp-selection-'));
// flp-decode's output into a file of |name| in the downloads' folder.
function toFile(argv, name) {
  const file = path.join(downloads, name), fd = fs.openSync(file, 'w');
  try {
    execFileSync(decode, argv, {stdio: ['ignore', fd, 'ignore']});
  } finally {
    fs.closeSync(fd);
  }
  return file;
}
function sameFiles(a, b) {
  if (fs.statSync(a).size !== fs.statSync(b).size) return false;
  const fa = fs.openSync(a, 'r'), fb = fs.openSync(b, 'r');
  const ba = Buffer.alloc(1 << 20), bb = Buffer.alloc(1 << 20);
  try {
    for (;;) {
      const n = fs.readSync(fa, ba, 0, ba.length, null);
      const m = fs.readSync(fb, bb, 0, bb.length, null);
      if (n !== m || !ba.subarray(0, n).equals(bb.subarray(0, m))) return false;
      if (n === 0) return true;
    }
  } finally {
    fs.closeSync(fa);
    fs.closeSync(fb);
  }
}

async function summaryOf(page) {
  return page.$$eval('#selection-summary dt', (all) =>
    Object.fromEntries(all.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
}
// The screen point of the middle of panel column |c|.
async function columnPoint(page, c) {
  const b = await (await page.$('.brush-area')).boundingBox();
  const width = await page.evaluate(() =>
    JSON.parse(document.getElementById('flp-layout').textContent).panel.width);
  return {x: b.x + ((c + 0.5) * b.width) / width, y: b.y + b.height / 2};
}
async function drag(page, c0, c1) {
  const a = await columnPoint(page, c0), b = await columnPoint(page, c1);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, {steps: 4});
  await page.mouse.up();
}
async function download(page, button, name) {
  const file = path.join(downloads, name);
  fs.rmSync(file, {force: true});
  await page.click(button);
  for (let i = 0; i < 200; ++i) {
    if (fs.existsSync(file)) {
      const size = fs.statSync(file).size;
      await new Promise((r) => setTimeout(r, 50));
      if (fs.statSync(file).size === size) return fs.readFileSync(file, 'utf8');
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${button}: no ${name} downloaded`);
}
// A time as --since and --until take it: the ISO text where its year has
// four digits, else the fix's milliseconds, from the page's fixes.
function timeArgument(iso, fixes) {
  if (/^\d{4}-/.test(iso)) return iso;
  const TIME = fixes.fields.indexOf('time'), MS = fixes.fields.indexOf('timestamp_ms');
  const row = fixes.rows.find((r) => r[TIME] === iso);
  assert.ok(row, `a fix at ${iso}`);
  return row[MS];
}
// The command line's words (single quotes as a POSIX shell reads them).
function words(line) {
  const out = [];
  const re = /'((?:[^']|'\\'')*)'|(\S+)/g;
  let m, word = null, end = 0;
  while ((m = re.exec(line)) !== null) {
    const piece = m[1] !== undefined ? m[1].replace(/'\\''/g, '\'') : m[2];
    if (word !== null && m.index === end) {
      word += piece;  // quoted and bare pieces with nothing between are one word
    } else {
      if (word !== null) out.push(word);
      word = piece;
    }
    end = re.lastIndex;
  }
  if (word !== null) out.push(word);
  return out;
}

// The selection's downloads, or its command lines, as flp-decode gives them.
async function checkWindow(page, what, fixes) {
  const shown = await summaryOf(page);
  if (!shown.from) return `${what}: no fix`;
  const [csvOn, gpxOn] = await page.$$eval('#download-csv, #download-gpx', (b) =>
    b.map((e) => !e.disabled));
  const from = timeArgument(shown.from, fixes), to = timeArgument(shown.to, fixes);
  if (!fixes.all) {
    assert.ok(!csvOn && !gpxOn, `${what}: the downloads are off where the page holds some fixes`);
    const lines = await page.$$eval('#selection-command code',
      (all) => all.map((e) => e.textContent));
    assert.ok(await page.$eval('#selection-command', (e) => !e.hidden),
      `${what}: the command shows`);
    assert.strictEqual(lines.length, 2, `${what}: a command for the CSV, one for the GPX`);
    // Into files: a window of millions of fixes is more than a string holds.
    const [csv, gpx] = lines.map((l, i) => {
      const w = words(l);
      assert.strictEqual(w[0], 'flp-decode');
      assert.ok(w.includes('--since') && w[w.indexOf('--since') + 1] === from,
        `${what}: --since ${from}`);
      assert.ok(w.includes('--until') && w[w.indexOf('--until') + 1] === to,
        `${what}: --until ${to}`);
      return toFile(w.slice(1), `command${i}`);
    });
    const want = toFile(['--csv', '--since', from, '--until', to, ...rest], 'want.csv');
    assert.ok(sameFiles(csv, want),
      `${what}: the CSV command is --csv --since ${from} --until ${to}`);
    const head = Buffer.alloc(5);
    const fd = fs.openSync(gpx, 'r');
    fs.readSync(fd, head, 0, 5, 0);
    fs.closeSync(fd);
    assert.strictEqual(head.toString(), '<?xml', `${what}: the GPX command gives GPX`);
    return `${what}: ${from} to ${to}, by command`;
  }
  assert.ok(csvOn && gpxOn, `${what}: the downloads are on where the page holds every fix`);
  const csv = await download(page, '#download-csv', 'selection.csv');
  const gpx = await download(page, '#download-gpx', 'selection.gpx');
  const wantCsv = run(['--csv', '--since', from, '--until', to]);
  const wantGpx = run(['--gpx', '-', '--since', from, '--until', to]);
  if (csv !== wantCsv) fs.writeFileSync(path.join(downloads, 'want.csv'), wantCsv);
  if (gpx !== wantGpx) fs.writeFileSync(path.join(downloads, 'want.gpx'), wantGpx);
  assert.ok(csv === wantCsv,
    `${what}: selection.csv is flp-decode --csv --since ${from} --until ${to} (${downloads})`);
  assert.ok(gpx === wantGpx,
    `${what}: selection.gpx is flp-decode --gpx - --since ${from} --until ${to} (${downloads})`);
  return `${what}: ${from} to ${to}, ${csv.split('\n').length - 2} CSV rows`;
}

// The keys on the panel: an arrow selects the middle tenth, Shift and
// arrows widen it, Alt and arrows move it a tenth, Escape clears it.
async function keys(page, width) {
  await page.$eval('.brush-area', (e) => e.focus());
  await page.keyboard.press('Escape');
  assert.ok(await page.$eval('#selection', (e) => e.hidden), 'Escape clears the selection');
  await page.keyboard.press('ArrowRight');
  const tenth = Math.max(1, Math.round(width / 10));
  const span = async () => page.$eval('.brush', (b) => Math.round(Number(b.getAttribute('width'))));
  assert.strictEqual(await span(), tenth, 'an arrow selects the middle tenth');
  await page.keyboard.down('Shift');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
  await page.keyboard.up('Shift');
  assert.strictEqual(await span(), Math.min(tenth + 3, width), 'Shift and arrows widen it');
  const x0 = await page.$eval('.brush', (b) => Number(b.getAttribute('x')));
  await page.keyboard.down('Alt');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.up('Alt');
  assert.strictEqual(await page.$eval('.brush', (b) => Number(b.getAttribute('x'))), x0 - tenth,
    'Alt and an arrow move it a tenth');
}

async function main() {
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu']});
  const page = await browser.newPage();
  const url = 'file://' + fs.realpathSync(page_);
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    // The page itself (reloaded with its link's fragment too), and its downloads' blobs.
    if (r.url().split('#')[0] === url || r.url().startsWith('blob:')) return r.continue();
    problems.push(`a request: ${r.url()}`);
    return r.abort();
  });
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`uncaught: ${e.message}`));
  const cdp = await page.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await page.setViewport({width: 1400, height: 900});
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForSelector('html[data-ready="true"]', {timeout: 10000});
  const layout = JSON.parse(await page.$eval('#flp-layout', (e) => e.textContent));
  if (!layout.panel) {
    console.log(`${page_}: no time panel`);
    return browser.close();
  }
  const fixes = JSON.parse(await page.$eval('#flp-fixes', (e) => e.textContent));
  const width = Math.floor(layout.panel.width), seen = [];
  // The track's ends: the first and last columns with a fix.
  const cols = JSON.parse(await page.$eval('#flp-columns', (e) => e.textContent));
  const first = cols.from.findIndex((t) => t !== null);
  const last = cols.from.length - 1 - [...cols.from].reverse().findIndex((t) => t !== null);
  const windows = [['the left edge', 0, 2], ['the right edge', width - 3, width - 1],
    ['the first fix', first, Math.min(width - 1, first + 2)],
    ['the last fix', Math.max(0, last - 2), last],
    ['the middle', Math.floor(width * 0.3), Math.floor(width * 0.6)], ['all', 0, width - 1]];
  for (const [what, c0, c1] of windows) {
    await drag(page, c0, c1);
    seen.push(await checkWindow(page, what, fixes));
  }
  await keys(page, width);
  seen.push(await checkWindow(page, 'by keys', fixes));
  await page.$eval('.brush-area', (e) => e.focus());
  await page.keyboard.press('Escape');
  // Touch (the browser's touch emulation, which reloads the page): one
  // finger drags a window.
  await page.setViewport({width: 1400, height: 900, hasTouch: true});
  await page.waitForSelector('html[data-ready="true"]', {timeout: 10000});
  const a = await columnPoint(page, Math.floor(width * 0.2));
  const b = await columnPoint(page, Math.floor(width * 0.4));
  await page.touchscreen.touchStart(a.x, a.y);
  for (let i = 1; i <= 4; ++i) await page.touchscreen.touchMove(a.x + ((b.x - a.x) * i) / 4, a.y);
  await page.touchscreen.touchEnd();
  assert.ok(await page.$eval('#selection', (e) => !e.hidden),
    'a finger drawn across the panel selects');
  const brush = await page.$eval('.brush',
    (e) => [Number(e.getAttribute('x')), Number(e.getAttribute('width'))]);
  assert.ok(Math.abs(brush[0] - (layout.panel.left + Math.floor(width * 0.2))) <= 1 &&
    Math.abs(brush[1] - (Math.floor(width * 0.4) - Math.floor(width * 0.2) + 1)) <= 1,
    `the finger's window is where it went: ${brush}`);
  seen.push(await checkWindow(page, 'by touch', fixes));
  // Each series drawn over the panel (or said to have no value), the static
  // SVG's own hidden.
  const names = await page.$$eval('#series option', (all) => all.map((o) => o.value));
  assert.deepStrictEqual(names, ['accuracy', 'speed', 'altitude', 'vertical_accuracy', 'bearing',
    'quality_type', 'tech_mask'], 'the series to choose from');
  for (const name of names) {
    await page.select('#series', name);
    const drawn = await page.$eval('#panel-series', (g) => ({series: g.getAttribute('data-series'),
      marks: g.querySelectorAll('path.mid, rect.band, circle, text.no-values').length}));
    assert.strictEqual(drawn.series, name, `#panel-series is ${name}`);
    assert.ok(drawn.marks > 0, `${name}: drawn, or said to have no value`);
  }
  await page.select('#series', 'accuracy');
  assert.ok(await page.$$eval('#time-panel .static-series',
    (all) => all.every((g) => g.getAttribute('display') === 'none')), 'the static series hidden');
  // Hover: the column pointed at marks its nearest drawn fix, in the panel and on the map.
  const p = await columnPoint(page, Math.floor(width / 2));
  await page.mouse.move(p.x, p.y);
  const marked = await page.evaluate(() => {
    const dot = document.querySelector('.cursor-fix');
    const onMap = document.querySelector('#map-view .fix.hovered');
    return {panel: dot && dot.getAttribute('display') !== 'none', map: !!onMap,
      tip: !document.getElementById('tooltip').hidden};
  });
  if (fixes.rows.some((r) => r[fixes.fields.indexOf('x')] !== null)) {
    assert.ok(marked.panel && marked.map && marked.tip,
      `hover on the panel marks a fix in both: ${JSON.stringify(marked)}`);
  }
  await page.close();
  await browser.close();
  if (problems.length > 0) throw new Error(problems.join('\n'));
  fs.rmSync(downloads, {recursive: true, force: true});
  console.log(`${page_}: ${seen.join('; ')}`);
}

main().catch((e) => {
  console.error(`FAILED: ${e.message}`);
  process.exit(1);
});
