// The fixes the page holds (#flp-fixes): in time order, each value the
// CSV view's cell, its flags rebuilt from flag_names as the CSV view writes
// them; every fix a list names that has a position drawn; "all" exactly
// when the page holds every fix.
'use strict';
const assert = require('assert');
const {json, heldFixes, csvRows, keyOf} = require('./common');

const HOLD_ALL = 15000;
const CELLS = ['time', 'timestamp_ms', 'latitude', 'longitude', 'altitude', 'speed', 'bearing', 'accuracy',
  'vertical_accuracy', 'speed_accuracy', 'bearing_accuracy', 'quality_type', 'conformity_index', 'tech_mask',
  'elapsed_realtime_ns', 'elapsed_realtime_uncertainty_ns'];

// The CSV view's flags cell from the bits: the names of the set bits in
// bit order, joined by "|" (the decoder refuses a record with a bit that
// has no name: the CSV view writes nothing for one).
function flagsCell(flags, names) {
  const out = [];
  for (let bit = 0; bit < names.length; ++bit) {
    if ((flags >>> bit) & 1) out.push(names[bit]);
  }
  return out.join('|');
}

// The CSV view's rows of the records named, by input/record/index.
function csvOf(ctx, summary, records) {
  const byName = new Map(summary.inputs.map((s, i) => [s.name, i]));
  const out = new Map();
  for (const r of records) {
    for (const row of csvRows(ctx.runView(['--csv', '--records', `${r}-${r}`]))) {
      out.set(keyOf(row.file === undefined ? 0 : byName.get(row.file), row.record, row.index), row);
    }
  }
  return out;
}
const positioned = (row) => row.latitude !== '' && Math.abs(Number(row.latitude)) <= 90 &&
  Math.abs(Number(row.longitude)) <= 180;

// Up to SAMPLE held fixes spread over the rows, against the CSV view.
async function heldAsCsv(page, ctx, sample = 24) {
  const summary = await json(page, '#flp-summary');
  const {fixes, flagNames, all} = await heldFixes(page);
  // Every fix that has a time (absent entries have none: no window holds
  // them), where there are at most HOLD_ALL and one has a position
  // (schemas/html-fixes.schema.json; a row is some 240 bytes).
  const timed = summary.all.fixes - summary.all.absent_entries;
  assert.strictEqual(all, timed <= HOLD_ALL && summary.all.with_lat_long > 0,
    `"all": the inputs hold at most ${HOLD_ALL} fixes with a time, one with a position`);
  if (all) assert.strictEqual(fixes.length, timed, '"all": every fix with a time is a row');
  for (let n = 1; n < fixes.length; ++n) {
    assert.ok(Number(fixes[n - 1].timestamp_ms) <= Number(fixes[n].timestamp_ms) ||
      fixes[n].timestamp_ms === '' || fixes[n - 1].timestamp_ms === '', `the rows in time order, at ${n}`);
  }
  const picked = [...new Set(Array.from({length: Math.min(sample, fixes.length)},
    (_, s) => Math.floor((s * fixes.length) / Math.min(sample, fixes.length))))].map((n) => fixes[n]);
  const csv = csvOf(ctx, summary, [...new Set(picked.map((f) => f.record))]);
  for (const f of picked) {
    const row = csv.get(keyOf(f.input, f.record, f.index));
    assert.ok(row, `held fix ${keyOf(f.input, f.record, f.index)} is a fix of the CSV view`);
    for (const cell of CELLS) {
      assert.strictEqual(f[cell], row[cell], `held fix ${keyOf(f.input, f.record, f.index)}: ${cell} as the CSV view`);
    }
    assert.strictEqual(flagsCell(f.flags, flagNames), row.flags,
      `held fix ${keyOf(f.input, f.record, f.index)}: its flags as the CSV view writes them`);
    assert.strictEqual(f.x !== null, positioned(row), `held fix ${keyOf(f.input, f.record, f.index)}: drawn when it has a position`);
  }
}

// Every list item that names a fix with a position names a drawn one, and
// is set apart as off the map only where its fix is not drawn.
async function namedDrawn(page, ctx, sample = 40) {
  const summary = await json(page, '#flp-summary');
  const {drawn} = await heldFixes(page);
  const byKey = new Set(drawn.map((f) => keyOf(f.input, f.record, f.index)));
  const items = await page.$$eval('li[data-record][data-index]', (all) => all.map((li) => ({
    input: li.getAttribute('data-input'), record: li.getAttribute('data-record'),
    index: li.getAttribute('data-index'), off: li.classList.contains('off-map'), text: li.textContent})));
  const picked = items.filter((_, k) => items.length <= sample || k % Math.ceil(items.length / sample) === 0);
  const csv = csvOf(ctx, summary, [...new Set(picked.map((i) => i.record))]);
  for (const it of picked) {
    const k = keyOf(it.input, it.record, it.index), row = csv.get(k);
    const want = row !== undefined && positioned(row);
    assert.strictEqual(byKey.has(k), want, `"${it.text}": its fix is drawn where it has a position`);
    assert.strictEqual(it.off, !byKey.has(k), `"${it.text}": off-map exactly when its fix is not drawn`);
  }
}

module.exports = {heldAsCsv, namedDrawn, flagsCell, CELLS};
