// flp-parquet's DuckDB step, a process of its own so that flp-parquet can
// stop it at once (a signal) before it removes what it wrote: reads
// flp-decode's JSON Lines with the column types flp-decode states
// (--schema duckdb) and writes them as Parquet files partitioned by day
// (UTC) into DATASET_DIR/day=YYYY-MM-DD/*.parquet, spilling to SPILL_DIR.
// Prints {"fixes": N, "days": N} of what it wrote; an error is one line on
// standard error, exit 1.
// Usage: node write_parquet.mjs FIXES.jsonl DATASET_DIR SPILL_DIR "COLUMNS"
const [jsonl, dataset, spill, columns] = process.argv.slice(2);

function die(why) {
    process.stderr.write(`${String(why).split('\n')[0]}\n`);
    process.exit(1);
}

let DuckDBInstance;
try {
    ({ DuckDBInstance } = await import('@duckdb/node-api'));
} catch (e) {
    die(`cannot load @duckdb/node-api (make deps installs it): ${e.message}`);
}

const quote = (s) => "'" + s.replaceAll("'", "''") + "'";
try {
    const db = await DuckDBInstance.create(':memory:');
    const c = await db.connect();
    await c.run("SET TimeZone = 'UTC'");
    // Any length in bounded memory: what does not fit goes to disk in the
    // spill folder, and the fixes keep their order within a day's files
    // only where that costs nothing.
    await c.run("SET memory_limit = '1GB'");
    await c.run(`SET temp_directory = ${quote(spill)}`);
    await c.run('SET preserve_insertion_order = false');
    // Each thread's row group of a partition is held until written: few
    // threads keep that within the limit whatever the input's length.
    await c.run('SET threads = 4');
    // The time is read as text and cast where DuckDB's TIMESTAMPTZ holds it:
    // a fix beyond it (the record holds any int64 of milliseconds) keeps its
    // timestamp_ms, gets a null time and day, and is counted, in place of
    // failing the run. The other columns keep the types flp-decode states.
    const asText = columns.replace("'time': 'TIMESTAMPTZ'", "'time': 'VARCHAR'");
    await c.run(`COPY (SELECT * REPLACE (TRY_CAST(time AS TIMESTAMPTZ) AS time),
                              CAST(TRY_CAST(time AS TIMESTAMPTZ) AS DATE) AS day
                       FROM read_json(${quote(jsonl)}, format = 'newline_delimited', columns = ${asText}))
                 TO ${quote(dataset)} (FORMAT parquet, PARTITION_BY (day))`);
    const r = await c.runAndReadAll(
        `SELECT count(*) AS fixes, count(DISTINCT day) AS days,
                count(*) FILTER (WHERE time IS NULL) AS timeless
           FROM read_parquet(${quote(dataset + '/**/*.parquet')}, hive_partitioning = true)`);
    const { fixes, days, timeless } = r.getRowObjects()[0];
    process.stdout.write(JSON.stringify({ fixes: String(fixes), days: String(days),
                                          timeless: String(timeless) }) + '\n');
} catch (e) {
    die(`DuckDB: ${e.message}`);
}
