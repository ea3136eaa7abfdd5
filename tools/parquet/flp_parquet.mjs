// Reads flp-decode's JSON Lines with the column types flp-decode states
// (--schema duckdb), and writes them as Parquet files partitioned by day
// (UTC) with DuckDB: OUT_DIR/day=YYYY-MM-DD/*.parquet.
// Usage: node flp_parquet.mjs FIXES.jsonl OUT_DIR "COLUMNS"
import { DuckDBInstance } from '@duckdb/node-api';

const [jsonl, outDir, columns] = process.argv.slice(2);
const quote = (s) => "'" + s.replaceAll("'", "''") + "'";
const db = await DuckDBInstance.create(':memory:');
const c = await db.connect();
await c.run("SET TimeZone = 'UTC'");
// Any length in bounded memory: what does not fit goes to disk beside the
// output, and the fixes keep their order within a day's files only where
// that costs nothing.
await c.run("SET memory_limit = '1GB'");
await c.run(`SET temp_directory = ${quote(outDir + '.spill')}`);
await c.run('SET preserve_insertion_order = false');
await c.run(`COPY (SELECT *, CAST(time AS DATE) AS day
                   FROM read_json(${quote(jsonl)}, format = 'newline_delimited', columns = ${columns}))
             TO ${quote(outDir)} (FORMAT parquet, PARTITION_BY (day))`);
const r = await c.runAndReadAll(
    `SELECT count(*) AS fixes, count(DISTINCT day) AS days
       FROM read_parquet(${quote(outDir + '/**/*.parquet')}, hive_partitioning = true)`);
const { fixes, days } = r.getRowObjects()[0];
console.log(`${outDir}: ${fixes} fixes in ${days} day folder${days === 1n ? '' : 's'} of Parquet`);
