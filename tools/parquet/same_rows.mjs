// Whether a Parquet folder flp-parquet made holds exactly the fixes of its
// record files, read by DuckDB as one dataset: each row as in flp-decode's
// CSV view of its input (read with the stated types), with the input's
// name in file on every row and one SHA-256 per file, the time the instant
// of timestamp_ms. Prints the rows of each that the other lacks (0 and 0
// when they are the same) and exits 1 when any, or when a check fails.
// Usage: node same_rows.mjs PARQUET_DIR WORK_DIR RECORDS... (the records
// named as flp-parquet was given them, from WORK_DIR); FLP_DECODE names
// flp-decode. The CSV view is read with the types of the dataset's columns
// (dataset.json), as flp-parquet reads it.
import { DuckDBInstance } from '@duckdb/node-api';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { csvColumns, readDataset, recordColumns } from './lib/schema.mjs';

const [folder, work, ...inputs] = process.argv.slice(2);
const quote = (s) => "'" + s.replaceAll("'", "''") + "'";
const decode = process.env.FLP_DECODE;
const columns = csvColumns(recordColumns(readDataset()), false);
const db = await DuckDBInstance.create(':memory:');
const c = await db.connect();
await c.run("SET TimeZone = 'UTC'");
const one = async (sql) => (await c.runAndReadAll(sql)).getRowObjects()[0];
const views = inputs.map((name, i) => {
    const csv = path.join(work, `.same-rows-${i}.csv`);
    const r = spawnSync(decode, ['--csv', '--', name], { cwd: work, stdio: ['ignore', fs.openSync(csv, 'w'), 'inherit'] });
    if (r.status !== 0) process.exit(1);
    return `SELECT ${quote(name)} AS file, * EXCLUDE (time, flags),
                   CASE WHEN flags IS NULL THEN []::VARCHAR[] ELSE string_split(flags, '|') END AS flags
              FROM read_csv(${quote(csv)}, header = true, columns = ${columns})`;
});
const records = `(${views.join(' UNION ALL ')})`;
const dataset = `read_parquet(${quote(folder + '/**/*.parquet')}, hive_partitioning = true)`;
const parquet = `(SELECT * EXCLUDE (day, time, file_sha256) FROM ${dataset})`;
const missing = async (a, b) => (await one(
        `SELECT count(*) AS n FROM (SELECT * FROM ${a} EXCEPT ALL SELECT * FROM ${b})`)).n;
const onlyRecords = await missing(records, parquet), onlyParquet = await missing(parquet, records);
console.log(`rows only in the records: ${onlyRecords}, only in the Parquet: ${onlyParquet}`);
const s = await one(`SELECT count(*) FILTER (WHERE file IS NULL) AS nameless,
                            count(DISTINCT file) AS files, count(DISTINCT (file, file_sha256)) AS pairs,
                            count(*) FILTER (WHERE time IS NOT NULL AND epoch_ms(time) <> timestamp_ms) AS moved
                       FROM ${dataset}`);
const ok = s.nameless === 0n && s.files === BigInt(inputs.length) && s.pairs === s.files && s.moved === 0n;
if (!ok) console.log(`rows with no file: ${s.nameless}, files: ${s.files}, file and hash pairs: ${s.pairs}, times not of timestamp_ms: ${s.moved}`);
inputs.forEach((_, i) => fs.rmSync(path.join(work, `.same-rows-${i}.csv`)));
process.exit(onlyRecords === 0n && onlyParquet === 0n && ok ? 0 : 1);
