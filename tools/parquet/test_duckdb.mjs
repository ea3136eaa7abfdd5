// What DuckDB makes of flp-decode's views and flp-parquet's files, value by
// value, on what test_duckdb.sh made in WORK_DIR. Exits 1 at the first
// difference, saying what it is.
// Usage: node test_duckdb.mjs WORK_DIR
import { DuckDBInstance } from '@duckdb/node-api';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const work = process.argv[2];
const file = (name) => `'${work}/${name}'`;
const columns = readFileSync(`${work}/columns.jsonl`, 'utf8').trim();
const csvColumns = readFileSync(`${work}/columns.csv`, 'utf8').trim();
const db = await DuckDBInstance.create(':memory:');
const c = await db.connect();
await c.run("SET TimeZone = 'UTC'");
let checks = 0;

async function rows(sql) {
    return (await c.runAndReadAll(sql)).getRowObjects();
}
async function one(sql) {
    return (await rows(sql))[0];
}
function expect(what, got, want) {
    if (got !== want) {
        console.error(`FAILED: ${what}: ${got} (expected ${want})`);
        process.exit(1);
    }
    ++checks;
}
async function types(source) {
    return Object.fromEntries(
            (await rows(`DESCRIBE SELECT * FROM ${source}`)).map((r) => [r.column_name, r.column_type]));
}

// The float columns, and the JSON Lines with their NaN and infinities put
// back from non_finite ("speed:NaN,bearing:-Infinity"), as the README
// shows it.
const floats = ['latitude', 'longitude', 'altitude', 'speed', 'bearing', 'accuracy', 'vertical_accuracy',
                'speed_accuracy', 'bearing_accuracy', 'conformity_index'];
const restored = (source) => `(SELECT * EXCLUDE (non_finite) REPLACE (${floats.map((c) =>
    `coalesce(${c}, TRY_CAST(regexp_extract(non_finite, '(^|,)${c}:([^,]+)', 2) AS ${c.endsWith('itude') ? 'DOUBLE' : 'FLOAT'})) AS ${c}`).join(', ')})
    FROM ${source})`;
const jsonOf = (name) => restored(`read_json(${file(name)}, format = 'newline_delimited', columns = ${columns})`);
const json = jsonOf('r.jsonl');
const csv = `read_csv(${file('r.csv')}, header = true, columns = ${csvColumns})`;

// Guessed types: every float column a real; the 3.5 after 30,000 whole
// values stays 3.5.
for (const [name, source] of [['JSON Lines', `read_json_auto(${file('r.jsonl')})`],
                              ['CSV', `read_csv_auto(${file('r.csv')})`]]) {
    const t = await types(source);
    for (const col of ['latitude', 'altitude', 'speed', 'accuracy', 'bearing_accuracy', 'conformity_index']) {
        expect(`${name} guessed: ${col}`, t[col], 'DOUBLE');
    }
    expect(`${name} guessed: time`, ['TIMESTAMP', 'TIMESTAMP WITH TIME ZONE'].includes(t.time), true);
    expect(`${name} guessed: the 3.5`,
           (await one(`SELECT count(*) AS n FROM ${source} WHERE accuracy = 3.5`)).n, 1n);
}
// NaN and infinities in the sampled rows of every float column: the JSON
// Lines guessed as DOUBLE (Polars: Float64), non_finite as text; the
// saturated uncertainty and the time before 1970 as the README says.
{
    const t = await types(`read_json_auto(${file('nf.jsonl')})`);
    for (const col of floats) expect(`JSON Lines with NaN guessed: ${col}`, t[col], 'DOUBLE');
    expect('JSON Lines with NaN guessed: non_finite', t.non_finite, 'VARCHAR');
    expect('JSON Lines guessed: a saturated uncertainty', t.elapsed_realtime_uncertainty_ns, 'HUGEINT');
    expect('JSON Lines guessed: timestamp_ms with a negative one', t.timestamp_ms, 'HUGEINT');
    expect('JSON Lines guessed: time', t.time, 'TIMESTAMP');
    const c = await types(`read_csv_auto(${file('nf-view.csv')})`);
    for (const col of floats) expect(`CSV with NaN guessed: ${col}`, c[col], 'DOUBLE');
    expect('CSV guessed: a saturated uncertainty', c.elapsed_realtime_uncertainty_ns, 'DOUBLE');
    expect('CSV guessed: timestamp_ms with a negative one', c.timestamp_ms, 'BIGINT');
    expect('CSV guessed: the saturated uncertainty read back', (await one(
        `SELECT max(elapsed_realtime_uncertainty_ns)::VARCHAR AS u FROM read_csv_auto(${file('nf-view.csv')})`)).u,
        '1.8446744073709552e+19');
    expect('JSON Lines guessed: the saturated uncertainty read back', (await one(
        `SELECT max(elapsed_realtime_uncertainty_ns)::VARCHAR AS u FROM read_json_auto(${file('nf.jsonl')})`)).u,
        '18446744073709551615');
    const pl = createRequire(import.meta.url)('nodejs-polars');
    const df = pl.scanJson(`${work}/nf.jsonl`).collectSync().drop('elapsed_realtime_uncertainty_ns');
    for (const col of floats) expect(`Polars JSON Lines with NaN: ${col}`, String(df.schema[col]), 'DataType(Float64)');
    // Put back, every value as the Parquet holds it.
    const parquet = `(SELECT * EXCLUDE (day, file, file_sha256) FROM read_parquet(${file('nf-pq/**/*.parquet')}, hive_partitioning = true))`;
    for (const [a, b] of [[jsonOf('nf.jsonl'), parquet], [parquet, jsonOf('nf.jsonl')]]) {
        expect('NaN and infinities put back: rows of one not in the other',
               (await one(`SELECT count(*) AS n FROM (SELECT * FROM ${a} EXCEPT ALL SELECT * FROM ${b})`)).n, 0n);
    }
    expect('NaN and infinities put back: how many', (await one(`SELECT count(*) AS n FROM ${jsonOf('nf.jsonl')}
        WHERE ${floats.map((col) => `NOT isfinite(${col})`).join(' OR ')}`)).n, 60n);
}
// A saturated uncertainty beyond the sampler's rows: typed when it reads
// them all.
expect('JSON Lines guessed from every row: the uncertainty',
       (await types(`read_json_auto(${file('r.jsonl')}, sample_size = -1)`)).elapsed_realtime_uncertainty_ns,
       'HUGEINT');

// Stated types: as flp-decode --schema says, every value exact.
const stated = { record: 'UBIGINT', index: 'UTINYINT', time: 'TIMESTAMP WITH TIME ZONE',
                 timestamp_ms: 'BIGINT', latitude: 'DOUBLE', speed: 'FLOAT', accuracy: 'FLOAT',
                 quality_type: 'INTEGER', tech_mask: 'USMALLINT', elapsed_realtime_ns: 'BIGINT',
                 elapsed_realtime_uncertainty_ns: 'UBIGINT' };
for (const [name, source, flags] of [['JSON Lines', json, 'VARCHAR[]'], ['CSV', csv, 'VARCHAR']]) {
    const t = await types(source);
    for (const [col, type] of Object.entries(stated)) expect(`${name}: type of ${col}`, t[col], type);
    expect(`${name}: type of flags`, t.flags, flags);
    const s = await one(`SELECT count(*) AS n, count(*) FILTER (WHERE isnan(speed)) AS nan,
                                max(elapsed_realtime_uncertainty_ns)::VARCHAR AS u,
                                min(time)::VARCHAR AS first, min(timestamp_ms) AS ms,
                                count(*) FILTER (WHERE accuracy = 3.5) AS half,
                                median(accuracy) AS median, sum(accuracy) AS total
                           FROM ${source}`);
    expect(`${name}: fixes`, s.n, 30002n);
    expect(`${name}: NaN speeds`, s.nan, 1n);
    expect(`${name}: the saturated uncertainty`, s.u, '18446744073709551615');
    expect(`${name}: the time before 1970`, s.first, '1969-12-31 23:59:59+00');
    expect(`${name}: its milliseconds`, s.ms, -1000n);
    expect(`${name}: the 3.5`, s.half, 1n);
    // By hand: 6,000 fixes each of 3 to 7 m, and a 3.5 and a 4: the median
    // of 30,002 values is the mean of the 15,001st and 15,002nd, both 5.
    expect(`${name}: median accuracy`, s.median, 5);
    expect(`${name}: total accuracy`, s.total, 6000 * (3 + 4 + 5 + 6 + 7) + 3.5 + 4);
}
expect('CSV flags as a list', (await one(
        `SELECT len(string_split(flags, '|')) = 12 AND list_contains(string_split(flags, '|'), 'HAS_TECH_MASK')
                 AS same FROM ${csv} LIMIT 1`)).same, true);

// Parquet: the same rows and types back, partitioned by day.
for (const [jsonl, folder, days, fixes] of [['r.jsonl', 'pq', 3n, 30002n],
                                            ['sample.jsonl', 'sample-pq', 1n, 125n]]) {
    const source = jsonOf(jsonl);
    const parquet = `(SELECT * EXCLUDE (day, file, file_sha256) FROM read_parquet(${file(folder + '/**/*.parquet')},
                                                               hive_partitioning = true))`;
    const p = await one(`SELECT count(*) AS n, count(DISTINCT day) AS d
                           FROM read_parquet(${file(folder + '/**/*.parquet')}, hive_partitioning = true)`);
    expect(`${folder}: fixes`, p.n, fixes);
    expect(`${folder}: day folders`, p.d, days);
    // EXCEPT ALL compares every value, NaN included (DuckDB orders NaN as a value).
    for (const [a, b] of [[source, parquet], [parquet, source]]) {
        expect(`${folder}: rows of one not in the other`,
               (await one(`SELECT count(*) AS n FROM (SELECT * FROM ${a} EXCEPT ALL SELECT * FROM ${b})`)).n, 0n);
    }
    const t = await types(parquet);
    for (const [col, type] of Object.entries(stated)) expect(`${folder}: type of ${col}`, t[col], type);
}
console.log(`duckdb: ${checks} checks passed`);
