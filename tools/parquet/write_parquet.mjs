// flp-parquet's DuckDB step, a process of its own so that flp-parquet can
// stop it at once (a signal) before it removes what it wrote.
//
//   node write_parquet.mjs loaded DATASET_DIR
// prints {"columns": [...], "alike", "compressions": [...], "loaded":
// [{"file", "file_sha256"}, ...]} of an existing dataset (its first part's
// columns, whether every part has the same, the compressions of its parts,
// and the inputs it holds).
//
//   node write_parquet.mjs write DATASET_DIR SPILL_DIR OPTIONS_JSON
// reads chunks from standard input, one a line, {"chunk": name, "header":
// whether its first line is the header}: each is a piece of flp-decode's
// CSV view that it writes into DATASET_DIR
// as Parquet files partitioned by day (UTC), day=YYYY-MM-DD/<uuid>.parquet,
// then removes, answering "done" on standard output. It writes up to
// "atOnce" chunks at a time, each on a connection of its own (one COPY
// keeps DuckDB's threads only half at work), and answers in the order
// they end; the sender keeps no more than that many unanswered. At the end of its
// input it prints {"fixes", "days", "timeless", "outside"} of what it
// wrote. OPTIONS_JSON: {"columns": the dataset's columns (dataset.json's),
// "file": the input's name where the CSV has no file column, "compression":
// "zstd" or "snappy", "atOnce": how many chunks it may write at a time};
// the first chunk's line brings "hashes": {name:
// sha256}.
// An error is one line on standard error, exit 1.
import readline from 'node:readline';
import fs from 'node:fs';
import os from 'node:os';
import { parquetOf, quote, rowsOf } from './lib/rows.mjs';

function die(why) {
    process.stderr.write(`${String(why).split('\n')[0]}\n`);
    process.exit(1);
}

async function connect(DuckDBInstance, spill) {
    const db = await DuckDBInstance.create(':memory:');
    const c = await db.connect();
    c.instance = db;
    await c.run("SET TimeZone = 'UTC'");
    // A chunk at a time in bounded memory: what does not fit goes to disk in
    // the spill folder; the fixes keep their order within a file only where
    // that costs nothing.
    await c.run("SET memory_limit = '1GB'");
    if (spill) await c.run(`SET temp_directory = ${quote(spill)}`);
    await c.run('SET preserve_insertion_order = false');
    // Every core but one, which flp-decode and split share.
    await c.run(`SET threads = ${Math.max(1, os.availableParallelism() - 1)}`);
    return c;
}

const kPartsAtOnce = 2000;

async function loaded(DuckDBInstance, dataset) {
    const c = await connect(DuckDBInstance, null);
    const columns = (await c.runAndReadAll(`DESCRIBE SELECT * FROM ${parquetOf(dataset)}`))
        .getRowObjects().map((r) => `${r.column_name} ${r.column_type}`);
    // Every part's columns (names, types) as the first one's, which DESCRIBE
    // reads; and the compressions its parts use. A few thousand parts at a
    // time: DuckDB's metadata functions over all of a year's parts at once
    // outgrow the memory limit.
    const parts = (await c.runAndReadAll(`SELECT file FROM glob(${quote(dataset + '/**/*.parquet')})`))
        .getRowObjects().map((r) => r.file);
    const shapes = new Set();
    const compressions = new Set();
    for (let i = 0; i < parts.length; i += kPartsAtOnce) {
        const some = `[${parts.slice(i, i + kPartsAtOnce).map(quote).join(', ')}]`;
        for (const r of (await c.runAndReadAll(
            `SELECT DISTINCT string_agg(concat_ws(':', name, type, converted_type, logical_type, repetition_type),
                                        ',' ORDER BY name, type) AS shape
               FROM parquet_schema(${some}) GROUP BY file_name`)).getRowObjects()) {
            shapes.add(r.shape);
        }
        for (const r of (await c.runAndReadAll(
            `SELECT DISTINCT compression FROM parquet_metadata(${some})`)).getRowObjects()) {
            compressions.add(String(r.compression));
        }
    }
    let files = [];
    if (shapes.size === 1 && columns.some((col) => col.startsWith('file_sha256 '))) {
        files = (await c.runAndReadAll(`SELECT DISTINCT file, file_sha256 FROM ${parquetOf(dataset)}`))
            .getRowObjects();
    }
    process.stdout.write(JSON.stringify({ columns, alike: shapes.size === 1, compressions: [...compressions].sort(),
                                          loaded: files }) + '\n');
}

async function write(DuckDBInstance, dataset, spill, options) {
    const c = await connect(DuckDBInstance, spill);
    const format = options.compression === 'snappy'
        ? 'COMPRESSION snappy, PARQUET_VERSION v1' : 'COMPRESSION zstd, PARQUET_VERSION v2';
    // The connections not at work; a chunk's COPY takes one and gives it back.
    const free = [c];
    while (free.length < options.atOnce) free.push(await c.instance.connect());
    const atWork = new Set();
    for await (const line of readline.createInterface({ input: process.stdin })) {
        const chunk = JSON.parse(line);
        if (chunk.hashes !== undefined) options.hashes = chunk.hashes;  // with the first
        while (free.length === 0) await Promise.race(atWork);
        const on = free.pop();
        const copy = on.run(`COPY (${rowsOf(chunk, options)}) TO ${quote(dataset)}
                             (FORMAT parquet, PARTITION_BY (day), APPEND, ${format})`).then(() => {
            fs.rmSync(chunk.chunk);
            process.stdout.write('done\n');
            atWork.delete(copy);
            free.push(on);
        }, (e) => die(`DuckDB: ${e.message}`));
        atWork.add(copy);
    }
    await Promise.all(atWork);
    if (!fs.readdirSync(dataset).length) {
        process.stdout.write(JSON.stringify({ fixes: '0' }) + '\n');
        return;
    }
    const r = await c.runAndReadAll(
        `SELECT count(*) AS fixes, count(DISTINCT day) AS days,
                count(*) FILTER (WHERE time IS NULL) AS timeless,
                count(*) FILTER (WHERE time IS NOT NULL AND day IS NULL) AS outside
           FROM ${parquetOf(dataset)}`);
    const s = r.getRowObjects()[0];
    process.stdout.write(JSON.stringify(Object.fromEntries(
        Object.entries(s).map(([k, v]) => [k, String(v)]))) + '\n');
}

async function main([what, dataset, spill, options]) {
    let DuckDBInstance;
    try {
        ({ DuckDBInstance } = await import('@duckdb/node-api'));
    } catch (e) {
        die(`cannot load @duckdb/node-api (make deps installs it): ${e.message}`);
    }
    try {
        if (what === 'loaded') await loaded(DuckDBInstance, dataset);
        else await write(DuckDBInstance, dataset, spill, JSON.parse(options));
    } catch (e) {
        die(`DuckDB: ${e.message}`);
    }
}

main(process.argv.slice(2));
