// A time window selected in the panel: its summary (that of --summary
// --json --since FROM --until TO), #zoom-selection fitting its drawn fixes,
// and its fixes downloaded as selection.csv and selection.gpx, byte for
// byte flp-decode --csv / --gpx - with --since FROM --until TO; where the
// page does not hold every fix, the buttons are off and #selection-command
// says the command that gives them, which is run here.
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const {execFileSync, spawn} = require('child_process');
const {json, heldFixes, selectionSummary, selectedColumns, drag, viewOf, frames} = require('./common');

// The window's fixes on the track (a latitude and longitude a map can
// place), counted from the CSV view of --since FROM --until TO as it
// streams (a long track's is gigabytes), with their largest finite speed
// and accuracy.
function onTrack(ctx, from, to) {
  return new Promise((done, failed) => {
    const child = spawn(ctx.decode, ['--csv', '--since', from, '--until', to, ...ctx.rest],
      {stdio: ['ignore', 'pipe', 'ignore']});
    const lines = readline.createInterface({input: child.stdout});
    let header = null, fixes = 0, speed = null, accuracy = null;
    const most = (m, v) => (v === '' || !Number.isFinite(Number(v)) ? m : m === null ? Number(v) :
      Math.max(m, Number(v)));
    lines.on('line', (line) => {
      const cells = line.split(',');
      if (header === null) return (header = Object.fromEntries(cells.map((c, i) => [c, i])));
      const lat = cells[header.latitude], lon = cells[header.longitude];
      if (lat === '' || !(Math.abs(Number(lat)) <= 90) || !(Math.abs(Number(lon)) <= 180)) return;
      ++fixes;
      speed = most(speed, cells[header.speed]);
      accuracy = most(accuracy, cells[header.accuracy]);
    });
    child.on('error', failed);
    child.on('close', () => done({fixes, speed, accuracy}));
  });
}

// A window's summary: from/to its first and last fix (drawn or not), as
// many fixes as the window holds on the track, and the same largest
// accuracy and speed as --summary --json --since FROM --until TO ("—" where
// none has one); where the window also holds fixes a map cannot place (a
// latitude of 95 or NaN: --summary counts them), those of the fixes on the
// track.
async function checkWindow(ctx, shown) {
  if (Number(shown.fixes) === 0) return;
  const seconds = (Date.parse(shown.to) - Date.parse(shown.from)) / 1000;
  // JavaScript's dates and --since/--until's ISO times reach the years 0 to 9999 only.
  if (Number.isNaN(seconds)) return;
  assert.strictEqual(shown.over, `${seconds.toFixed(3)} s`, 'the window\'s time, first to last fix');
  // The window lies within any --since/--until the page was made with.
  const track = await onTrack(ctx, shown.from, shown.to);
  assert.strictEqual(Number(shown.fixes), track.fixes,
    `the window ${shown.from} to ${shown.to} counts its fixes on the track as --since/--until do`);
  const truth = JSON.parse(execFileSync(ctx.decode, ['--summary', '--json', '--since', shown.from,
    '--until', shown.to, ...ctx.rest], {encoding: 'utf8', maxBuffer: 1 << 30})).all;
  const said = (v, unit) => (v === null || v === undefined ? '—' : `${Number(v.toPrecision(7))} ${unit}`);
  const all = truth.with_lat_long === track.fixes;
  assert.strictEqual(shown['speed, largest'],
    said(all ? truth.speed_mps && truth.speed_mps.max : track.speed, 'm/s'), 'speed, largest');
  assert.strictEqual(shown['accuracy, largest'],
    said(all ? truth.accuracy_m && truth.accuracy_m.max : track.accuracy, 'm'), 'accuracy, largest');
}

// The held fixes drawn in the selected columns.
async function drawnIn(page) {
  const cols = await selectedColumns(page);
  const {drawn} = await heldFixes(page);
  return cols ? drawn.filter((f) => f.column >= cols[0] && f.column <= cols[1]) : null;
}

async function selectWindow(page, ctx) {
  const area = await page.$('.brush-area');
  const layout = await json(page, '#flp-layout');
  if (layout.drawn === 0) return null;
  assert.ok(area, 'a track has a time panel to select in');
  assert.ok(await page.$eval('#zoom-selection', (e) => e.disabled), '#zoom-selection is off without a selection');
  const b = await area.boundingBox();
  await drag(page, b.x + b.width * 0.3, b.y + b.height / 2, b.x + b.width * 0.6, b.y + b.height / 2);
  assert.ok(await page.$eval('#selection', (e) => !e.hidden), 'the selection is summarised');
  const summary = await selectionSummary(page);
  const selected = await drawnIn(page);
  assert.ok(selected, 'the selection is in the link (sel=C0,C1)');
  assert.strictEqual(Number(summary['drawn on the map']), selected.length, 'the fixes selected and drawn are counted');
  assert.ok(Number(summary.fixes) >= selected.length, 'the window counts every fix, drawn or not');
  await zoomSelection(page, selected);
  // From its left edge to past its right one: every fix of the track.
  await drag(page, b.x + 0.25, b.y + b.height / 2, b.x + b.width + 5, b.y + b.height / 2);
  const whole = await selectionSummary(page);
  assert.strictEqual(Number(whole.fixes), layout.fixes, 'the whole panel holds every fix');
  assert.strictEqual(Number(whole['drawn on the map']), layout.drawn, 'the whole panel: every drawn fix');
  await checkWindow(ctx, summary);
  await checkWindow(ctx, whole);
  return summary;
}

// The window's downloads: of 30 to 60 % of the panel and of the whole
// panel where the page holds every fix; where it does not (a long track),
// of a window of a few columns, whose CSV stays a few MB.
async function selectAndDownload(page, ctx) {
  const area = await page.$('.brush-area');
  if ((await json(page, '#flp-layout')).drawn === 0 || !area) return;
  const b = await area.boundingBox(), y = b.y + b.height / 2;
  const {all} = await heldFixes(page);
  if (all) {
    await drag(page, b.x + b.width * 0.3, y, b.x + b.width * 0.6, y);
    await downloads(page, ctx, await selectionSummary(page));
    await drag(page, b.x + 0.25, y, b.x + b.width + 5, y);
    await downloads(page, ctx, await selectionSummary(page));
  } else {
    await drag(page, b.x + b.width / 2, y, b.x + b.width / 2 + 3, y);
    await downloads(page, ctx, await selectionSummary(page));
  }
}

// #zoom-selection: every drawn fix of the selection in view.
async function zoomSelection(page, selected) {
  assert.ok(!(await page.$eval('#zoom-selection', (e) => e.disabled)), '#zoom-selection is on with a selection');
  await page.click('#zoom-selection');
  await frames(page);
  const v = await viewOf(page), map = (await json(page, '#flp-layout')).map;
  const out = selected.filter((f) => {
    const x = v.tx + v.k * f.x, y = v.ty + v.k * f.y;
    return x < map.left - 1 || x > map.left + map.width + 1 || y < map.top - 1 || y > map.top + map.height + 1;
  });
  assert.deepStrictEqual(out.map((f) => [f.record, f.index]), [], 'fit to the selection: its drawn fixes in view');
  await page.click('#zoom-all');
}

// The browser's downloads go to a folder of our own; a button's file, whole.
async function download(page, button, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'flp-html-'));
  try {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir, eventsEnabled: true});
    const done = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${button}: no download within 20 s`)), 20000);
      cdp.on('Browser.downloadProgress', (e) => {
        if (e.state === 'completed') { clearTimeout(timer); resolve(); }
        if (e.state === 'canceled') { clearTimeout(timer); reject(new Error(`${button}: the download was cancelled`)); }
      });
    });
    await page.click(button);
    await done;
    await cdp.detach();
    const files = fs.readdirSync(dir);
    assert.deepStrictEqual(files, [name], `${button} downloads ${name}`);
    return fs.readFileSync(path.join(dir, name));
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// Each line of #selection-command run as a user runs it, flp-decode being
// the decoder tested, in the folder the page was made in; what it writes
// (to standard output, or to the file it names) is the window's.
function runCommand(ctx, line, want, what) {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'flp-bin-'));
  try {
    fs.symlinkSync(ctx.decode, path.join(bin, 'flp-decode'));
    const before = new Set(fs.readdirSync('.'));
    const out = execFileSync('bash', ['-c', line], {maxBuffer: 1 << 30, env: {...process.env,
      PATH: `${bin}:${process.env.PATH}`}, stdio: ['ignore', 'pipe', 'pipe']});
    const made = fs.readdirSync('.').filter((f) => !before.has(f));
    const got = made.length === 1 ? fs.readFileSync(made[0]) : out;
    made.forEach((f) => fs.rmSync(f, {force: true}));
    assert.ok(got.equals(want), `${what}: "${line}" gives the window's fixes, byte for byte`);
  } finally {
    fs.rmSync(bin, {recursive: true, force: true});
  }
}

// A time as --since/--until take it: its ISO text where its year has four
// digits, else its ms since 1970 (read from the text: JavaScript's dates
// end at the year 9999 and Date.UTC reads 0 to 99 as 1900 to 1999).
function asOption(iso) {
  const m = /^(-?[0-9]+)-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\.([0-9]{1,3}))?Z$/.exec(iso);
  if (!m || /^[0-9]{4}$/.test(m[1])) return iso;
  const [y, mo, d, h, mi, sec] = m.slice(1, 7).map(Number);
  const days = (yy, mm, dd) => {  // days since 1970-01-01, proleptic Gregorian
    const a = mm <= 2 ? yy - 1 : yy, era = Math.floor(a / 400), yoe = a - era * 400;
    const doy = Math.floor((153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5) + dd - 1;
    return era * 146097 + yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy - 719468;
  };
  const ms = BigInt(days(y, mo, d)) * 86400000n + BigInt(((h * 60 + mi) * 60 + sec) * 1000 +
    Number((m[7] || '0').padEnd(3, '0')));
  return ms.toString();
}

async function downloads(page, ctx, shown) {
  if (Number(shown.fixes) === 0) return;
  const from = asOption(shown.from), to = asOption(shown.to);
  const csv = ctx.runWindow(['--csv'], from, to);
  const gpx = ctx.runWindow(['--gpx', '-'], from, to);
  const {all} = await heldFixes(page);
  const off = await page.$$eval('#download-csv, #download-gpx', (all) => all.map((b) => b.disabled));
  assert.deepStrictEqual(off, [!all, !all], 'the downloads are on exactly when the page holds every fix');
  if (all) {
    assert.ok((await download(page, '#download-csv', 'selection.csv')).equals(csv),
      `selection.csv is flp-decode --csv --since ${from} --until ${to}, byte for byte`);
    assert.ok((await download(page, '#download-gpx', 'selection.gpx')).equals(gpx),
      `selection.gpx is flp-decode --gpx - --since ${from} --until ${to}, byte for byte`);
    return;
  }
  // The command lines: the elements within that each hold one, or its lines.
  const {text, lines} = await page.$eval('#selection-command', (e) => {
    const own = [...e.querySelectorAll('*')].map((c) => c.textContent.trim())
      .filter((t) => /^flp-decode /.test(t) && t.indexOf('flp-decode ', 1) < 0);
    return {text: e.textContent, lines: own.length > 0 ? own :
      e.innerText.split('\n').map((l) => l.trim()).filter((l) => /^flp-decode /.test(l))};
  });
  assert.ok(lines.length > 0, `#selection-command says a command: "${text}"`);
  for (const line of lines) {
    assert.ok(line.includes(from) && line.includes(to), `"${line}": the window's ends`);
    if (/--csv/.test(line)) runCommand(ctx, line, csv, 'CSV');
    else if (/--gpx/.test(line)) runCommand(ctx, line, gpx, 'GPX');
  }
  assert.ok(lines.some((l) => /--csv/.test(l)) && lines.some((l) => /--gpx/.test(l)),
    `#selection-command gives the CSV and the GPX: "${text}"`);
}

module.exports = {selectWindow, selectAndDownload, checkWindow, downloads, drawnIn};
