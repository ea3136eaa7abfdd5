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
  assert.strictEqual(text, `${summary.all.fixes} fixes, ${drawn.length} drawn`, 'the header says what it counts');
}

// The text summary's blocks: a name line, then its lines (two spaces in),
// each with the lines under it (four spaces in).
function textBlocks(text) {
  const blocks = [];
  for (const line of text.split('\n')) {
    if (line === '' || line.startsWith('wrote ')) continue;
    if (!line.startsWith(' ')) blocks.push({name: line, lines: []});
    else if (blocks.length > 0) blocks[blocks.length - 1].lines.push(line.trim());
  }
  return blocks;
}
// A duration in hours and minutes beside the seconds: " (18 h 0 min 1 s)".
const HUMAN = / \((?:\d+ d )?(?:\d+ h )?(?:\d+ min)(?: [0-9.]+ s)?\)| \((?:\d+ d )?\d+ h(?: \d+ min)?(?: [0-9.]+ s)?\)/g;

async function summaryText(page, ctx) {
  const shown = await page.$$eval('#summary section.summary-part', (all) => all.map((s) => ({
    name: (s.querySelector('h3') || {textContent: ''}).textContent.trim(),
    rows: [...s.querySelectorAll('dt')].map((dt) => [dt.textContent.trim(),
      dt.nextElementSibling ? dt.nextElementSibling.textContent.trim().replace(/\s+/g, ' ') : '']),
  })));
  const blocks = textBlocks(ctx.runView(['--summary']));
  assert.deepStrictEqual(shown.map((s) => s.name), blocks.map((b) => b.name),
    'a section per input of the text summary (and "all inputs"), named as it names them');
  blocks.forEach((b, k) => {
    const rows = shown[k].rows;
    const said = rows.map(([dt, dd]) => [`${dt}: ${dd}`, `${dt} ${dd}`, dd].map((s) => s.replace(HUMAN, '')));
    const whole = rows.map(([dt, dd]) => `${dt} ${dd}`).join('\n').replace(HUMAN, '');
    for (const line of b.lines) {
      // A line is a row, or (a line under another) within one.
      assert.ok(said.some((s) => s.includes(line)) || whole.includes(line),
        `${b.name}: the text summary's line "${line}" is a row of the page's summary: ${JSON.stringify(rows)}`);
    }
    // Seconds over a minute are also said in hours and minutes.
    for (const [dt, dd] of rows) {
      for (const m of dd.matchAll(/(?<![0-9.])([0-9]+(?:\.[0-9]+)?) s(?![a-z])/g)) {
        const after = dd.slice(m.index + m[0].length);
        assert.ok(Number(m[1]) < 60 || /^ \((?:\d+ d )?(?:\d+ h)?(?: ?\d+ min)?/.test(after) &&
          /^ \([^)]*(h|min)/.test(after),
          `${b.name}: ${dt}: ${m[0]} also in hours and minutes: "${dd}"`);
      }
    }
  });
}

module.exports = {summaryJson, counts, summaryText, textBlocks};
