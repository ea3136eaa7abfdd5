// The dataset's columns and their types: dataset.json (flp-parquet's own
// schema of what it writes), held against flp-decode --schema json (the
// JSON Schema of one fix of its views), and the types DuckDB reads the
// CSV view with. Pure functions of the schemas, but readDataset.
import fs from 'node:fs';
import path from 'node:path';
import { parquetFolder } from './places.mjs';

export const datasetFile = path.join(parquetFolder, 'dataset.json');

// dataset.json, as data.
export function readDataset(file = datasetFile) {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// The dataset's columns as DuckDB's DESCRIBE lists them: "NAME TYPE".
export const describedColumns = (dataset) => dataset.columns.map((c) => `${c.name} ${c.type}`);

// The columns of flp-decode's CSV view that the dataset holds, in order.
export const recordColumns = (dataset) => dataset.columns.filter((c) => c.from === 'record');

// The type DuckDB reads a column of the CSV view as: a list is one cell of
// its items joined by "|" (split by the writer), a time is read as text
// (made from timestamp_ms, or its text cast where it is beyond that), any
// other as the dataset holds it.
export function csvTypeOf(column) {
    if (column.type.endsWith('[]') || column.type === 'TIMESTAMP WITH TIME ZONE') return 'VARCHAR';
    return column.type;
}

const quote = (s) => "'" + String(s).replaceAll("'", "''") + "'";

// DuckDB's read_csv(columns = {...}) for the CSV view of the dataset's
// |columns|: with several inputs (|withFile|) the view begins with the
// file column.
export function csvColumns(columns, withFile) {
    const all = [...(withFile ? [{ name: 'file', type: 'VARCHAR' }] : []), ...columns];
    return `{${all.map((c) => `${quote(c.name)}: ${quote(csvTypeOf(c))}`).join(', ')}}`;
}

// DuckDB's integer types, narrowest first, with the values each holds.
const kIntegers = [
    ['UTINYINT', 0n, 2n ** 8n - 1n], ['USMALLINT', 0n, 2n ** 16n - 1n],
    ['UINTEGER', 0n, 2n ** 32n - 1n], ['UBIGINT', 0n, 2n ** 64n - 1n],
    ['TINYINT', -(2n ** 7n), 2n ** 7n - 1n], ['SMALLINT', -(2n ** 15n), 2n ** 15n - 1n],
    ['INTEGER', -(2n ** 31n), 2n ** 31n - 1n], ['BIGINT', -(2n ** 63n), 2n ** 63n - 1n],
];

// The value of a JSON Schema: its one alternative that is not null.
function valuesOf(schema) {
    const kinds = (schema.oneOf ?? schema.anyOf ?? [schema]).filter((s) => s.type !== 'null');
    return kinds.length === 1 ? kinds[0] : null;
}

// The DuckDB types (as DESCRIBE names them) that hold the values of the
// JSON Schema |schema| of one property: an integer the narrowest of its
// range (read by JSON.parse as doubles, compared as such; open on a side,
// the widest), a number a
// FLOAT or DOUBLE (JSON does not say which), a date-time a TIMESTAMP WITH
// TIME ZONE, a string a VARCHAR, an array of strings a VARCHAR[].
export function duckdbTypesOf(schema) {
    const v = valuesOf(schema);
    if (v === null) return [];
    if (v.type === 'integer') {
        const low = v.minimum ?? -Infinity;
        const high = v.maximum ?? Infinity;
        const unsigned = low >= 0;
        const widest = unsigned ? 'UBIGINT' : 'BIGINT';  // of a range open on a side
        if (high === Infinity || low === -Infinity) return [widest];
        const t = kIntegers.find(([name, min, max]) =>
            name.startsWith('U') === unsigned && Number(min) <= low && high <= Number(max));
        return t === undefined ? [] : [t[0]];
    }
    if (v.type === 'number') return ['FLOAT', 'DOUBLE'];
    if (v.type === 'string') return [v.format === 'date-time' ? 'TIMESTAMP WITH TIME ZONE' : 'VARCHAR'];
    if (v.type === 'array') {
        const items = v.items ?? {};
        const strings = items.type === 'string' || (Array.isArray(items.enum) && items.enum.every((e) => typeof e === 'string'));
        return strings ? ['VARCHAR[]'] : [];
    }
    return [];
}

// Where the dataset's record columns are not those of flp-decode's JSON
// Schema |decoded| (--schema json of one input): one line for each
// difference, none when they agree.
export function disagreements(dataset, decoded) {
    const skipped = new Set(dataset.jsonLinesOnly ?? []);
    const theirs = Object.keys(decoded?.properties ?? {}).filter((n) => !skipped.has(n));
    const ours = recordColumns(dataset);
    const said = [];
    if (ours.map((c) => c.name).join(', ') !== theirs.join(', ')) {
        said.push(`its columns are ${theirs.join(', ')}; the dataset's ${ours.map((c) => c.name).join(', ')}`);
        return said;
    }
    for (const c of ours) {
        const types = duckdbTypesOf(decoded.properties[c.name]);
        if (!types.includes(c.type)) {
            said.push(`${c.name}: ${JSON.stringify(decoded.properties[c.name])} is not ${c.type}`);
        }
    }
    return said;
}
