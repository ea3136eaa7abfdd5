// Whether a Parquet folder flp-parquet made holds exactly the fixes of a
// JSON Lines file, every value and type: prints the rows of each that the
// other lacks (0 and 0 when they are the same) and exits 1 when any.
// Usage: node same_rows.mjs FIXES.jsonl PARQUET_DIR "COLUMNS"
import { DuckDBInstance } from '@duckdb/node-api';

const [jsonl, folder, columns] = process.argv.slice(2);
const quote = (s) => "'" + s.replaceAll("'", "''") + "'";
const db = await DuckDBInstance.create(':memory:');
const c = await db.connect();
await c.run("SET TimeZone = 'UTC'");
const json = `read_json(${quote(jsonl)}, format = 'newline_delimited', columns = ${columns})`;
const parquet = `(SELECT * EXCLUDE (day) FROM read_parquet(${quote(folder + '/**/*.parquet')},
                                                          hive_partitioning = true))`;
const missing = async (a, b) => (await c.runAndReadAll(
        `SELECT count(*) AS n FROM (SELECT * FROM ${a} EXCEPT ALL SELECT * FROM ${b})`)).getRowObjects()[0].n;
const onlyJson = await missing(json, parquet), onlyParquet = await missing(parquet, json);
console.log(`rows only in the JSON Lines: ${onlyJson}, only in the Parquet: ${onlyParquet}`);
process.exit(onlyJson === 0n && onlyParquet === 0n ? 0 : 1);
