// The page's summary: #flp-summary is --summary --json; the header counts
// every fix and says how many are drawn; #summary reads as the text
// summary (--summary) does, a section per input (and "all inputs"), a
// dt/dd row per line, with its units, durations over a minute also in
// hours and minutes.
'use strict';
const assert = require('assert');
const {json, heldFixes} = require('./common');

async function summaryJson(page, ctx) {
  const summary = await json(page, '#flp-summary');
  assert.deepStrictEqual(summary, JSON.parse(ctx.runView(['--summary', '--json'])),
    'the page\'s summary is --summary --json');
  return summary;
}

// "N fixes, M drawn": N every fix of the inputs, M the held rows with a point.
async function counts(page, ctx) {
  const summary = await json(page, '#flp-summary'), layout = await json(page, '#flp-layout');
  const {drawn} = await heldFixes(page);
  assert.strictEqual(layout.total_fixes, summary.all.fixes, '#flp-layout total_fixes: the summary\'s all.fixes');
  assert.strictEqual(layout.drawn, drawn.length, '#flp-layout drawn: the rows with a point');
  const text = await page.$eval('#counts', (e) => e.textContent.trim());
  const n = summary.all.fixes;
  assert.strictEqual(text, `${n} ${n === 1 ? 'fix' : 'fixes'}, ${drawn.length} drawn`, 'the header says what it counts');
}

// The summary is the page's own HTML: for each input (and "all inputs"
// where there are several) a section of its name and the text summary's
// lines after it (--summary), a dt/dd row each, "NAME: VALUE" or "NAME
// VALUE" (an anomaly's line under "anomalies" set apart, dt.under),
// durations over a minute also in hours, minutes and seconds (span.hms,
// which the text has not); no table of JSON keys.
function textParts(text) {
  const parts = [];
  for (const line of text.split('\n').filter((l) => l !== '')) {
    if (!line.startsWith('  ')) parts.push({title: line, lines: []});
    else parts[parts.length - 1].lines.push(line);
  }
  return parts;
}

async function summaryText(page, ctx) {
  const parts = textParts(ctx.runView(['--summary']));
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
      // And every duration over a minute has them.
      for (const m of r.value.matchAll(/(?<![0-9.])([0-9]+(?:\.[0-9]+)?) s(?![a-z])/g)) {
        if (Number(m[1]) <= 60) continue;
        assert.ok(r.hms.some(([before]) => before.endsWith(m[0])),
          `${s.title}: ${r.name}: ${m[0]} is also said in hours and minutes: ${JSON.stringify(r)}`);
      }
    });
  });
  assert.strictEqual(await page.$$eval('#summary table', (all) => all.length), 0, 'no table of JSON keys');
}

module.exports = {summaryJson, counts, summaryText, textParts};
