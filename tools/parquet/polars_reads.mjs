// Polars, a second engine, reads a dataset flp-parquet made, and every
// value of every row is held against the records themselves: flp-decode's
// CSV view of each input, parsed here (not through DuckDB), with the
// input's name and a SHA-256 computed here. Rows are compared as a
// multiset, NaN equal to NaN. Also checks each column's Polars type.
// Exits 1 at the first difference, saying what it is.
// Usage: node polars_reads.mjs DATASET_DIR RECORDS... (the names as
// flp-parquet was given them, from the same folder); FLP_DECODE names
// flp-decode.
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';

const pl = createRequire(import.meta.url)('nodejs-polars');
const [dataset, ...inputs] = process.argv.slice(2);
const fail = (why) => {
    console.error(`FAILED: polars: ${why}`);
    process.exit(1);
};

// Each column: its Polars type, and how a CSV field of flp-decode's view
// is written as the text this check compares (the same form as Polars'
// value, below).
const f32 = (t) => t === '' ? 'null' : String(Math.fround(number(t)));
const f64 = (t) => t === '' ? 'null' : String(number(t));
const int = (t) => t === '' ? 'null' : String(BigInt(t));
const number = (t) => ({ NaN: NaN, inf: Infinity, '-inf': -Infinity })[t] ?? Number(t);
const columns = {
    record: ['UInt64', int], index: ['UInt8', int], timestamp_ms: ['Int64', int],
    latitude: ['Float64', f64], longitude: ['Float64', f64], altitude: ['Float64', f64],
    speed: ['Float32', f32], bearing: ['Float32', f32], accuracy: ['Float32', f32],
    vertical_accuracy: ['Float32', f32], speed_accuracy: ['Float32', f32],
    bearing_accuracy: ['Float32', f32], quality_type: ['Int32', int],
    conformity_index: ['Float32', f32], tech_mask: ['UInt16', int],
    elapsed_realtime_ns: ['Int64', int], elapsed_realtime_uncertainty_ns: ['UInt64', int],
};
const kFirstDayMs = -62135596800000n;     // 0001-01-01T00:00:00Z
const kPastLastDayMs = 253402300800000n;  // 10000-01-01T00:00:00Z
// DuckDB's TIMESTAMP: 290309-12-22 (BC) 00:00:00 to 294247-01-10 04:00:54.775806.
const kTimestampMinMs = -9223372022400000n;
const kTimestampMaxMs = 9223372036854775n;

// The expected rows of one input, each the compared text of its values.
function expectedRows(name) {
    const r = spawnSync(process.env.FLP_DECODE, ['--csv', '--', name], { maxBuffer: 1 << 30, encoding: 'utf8' });
    if (r.status !== 0) fail(`flp-decode --csv ${name}: ${r.stderr}`);
    const [head, ...lines] = r.stdout.trimEnd().split('\n');
    const names = head.split(',');
    const hash = crypto.createHash('sha256').update(fs.readFileSync(name)).digest('hex');
    return lines.map((line) => {
        const v = Object.fromEntries(line.split(',').map((t, i) => [names[i], t]));
        const ms = BigInt(v.timestamp_ms);
        const day = ms >= kFirstDayMs && ms < kPastLastDayMs
            ? String(floorDiv(ms, 86400000n)) : 'null';
        // The time as microseconds, where DuckDB's TIMESTAMP holds it; its
        // text says the same instant (checked where JavaScript's Date holds it).
        const inRange = ms >= kTimestampMinMs && ms <= kTimestampMaxMs;
        const parsed = Date.parse(v.time);
        if (!Number.isNaN(parsed) && BigInt(parsed) !== ms) fail(`${name}: time ${v.time} is not ${ms} ms`);
        return [name, hash, ...Object.entries(columns).map(([c, [, as]]) => as(v[c])),
                inRange ? String(ms * 1000n) : 'null', v.flags, day].join(',');
    });
}
const floorDiv = (a, b) => (a / b) - ((a % b !== 0n && (a < 0n) !== (b < 0n)) ? 1n : 0n);

// The dataset as Polars reads it (its day folders found by Polars itself),
// each row the compared text of its values.
function datasetRows() {
    const df = pl.scanParquet(`${dataset}/**/*.parquet`, { hivePartitioning: true }).collectSync();
    const types = Object.fromEntries(Object.entries(df.schema).map(([k, t]) => [k, String(t)]));
    const want = { file: 'String', file_sha256: 'String', time: 'Datetime(us,UTC)',
                   flags: 'List(DataType(String))', day: 'Date',
                   ...Object.fromEntries(Object.entries(columns).map(([c, [t]]) => [c, t])) };
    for (const [c, t] of Object.entries(want)) {
        if (types[c] !== `DataType(${t})`) fail(`column ${c} is ${types[c]}, expected DataType(${t})`);
    }
    if (Object.keys(types).length !== Object.keys(want).length) fail(`columns ${Object.keys(types)}`);
    // 64-bit integers as text (a JavaScript number would round them).
    const text = df.select(
        pl.col('file'), pl.col('file_sha256'),
        ...Object.entries(columns).map(([c, [t]]) => (t.includes('Int64') ? pl.col(c).cast(pl.Utf8) : pl.col(c))),
        pl.col('time').cast(pl.Int64).cast(pl.Utf8).alias('time'),
        pl.col('flags').lst.join('|').alias('flags'),
        pl.col('day').cast(pl.Int32).alias('day'));
    return text.rows().map((row) => row.map((v) => (v === null ? 'null' : String(v))).join(','));
}

const expected = inputs.flatMap(expectedRows).sort();
const got = datasetRows().sort();
if (got.length !== expected.length) fail(`${got.length} rows, expected ${expected.length}`);
for (let i = 0; i < got.length; ++i) {
    if (got[i] !== expected[i]) fail(`row\n  ${got[i]}\nexpected\n  ${expected[i]}`);
}
console.log(`polars: ${got.length} rows of ${inputs.length} input${inputs.length === 1 ? '' : 's'}, every value as in the records`);
