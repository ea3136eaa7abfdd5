// The lists: the anomalies and gaps (#findings), each a way to its fix,
// as --summary --json and the CSV view's gaps have them; the log findings
// (#log-findings) as --log --json has them; their numbers unclipped.
'use strict';
const assert = require('assert');
const {execFileSync} = require('child_process');
const {heldFixes, keyOf, csvRows} = require('./common');

// A list's numbers stand whole beside it: its padding holds the widest.
async function listNumbers(page) {
  for (const id of ['#findings', '#log-findings']) {
    const room = await page.$eval(id, (ol) => {
      const widest = `${ol.children.length}.`, style = getComputedStyle(ol);
      const ctx = document.createElement('canvas').getContext('2d');
      ctx.font = `${style.fontSize} ${style.fontFamily}`;
      return parseFloat(style.paddingLeft) - ctx.measureText(widest + ' ').width;
    });
    assert.ok(room >= 0, `${id}: its numbers are clipped by ${-room} px`);
  }
}

// Each listed anomaly and gap names a fix; clicking one marks it in view.
async function clickFinding(page, ctx, list, summary) {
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
      const rows = csvRows(ctx.runView(['--csv'])).filter((r) => r.latitude !== '' &&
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
  const drawnKeys = new Set((await heldFixes(page)).drawn.map((f) => keyOf(f.input, f.record, f.index)));
  for (const it of items.filter((i) => i.off)) {
    assert.ok(!drawnKeys.has(keyOf(it.input, it.record, it.index)),
      `${list}: record ${it.record} fix ${it.index} is drawn but listed as not`);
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

// The page's log findings: --log --json's totals, its first findings each
// with its input, and how many there are; the list says each with its log
// line, then how many more there are. FLP_LOG_PARTS ("LOG:RECORDS,..."),
// where the page's log is those logs one after the other: each input's
// findings are those of its own log and records alone.
const MAX_LOG_LISTED = 1000, MAX_LISTED = 500;
async function checkLogList(page, ctx) {
  const shown = JSON.parse(await page.$eval('#flp-log', (e) => e.textContent));
  const cli = JSON.parse(ctx.run(['--json']));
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
  const lines = ctx.run([]).split('\n');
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
    const alone = JSON.parse(execFileSync(ctx.decode, ['--log', log, '--json', records], {encoding: 'utf8'}));
    const strip = (f) => [f.kind, f.record, f.index, f.message];
    assert.deepStrictEqual(shown.findings.filter((f) => f.input === input).map(strip),
      alone.findings.filter((f) => f.record !== null).map(strip), `input ${input}'s log findings`);
  });
}

module.exports = {clickFinding, checkLogList, listNumbers};
