// The SQL of the DuckDB step (write_parquet.mjs), made from the dataset's
// columns (dataset.json): pure functions of their arguments.
import { csvColumns, recordColumns } from './schema.mjs';

export const quote = (s) => "'" + String(s).replaceAll("'", "''") + "'";
const name = (s) => '"' + String(s).replaceAll('"', '""') + '"';

// The parts of a dataset folder, as DuckDB reads them.
export const parquetOf = (dataset) => `read_parquet(${quote(dataset + '/**/*.parquet')}, hive_partitioning = true)`;

export const kNearMs = 6000000000000000;         // about 190,000 years
export const kFirstDayMs = -62135596800000;      // 0001-01-01T00:00:00Z
export const kPastLastDayMs = 253402300800000;   // 10000-01-01T00:00:00Z

// The CSV view's file cell is the name after a ' where it begins with
// what a spreadsheet runs (=, +, -, @, a tab, a CR) or with ' itself: the
// exact name is the cell without it.
const kFileName = `CASE WHEN starts_with(file, ${quote("'")}) THEN file[2:] ELSE file END`;

// The expression of one column of the dataset, read from the CSV view.
function valueOf(column, options) {
    if (column.from === 'input' && column.name === 'file') {
        return options.file === null ? kFileName : `${quote(options.file)}::VARCHAR`;
    }
    if (column.from === 'input' && column.name === 'file_sha256') {
        const hashes = Object.entries(options.hashes).map(([n, h]) => `${quote(n)}: ${quote(h)}`).join(', ');
        return `${options.file === null ? `MAP {${hashes}}[${kFileName}]` : quote(options.hashes[options.file])}::VARCHAR`;
    }
    if (column.from === 'day') {
        // the day of a time within the years 1 to 9999 (null elsewhere:
        // day=__HIVE_DEFAULT_PARTITION__)
        return `CASE WHEN timestamp_ms >= ${kFirstDayMs} AND timestamp_ms < ${kPastLastDayMs}
                        THEN CAST(epoch_ms(timestamp_ms) AS DATE) END`;
    }
    const c = name(column.name);
    if (column.type === 'TIMESTAMP WITH TIME ZONE') {
        // Made from timestamp_ms (the same instant, in less work than its
        // text) within some 190,000 years of 1970; beyond that its text is
        // cast where DuckDB's TIMESTAMPTZ holds it. A fix beyond (the record
        // holds any int64 of milliseconds) keeps its timestamp_ms and gets a
        // null time, in place of failing the run.
        return `CASE WHEN timestamp_ms BETWEEN ${-kNearMs} AND ${kNearMs}
                       THEN epoch_ms(timestamp_ms)::TIMESTAMPTZ ELSE TRY_CAST(${c} AS TIMESTAMPTZ) END`;
    }
    if (column.type.endsWith('[]')) {  // its items joined by "|" in the CSV view
        return `CASE WHEN ${c} IS NULL THEN []::${column.type} ELSE string_split(${c}, '|') END`;
    }
    return c;
}

// The SELECT that turns one chunk of the CSV view into the dataset's rows,
// its columns those of |options|.columns (dataset.json's) in their order.
// With several inputs (options.file null) flp-decode's view starts with the
// file column; options.hashes: { name: sha256 }.
export function rowsOf({ chunk, header }, options) {
    const withFile = options.file === null;
    const values = options.columns.map((c) => `${valueOf(c, options)} AS ${name(c.name)}`).join(',\n                   ');
    return `SELECT ${values}
              FROM read_csv(${quote(chunk)}, header = ${header}, columns = ${
        csvColumns(recordColumns({ columns: options.columns }), withFile)})`;
}
