// What a run says at its end, and where there was nothing to write
// (lib/summary.mjs).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Stop } from '../lib/errors.mjs';
import { hasDay, noFixes, summaryLine } from '../lib/summary.mjs';

const beyond = "with a time beyond DuckDB's TIMESTAMP, written with a null time and day, " +
    'in day=__HIVE_DEFAULT_PARTITION__ (timestamp_ms holds it)';
const outside = 'outside the years 1 to 9999, written with a null day, in day=__HIVE_DEFAULT_PARTITION__ (time holds it)';
const lines = [
    { args: ['125', '1', '0', '0', false], want: '125 fixes in 1 day folder of Parquet' },
    { args: ['2000', '2', '0', '0', true], want: 'added 2000 fixes in 2 day folders of Parquet' },
    { args: ['3', '2', '1', '0', false], want: `3 fixes in 2 day folders of Parquet; 1 fix ${beyond}` },
    { args: ['7', '2', '4', '0', false], want: `7 fixes in 2 day folders of Parquet; 4 fixes ${beyond}` },
    { args: ['5', '3', '0', '1', false], want: `5 fixes in 3 day folders of Parquet; 1 fix ${outside}` },
    { args: ['9', '3', '2', '3', true], want: `added 9 fixes in 3 day folders of Parquet; 2 fixes ${beyond}; 3 fixes ${outside}` },
];
for (const { args, want } of lines) {
    test(`summaryLine ${JSON.stringify(args)}`, () => assert.equal(summaryLine(...args), want));
}

const empty = [
    { inputs: [{ name: 'empty.bin', records: 0 }], line: 'empty.bin holds no records: no fixes; nothing written' },
    { inputs: [{ name: 'one.bin', records: 1 }], line: 'one.bin holds 1 record, empty: no fixes; nothing written' },
    { inputs: [{ name: 'e.bin', records: 2 }], line: 'e.bin holds 2 records, all empty: no fixes; nothing written' },
    { inputs: [{ name: 'e.bin', records: 2 }, { name: 'empty.bin', records: 0 }],
      line: 'no fixes in e.bin (2 records, all empty), empty.bin (no records); nothing written' },
];
for (const { inputs, line } of empty) {
    test(`noFixes ${inputs.map((i) => i.name).join(' ')}`, () => {
        const e = noFixes({ inputs });
        assert.ok(e instanceof Stop);
        assert.equal(e.status, 2);
        assert.equal(e.message, line);
    });
}

test('hasDay', () => {
    assert.equal(hasDay(['day=2025-12-22']), true);
    assert.equal(hasDay(['day=__HIVE_DEFAULT_PARTITION__']), false);
    assert.equal(hasDay(['_loads', 'day=__HIVE_DEFAULT_PARTITION__', 'day=0001-01-01']), true);
    assert.equal(hasDay([]), false);
});
