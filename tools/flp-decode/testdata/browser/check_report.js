// flp-decode --html's page in Debian's chromium, headless, as a user meets
// it: loaded from file:// with every request but the page's own refused
// (and counted), the summary against --summary --json, five fixes hovered
// and their tooltips against the CSV view's rows, an anomaly and a log
// finding clicked, the map dragged and zoomed, a time window selected, and
// screenshots at several sizes. Any console error, uncaught exception or
// failed request fails it. check_report.sh makes the inputs.
//
// Usage: node check_report.js PAGE SHOTS_PREFIX FLP_DECODE [ARGS...]
//   ARGS: the options and inputs the page was made with (--log FILE too)
'use strict';
const assert = require('assert');
const fs = require('fs');
const {execFileSync} = require('child_process');
const puppeteer = require('puppeteer-core');

const [page_, shots, decode, ...args] = process.argv.slice(2);
const problems = [];
const run = (extra) => execFileSync(decode, [...extra, ...args],
  {encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore']});
// The page's arguments without --log FILE: the summary and the CSV view's.
const viewArgs = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--log') ++i; else viewArgs.push(args[i]);
}
const runView = (extra) => execFileSync(decode, [...extra, ...viewArgs],
  {encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore']});

function csvRows(text) {
  const lines = text.trim().split('\n');
  const header = lines.shift().split(',');
  return lines.map((l) => Object.fromEntries(l.split(',').map((v, i) => [header[i], v])));
}

// No network address where a page loads from: src, href, url(), import, fetch.
function checkOffline(html) {
  const bad = html.match(/https?:|(src|href|action)\s*=\s*["']?\/\/|url\(\s*["']?\/\/|import\s*\(|\bfetch\s*\(/i);
  if (bad) problems.push(`a network address or request in the page: ${bad[0]}`);
}

// The drawn fixes (the rows of #flp-fixes with a position; the page
// paints them on a canvas), each with its point on the screen: (TX + K x,
// TY + K y) in #map-port's user space, through the port's screen CTM; and
// whether that point is in the port's view.
async function drawnFixes(page) {
  return page.evaluate(() => {
    const held = JSON.parse(document.getElementById('flp-fixes').textContent);
    const map = JSON.parse(document.getElementById('flp-layout').textContent).map;
    const at = (name) => held.fields.indexOf(name);
    const [, tx, ty, k] = document.getElementById('map-view').getAttribute('transform')
      .match(/translate\(([^ ]+) ([^)]+)\) scale\(([^)]+)\)/).map(Number);
    const m = document.getElementById('map-port').getScreenCTM();
    return held.rows.filter((r) => r[at('x')] !== null).map((r) => {
      const ux = tx + k * r[at('x')], uy = ty + k * r[at('y')];
      return {input: String(r[at('input')]), record: String(r[at('record')]),
        index: String(r[at('index')]), column: r[at('column')],
        x: m.a * ux + m.c * uy + m.e, y: m.b * ux + m.d * uy + m.f,
        inPort: ux >= map.left && ux <= map.left + map.width && uy >= map.top && uy <= map.top + map.height};
    });
  });
}

// Five drawn fixes spread along the track, each pointed at, and the
// tooltip held to the CSV view's row of the fix under the pointer (the
// nearest drawn fix, or one of those as near, where they overlap).
// The tooltip stands wholly in the window, wherever the fix is.
async function hoverFixes(page) {
  const all = await drawnFixes(page);
  const inView = all.filter((f) => f.inPort && f.y >= 3 && f.y <= (page.viewport().height - 3) &&
    f.x >= 3 && f.x <= page.viewport().width - 3);
  const total = inView.length;
  const want = Math.min(5, total);
  for (let s = 0; s < want; ++s) {
    const f = inView[Math.floor((s * total) / want)];
    // At a whole pixel; the fixes nearest it are those the page may show.
    const x = Math.round(f.x), y = Math.round(f.y);
    const distance = (g) => Math.hypot(g.x - x, g.y - y);
    // Any fix in the port may be the nearest, one past the window's edge too.
    const inPort = all.filter((g) => g.inPort);
    const nearest = Math.min(...inPort.map(distance));
    const under = inPort.filter((g) => distance(g) <= nearest + 1e-6);
    assert.ok(nearest <= 6, `a drawn fix within 6 px of ${x},${y}`);
    await page.mouse.move(x, y);
    await page.waitForSelector('[role="tooltip"]:not([hidden])', {timeout: 2000});
    const shown = await page.$$eval('[role="tooltip"] [data-field]',
      (all) => Object.fromEntries(all.map((e) => [e.getAttribute('data-field'), e.textContent])));
    const box = await page.$eval('[role="tooltip"]', (e) => {
      const b = e.getBoundingClientRect();
      return b.left >= 0 && b.top >= 0 && b.right <= innerWidth && b.bottom <= innerHeight ? '' :
        `${b.left},${b.top} to ${b.right},${b.bottom} in ${innerWidth}x${innerHeight}`;
    });
    const at = under.find((g) => g.record === shown.record && g.index === shown.index) ||
      {record: under[0].record, index: under[0].index};
    assert.strictEqual(box, "", `the tooltip of record ${at.record} fix ${at.index} stands in the window: ${box}`);
    assert.strictEqual(shown.record, at.record, `the tooltip is of the fix hovered: ${JSON.stringify([under, shown])}`);
    assert.strictEqual(shown.index, at.index, `the tooltip is of the fix hovered: ${JSON.stringify([under, shown])}`);
    // With several inputs the CSV view's rows and the tooltip name the file.
    const row = csvRows(runView(['--csv', '--records', `${at.record}-${at.record}`]))
      .find((r) => r.index === at.index && (shown.file === undefined || r.file === shown.file));
    assert.ok(row, `record ${at.record} fix ${at.index} is in the CSV view`);
    // Every value the tooltip shows is the CSV view's, these five at least.
    const fields = new Set(['time', 'latitude', 'longitude', 'accuracy', 'speed',
      ...Object.keys(row).filter((name) => shown[name] !== undefined)]);
    for (const field of fields) {
      assert.strictEqual(shown[field], row[field],
        `record ${at.record} fix ${at.index}: ${field} as the CSV view writes it`);
    }
    await page.mouse.move(2, 2);
    assert.ok(await page.$eval('[role="tooltip"]', (e) => e.hidden), 'the tooltip goes with the pointer');
  }
  return want;
}

async function transformOf(page) {
  return page.$eval('#map-view', (e) => e.getAttribute('transform'));
}

async function panAndZoom(page) {
  const port = await page.$('#map-port');
  const b = await port.boundingBox();
  const x = b.x + b.width / 2, y = b.y + b.height / 2;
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
  const wheeled = await transformOf(page);
  assert.notStrictEqual(wheeled, dragged, 'the wheel zooms');
  const scale = (t) => Number(t.match(/scale\(([^)]+)\)/)[1]);
  assert.ok(scale(wheeled) > 1, `the wheel up zooms in: ${wheeled}`);
  await page.click('#zoom-in');
  assert.ok(scale(await transformOf(page)) > scale(wheeled), '+ zooms in');
  await page.click('#zoom-out');
  await page.click('#zoom-out');
  assert.ok(scale(await transformOf(page)) < scale(wheeled), '− zooms out');
  await page.click('#zoom-all');
  assert.strictEqual(await transformOf(page), 'translate(0 0) scale(1)', 'all: the whole track');
  // + and − zoom about the map's centre: the point there stays.
  const map = JSON.parse(await page.$eval('#flp-layout', (e) => e.textContent)).map;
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

// Each listed anomaly and gap names a fix; clicking one marks it in view.
async function clickFinding(page, list, summary) {
  const items = await page.$$eval(`${list} li[data-record]`, (all) => all.map((li) => ({
    input: li.getAttribute('data-input'), record: li.getAttribute('data-record'),
    index: li.getAttribute('data-index'), off: li.classList.contains('off-map')})));
  if (summary) {
    // The anomalies up to the page's bound, then how many more; then the
    // gaps (flp-gaps, each checked below against the summary's), then how many more.
    const gaps = JSON.parse(await page.$eval('#flp-gaps', (e) => e.textContent));
    const want = summary.inputs.reduce((n, s) => n + s.anomalies.length, 0);
    const anomalies = Math.min(want, MAX_LISTED);
    assert.strictEqual(items.length, anomalies + gaps.gaps.length,
      'every anomaly up to the page\'s bound and every gap listed is listed with its fix');
    const unlisted = summary.inputs.reduce((n, s) => n + s.anomalies_total - s.anomalies.length,
      want - anomalies);
    const moreGaps = gaps.total - gaps.gaps.length;
    const others = await page.$$eval(`${list} li:not([data-record])`, (all) => all.map((li) => li.textContent));
    assert.deepStrictEqual(others, [...(unlisted > 0 ? [`${unlisted} more anomalies`] : []),
      ...(moreGaps > 0 ? [`${moreGaps} more gaps`] : []), ...(items.length + unlisted + moreGaps === 0 ? ['none'] : [])],
      `only "none" or how many are not listed: ${others}`);
    // Each gap's item names its fix and says its times.
    const gapTexts = await page.$$eval(`${list} li[data-record]`, (all) => all.map((li) => li.textContent));
    gaps.gaps.forEach((g, k) => {
      const it = items[anomalies + k], name = summary.inputs.length > 1 ? summary.inputs[g.input].name + ': ' : '';
      assert.deepStrictEqual([it.input, it.record, it.index], [String(g.input), String(g.record), String(g.index)]);
      assert.strictEqual(gapTexts[anomalies + k], `${name}gap of ${g.seconds} s, ${g.from} to ${g.to} ` +
        `(record ${g.record}, fix ${g.index})`);
    });
    // The gaps: between consecutive fixes with a position of each input, in
    // time order, from the CSV view (where it is not too long to read).
    const layout = JSON.parse(await page.$eval('#flp-layout', (e) => e.textContent));
    assert.strictEqual(gaps.gaps.length, Math.min(gaps.total, 500), 'every gap, up to 500, is listed');
    if (layout.fixes <= 100000) {
      const threshold = summary.all.gaps.threshold_s * 1000;
      const byInput = new Map(summary.inputs.map((s, i) => [s.name, i]));
      const truth = [];
      const rows = csvRows(runView(['--csv'])).filter((r) => r.latitude !== '' &&
        Math.abs(Number(r.latitude)) <= 90 && Math.abs(Number(r.longitude)) <= 180);
      summary.inputs.forEach((s, i) => {
        const mine = rows.filter((r) => (r.file === undefined ? 0 : byInput.get(r.file)) === i)
          .map((r) => [Number(r.timestamp_ms), r.time]).sort((a, b) => a[0] - b[0]);
        for (let k = 1; k < mine.length; ++k) {
          if (mine[k][0] - mine[k - 1][0] > threshold) truth.push([i, mine[k - 1][1], mine[k][1]]);
        }
      });
      assert.strictEqual(gaps.total, truth.length, 'as many gaps as the fixes have');
      assert.deepStrictEqual(gaps.gaps.map((g) => [g.input, g.from, g.to]), truth.slice(0, 500),
        'the gaps listed are the fixes\' gaps');
    }
    // Each says what it is first, after its file's name where there are several.
    const texts = await page.$$eval(`${list} li[data-record]`, (all) => all.map((li) => li.textContent));
    for (const [k, text] of texts.entries()) {
      const s = summary.inputs[Number(items[k].input)];
      const what = summary.inputs.length > 1 ? text.slice(s.name.length + 2) : text;
      assert.match(what, /^(gap of |(backwards in batch|backwards across batches|duplicate|jump|out of range) at )/,
        `the list's item says what it is: ${text}`);
    }
  }
  // An item is set apart as not drawn only where its fix is not (a log
  // finding about a whole record names the record's first drawn fix).
  const drawnNow = await drawnFixes(page);
  for (const it of items.filter((i) => i.off)) {
    assert.strictEqual(drawnNow.filter((f) => f.input === it.input && f.record === it.record &&
      f.index === it.index).length, 0, `${list}: record ${it.record} fix ${it.index} is drawn but listed as not`);
  }
  // Every item names its input; one about a whole record marks no fix.
  assert.ok(items.every((i) => i.input !== null), `${list}: every item names its input`);
  const whole = items.findIndex((i) => i.index === null);
  if (whole >= 0) {
    const all = await page.$$(`${list} li[data-record]`);
    await all[whole].evaluate((li) => li.scrollIntoView());
    await all[whole].click();
    assert.strictEqual(await page.$$eval('.fix[aria-current="true"]', (a) => a.length), 0,
      `${list}: a finding about a whole record marks no single fix`);
  }
  const n = items.findIndex((i) => !i.off && i.index !== null);
  if (n < 0) return false;
  await page.$$eval(`${list} li[data-record]`, (all, n) => all[n].scrollIntoView(), n);
  const lis = await page.$$(`${list} li[data-record]`);
  await lis[n].click();
  const it = items[n];
  const selector = `.fix[data-record="${it.record}"][data-index="${it.index}"]` +
    (it.input === null ? '' : `[data-input="${it.input}"]`);
  const marked = await page.$$eval('.fix[aria-current="true"]', (all) => all.map((e) =>
    [e.getAttribute('data-input'), e.getAttribute('data-record'), e.getAttribute('data-index')]));
  assert.deepStrictEqual(marked, [[it.input, it.record, it.index]], `${list}: the fix clicked is marked`);
  const inView = await page.evaluate((selector) => {
    const f = document.querySelector(selector).getBoundingClientRect();
    const p = document.getElementById('map-port').getBoundingClientRect();
    return f.left >= p.left && f.right <= p.right && f.top >= p.top && f.bottom <= p.bottom;
  }, selector);
  assert.ok(inView, `${list}: the fix clicked is in the map's view`);
  assert.strictEqual(await lis[n].evaluate((li) => li.getAttribute('aria-current')), 'true');
  // From the keyboard: the next item, focused, and Enter.
  const next = items.findIndex((i, k) => k > n && !i.off && i.index !== null);
  if (next > 0) {
    await lis[next].focus();
    await page.keyboard.press('Enter');
    const keyed = await page.$$eval('.fix[aria-current="true"]', (all) => all.map((e) =>
      [e.getAttribute('data-input'), e.getAttribute('data-record'), e.getAttribute('data-index')]));
    assert.deepStrictEqual(keyed, [[items[next].input, items[next].record, items[next].index]],
      `${list}: Enter marks its fix`);
  }
  await page.click('#zoom-all');
  return true;
}

// The drawn fixes in the window the brush covers: its columns of the panel.
async function selectedOnMap(page) {
  const [x, width] = await page.$eval('.brush', (e) => [Number(e.getAttribute('x')), Number(e.getAttribute('width'))]);
  const panel = JSON.parse(await page.$eval('#flp-layout', (e) => e.textContent)).panel;
  const c0 = Math.round(x - panel.left), c1 = c0 + Math.round(width) - 1;
  return (await drawnFixes(page)).filter((f) => f.column >= c0 && f.column <= c1).length;
}

async function selectWindow(page) {
  const area = await page.$('.brush-area');
  if ((await drawnFixes(page)).length === 0) return;
  assert.ok(area, 'a track has a time panel to select in');
  const b = await area.boundingBox();
  await page.mouse.move(b.x + b.width * 0.3, b.y + b.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width * 0.6, b.y + b.height / 2, {steps: 5});
  await page.mouse.up();
  assert.ok(await page.$eval('#selection', (e) => !e.hidden), 'the selection is summarised');
  const summary = await page.$$eval('#selection-summary dt', (all) =>
    Object.fromEntries(all.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
  const selected = await selectedOnMap(page);
  assert.strictEqual(Number(summary['drawn on the map']), selected, 'the fixes selected are marked');
  assert.ok(Number(summary.fixes) >= selected, 'the window counts every fix, drawn or not');
  // From its left edge to past its right one: every fix of the track.
  await page.mouse.move(b.x + 0.25, b.y + b.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width + 5, b.y + b.height / 2, {steps: 5});
  await page.mouse.up();
  const whole = await page.$$eval('#selection-summary dt', (all) =>
    Object.fromEntries(all.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
  const layout = JSON.parse(await page.$eval('#flp-layout', (e) => e.textContent));
  assert.strictEqual(Number(whole.fixes), layout.fixes, 'the whole panel holds every fix');
  assert.strictEqual(Number(whole['drawn on the map']), (await drawnFixes(page)).length);
  await checkWindow(summary);
  await checkWindow(whole);
}

// A window's summary is that of --summary --json --since FROM --until TO:
// from/to are its first and last fix (drawn or not), and it counts as
// many fixes, the same largest accuracy and speed ("—" where none has one).
function checkWindow(shown) {
  if (Number(shown.fixes) === 0) return;
  const seconds = (Date.parse(shown.to) - Date.parse(shown.from)) / 1000;
  // JavaScript's dates and --since/--until's ISO times reach the years 0 to 9999 only.
  if (Number.isNaN(seconds)) return;
  assert.strictEqual(shown.over, `${seconds.toFixed(3)} s`, 'the window\'s time, first to last fix');
  // The window lies within any --since/--until the page was made with.
  const rest = viewArgs.filter((a, i) => !['--since', '--until'].includes(a) &&
    !['--since', '--until'].includes(viewArgs[i - 1]));
  const truth = JSON.parse(execFileSync(decode, ['--summary', '--json', '--since', shown.from,
    '--until', shown.to, ...rest], {encoding: 'utf8'})).all;
  assert.strictEqual(Number(shown.fixes), truth.with_lat_long,
    `the window ${shown.from} to ${shown.to} counts its fixes as --since/--until do`);
  const largest = (figure, unit) => figure && figure.max !== null && figure.max !== undefined ?
    `${Number(figure.max.toPrecision(7))} ${unit}` : '—';
  assert.strictEqual(shown['speed, largest'], largest(truth.speed_mps, 'm/s'), 'speed, largest');
  assert.strictEqual(shown['accuracy, largest'], largest(truth.accuracy_m, 'm'), 'accuracy, largest');
}


// The page's log findings: --log --json's totals, its first findings each
// with its input, and how many there are; the list says each with its log
// line, then how many more there are. FLP_LOG_PARTS ("LOG:RECORDS,..."),
// where the page's log is those logs one after the other: each input's
// findings are those of its own log and records alone.
const MAX_LOG_LISTED = 1000, MAX_LISTED = 500;
async function checkLogList(page) {
  const shown = JSON.parse(await page.$eval('#flp-log', (e) => e.textContent));
  const cli = JSON.parse(run(['--json']));
  assert.strictEqual(shown.findings_total, cli.findings.length, 'findings_total: all of them');
  for (const k of ['total', 'only_in_log', 'no_log', 'differs', 'error_line', 'duplicate_line']) {
    assert.strictEqual(shown[k], cli[k], `the page's log ${k} is --log --json's`);
  }
  assert.deepStrictEqual(shown.findings.map(({input, ...f}) => f),
    cli.findings.slice(0, MAX_LOG_LISTED), 'the first findings of --log --json are listed');
  const texts = await page.$$eval('#log-findings li', (all) => all.map((li) => li.textContent));
  const more = cli.findings.length - shown.findings.length;
  assert.strictEqual(texts.length, shown.findings.length + (more > 0 ? 1 : 0) + 1, 'one item each');
  if (more > 0) assert.strictEqual(texts[shown.findings.length], `${more} more findings`);
  // Each: its file where there are several, what it is, where, its log line.
  const summary = JSON.parse(await page.$eval('#flp-summary', (e) => e.textContent));
  // Each finding's log line as --log's text report has it.
  const lines = run([]).split('\n');
  shown.findings.forEach((f, k) => {
    const said = lines[k].match(/ \(log line ([0-9]+)\): /);
    assert.strictEqual(f.log_line, said ? Number(said[1]) : null, `the log line of ${lines[k]}`);
  });
  // A finding about a record names its input; with one input, input 0.
  for (const f of shown.findings) {
    assert.strictEqual(f.input === null, f.record === null, `a finding's input: ${JSON.stringify(f)}`);
    if (summary.inputs.length === 1 && f.input !== null) assert.strictEqual(f.input, 0);
  }
  shown.findings.forEach((f, k) => {
    const name = summary.inputs.length > 1 && f.input !== null ? summary.inputs[f.input].name + ': ' : '';
    const where = f.record === null ? '' : ` (record ${f.record}${f.index === null ? '' : `, fix ${f.index}`})`;
    assert.strictEqual(texts[k], `${name}${f.kind.replace(/_/g, ' ')}: ${f.message}${where}` +
      (f.log_line === null ? '' : ` (log line ${f.log_line})`));
  });
  if (!process.env.FLP_LOG_PARTS) return;
  const parts = process.env.FLP_LOG_PARTS.split(',').map((p) => p.split(':'));
  parts.forEach(([log, records], input) => {
    const alone = JSON.parse(execFileSync(decode, ['--log', log, '--json', records], {encoding: 'utf8'}));
    const strip = (f) => [f.kind, f.record, f.index, f.message];
    assert.deepStrictEqual(shown.findings.filter((f) => f.input === input).map(strip),
      alone.findings.filter((f) => f.record !== null).map(strip), `input ${input}'s log findings`);
  });
}

// The summary is the page's own HTML: for each input (and "all inputs"
// where there are several) a section of its name and the text summary's
// lines after it (--summary), a dt/dd row each, "NAME: VALUE" or "NAME
// VALUE" (an anomaly's line under "anomalies" set apart), durations over a
// minute also in hours, minutes and seconds (span.hms, which the text has
// not). The page reads the same with JavaScript off: the summary and the
// lists whole.
async function checkStaticSummary(browser, page, url) {
  const parts = [];
  for (const line of runView(['--summary']).split('\n').filter((l) => l !== '')) {
    if (!line.startsWith('  ')) parts.push({title: line, lines: []});
    else parts[parts.length - 1].lines.push(line);
  }
  const shown = await page.$$eval('#summary section.summary-part', (all) => all.map((s) => ({
    title: s.querySelector('h3').textContent,
    rows: [...s.querySelectorAll('dt')].map((dt) => {
      const dd = dt.nextElementSibling, bare = dd.cloneNode(true);
      bare.querySelectorAll('.hms').forEach((e) => e.remove());
      return {name: dt.textContent, value: bare.textContent, under: dt.classList.contains('under'),
        hms: [...dd.querySelectorAll('.hms')].map((e) => [e.previousSibling ? e.previousSibling.textContent : '',
          e.textContent])};
    })})));
  assert.deepStrictEqual(shown.map((s) => s.title), parts.map((p) => p.title),
    'a part of the summary for each of the text summary\'s');
  shown.forEach((s, i) => {
    assert.strictEqual(s.rows.length, parts[i].lines.length, `${s.title}: a row for each line`);
    s.rows.forEach((r, k) => {
      const line = parts[i].lines[k], indent = r.under ? '    ' : '  ';
      assert.ok([`${indent}${r.name}: ${r.value}`, `${indent}${r.name} ${r.value}`].includes(line),
        `${s.title}: the row ${JSON.stringify(r)} is the line ${JSON.stringify(line)}`);
      // Each duration's hours, minutes and seconds are its seconds.
      for (const [before, hms] of r.hms) {
        const secs = Number(before.match(/([0-9.]+) s$/)[1]);
        const m = hms.match(/^(?:, | \()(?:([0-9]+) h )?([0-9]+) min ([0-9.]+) s\)?$/);
        assert.ok(m && secs > 60, `${s.title}: ${JSON.stringify(hms)} after ${secs} s`);
        const total = Number(m[1] || 0) * 3600 + Number(m[2]) * 60 + Number(m[3]);
        assert.ok(Math.abs(total - secs) <= 0.05 + 1e-9, `${s.title}: ${hms} is ${secs} s`);
      }
    });
  });
  assert.strictEqual(await page.$$eval('#summary table', (all) => all.length), 0, 'no table of JSON keys');
  // Without JavaScript: the same summary and lists, and the notice.
  const bare = await browser.newPage();
  await bare.setJavaScriptEnabled(false);
  await bare.goto(url, {waitUntil: 'load'});
  const texts = (p) => p.$$eval('#summary, #findings, #log-findings', (all) => all.map((e) => e.innerText));
  assert.deepStrictEqual(await texts(bare), await texts(page), 'the summary and the lists whole without JavaScript');
  assert.match(await bare.$eval('body noscript', (e) => e.textContent), /need JavaScript/);
  await bare.close();
}

async function main() {
  const html = fs.readFileSync(page_, 'utf8');
  checkOffline(html);
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu']});
  const page = await browser.newPage();
  const url = 'file://' + fs.realpathSync(page_);
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    if (r.url() === url) return r.continue();
    problems.push(`a request: ${r.url()}`);
    return r.abort();
  });
  page.on('requestfailed', (r) => problems.push(`a failed request: ${r.url()}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`uncaught: ${e.message}`));
  await page.setViewport({width: 1400, height: 900});
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForSelector('html[data-ready="true"]', {timeout: 10000});

  const summary = JSON.parse(await page.$eval('#flp-summary', (e) => e.textContent));
  assert.deepStrictEqual(summary, JSON.parse(runView(['--summary', '--json'])),
    'the page\'s summary is --summary --json');
  if (args.includes('--log')) await checkLogList(page);
  await checkStaticSummary(browser, page, url);
  // A list's numbers stand whole beside it: its padding holds the widest.
  for (const id of ['#findings', '#log-findings']) {
    const room = await page.$eval(id, (ol) => {
      const widest = `${ol.children.length}.`, style = getComputedStyle(ol);
      const ctx = document.createElement('canvas').getContext('2d');
      ctx.font = `${style.fontSize} ${style.fontFamily}`;
      return parseFloat(style.paddingLeft) - ctx.measureText(widest + ' ').width;
    });
    assert.ok(room >= 0, `${id}: its numbers are clipped by ${-room} px`);
  }
  const drawn = (await drawnFixes(page)).length;
  let hovered = await hoverFixes(page);
  await page.setViewport({width: 700, height: 420});  // the fixes near the window's foot
  hovered += await hoverFixes(page);
  await page.setViewport({width: 1400, height: 900});
  const anomaly = await clickFinding(page, '#findings', summary);
  const logged = await clickFinding(page, '#log-findings', null);
  await panAndZoom(page);
  await selectWindow(page);
  for (const [w, h] of [[1400, 900], [1024, 768], [390, 844]]) {
    await page.setViewport({width: w, height: h});
    await page.screenshot({path: `${shots}-${w}x${h}.png`});
  }
  await page.close();
  await browser.close();
  if (problems.length > 0) throw new Error(problems.join('\n'));
  console.log(`${page_}: ${(html.length / 1e6).toFixed(2)} MB, ${drawn} fixes drawn, ${hovered} ` +
    `tooltips as the CSV view, anomaly clicked: ${anomaly}, log finding clicked: ${logged}`);
}

main().catch((e) => {
  console.error(`FAILED: ${e.message}`);
  process.exit(1);
});
