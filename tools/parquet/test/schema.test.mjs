// The dataset's columns (dataset.json) against flp-decode --schema json,
// and the types DuckDB reads the CSV view with (lib/schema.mjs).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { test } from 'node:test';
import {
    csvColumns, csvTypeOf, describedColumns, disagreements, duckdbTypesOf, readDataset, recordColumns,
} from '../lib/schema.mjs';

const dataset = readDataset();
const fixture = JSON.parse(fs.readFileSync(new URL('./data/fixes.schema.json', import.meta.url), 'utf8'));

const integer = (minimum, maximum) => ({ oneOf: [{ type: 'integer', minimum, maximum }] });
const typed = [
    { name: 'a record number', schema: { type: 'integer', minimum: 0 }, want: ['UBIGINT'] },
    { name: 'an index 0..19', schema: { type: 'integer', minimum: 0, maximum: 19 }, want: ['UTINYINT'] },
    { name: '0..255', schema: integer(0, 255), want: ['UTINYINT'] },
    { name: '0..256', schema: integer(0, 256), want: ['USMALLINT'] },
    { name: '0..65535', schema: integer(0, 65535), want: ['USMALLINT'] },
    { name: '0..2^32-1', schema: integer(0, 4294967295), want: ['UINTEGER'] },
    { name: '0..2^64-1', schema: JSON.parse('{"type": "integer", "minimum": 0, "maximum": 18446744073709551615}'),
      want: ['UBIGINT'] },
    { name: '-1..1', schema: integer(-1, 1), want: ['TINYINT'] },
    { name: 'int32', schema: integer(-2147483648, 2147483647), want: ['INTEGER'] },
    { name: 'int32 and one', schema: integer(-2147483648, 2147483648), want: ['BIGINT'] },
    { name: 'int64', schema: JSON.parse('{"type": "integer", "minimum": -9223372036854775808, ' +
                                        '"maximum": 9223372036854775807}'), want: ['BIGINT'] },
    { name: 'an integer of no range', schema: { type: 'integer' }, want: ['BIGINT'] },
    { name: 'an integer past uint64', schema: integer(0, 1e30), want: [] },
    { name: 'a nullable number', schema: { oneOf: [{ type: 'number' }, { type: 'null' }] }, want: ['FLOAT', 'DOUBLE'] },
    { name: 'a date-time', schema: { oneOf: [{ type: 'string', format: 'date-time' }] },
      want: ['TIMESTAMP WITH TIME ZONE'] },
    { name: 'a string', schema: { type: 'string' }, want: ['VARCHAR'] },
    { name: 'flags', schema: { oneOf: [{ type: 'array', items: { enum: ['HAS_SPEED', 'HAS_BEARING'] } }] },
      want: ['VARCHAR[]'] },
    { name: 'an array of strings', schema: { type: 'array', items: { type: 'string' } }, want: ['VARCHAR[]'] },
    { name: 'an array of numbers', schema: { type: 'array', items: { type: 'number' } }, want: [] },
    { name: 'a boolean', schema: { type: 'boolean' }, want: [] },
    { name: 'two kinds', schema: { oneOf: [{ type: 'string' }, { type: 'number' }] }, want: [] },
];
for (const { name, schema, want } of typed) {
    test(`duckdbTypesOf ${name}`, () => assert.deepEqual(duckdbTypesOf(schema), want));
}

// What flp-parquet checked an --append's dataset against, and read the CSV
// view with, before dataset.json held them.
const kDescribed = 'file VARCHAR, file_sha256 VARCHAR, record UBIGINT, index UTINYINT, time TIMESTAMP WITH TIME ZONE, ' +
    'timestamp_ms BIGINT, latitude DOUBLE, longitude DOUBLE, altitude DOUBLE, speed FLOAT, bearing FLOAT, ' +
    'accuracy FLOAT, vertical_accuracy FLOAT, speed_accuracy FLOAT, bearing_accuracy FLOAT, quality_type INTEGER, ' +
    'conformity_index FLOAT, tech_mask USMALLINT, elapsed_realtime_ns BIGINT, elapsed_realtime_uncertainty_ns UBIGINT, ' +
    'flags VARCHAR[], day DATE';
const kCsv = "{'record': 'UBIGINT', 'index': 'UTINYINT', 'time': 'VARCHAR', 'timestamp_ms': 'BIGINT', " +
    "'latitude': 'DOUBLE', 'longitude': 'DOUBLE', 'altitude': 'DOUBLE', 'speed': 'FLOAT', 'bearing': 'FLOAT', " +
    "'accuracy': 'FLOAT', 'vertical_accuracy': 'FLOAT', 'speed_accuracy': 'FLOAT', 'bearing_accuracy': 'FLOAT', " +
    "'quality_type': 'INTEGER', 'conformity_index': 'FLOAT', 'tech_mask': 'USMALLINT', 'elapsed_realtime_ns': 'BIGINT', " +
    "'elapsed_realtime_uncertainty_ns': 'UBIGINT', 'flags': 'VARCHAR'}";

test('the dataset is described as before', () => {
    assert.equal(describedColumns(dataset).join(', '), kDescribed);
});

test('the CSV view is read with the types it was read with before', () => {
    assert.equal(csvColumns(recordColumns(dataset), false), kCsv);
    assert.equal(csvColumns(recordColumns(dataset), true), kCsv.replace('{', "{'file': 'VARCHAR', "));
});

test('csvTypeOf: a list and a time are read as text', () => {
    assert.equal(csvTypeOf({ name: 'flags', type: 'VARCHAR[]' }), 'VARCHAR');
    assert.equal(csvTypeOf({ name: 'time', type: 'TIMESTAMP WITH TIME ZONE' }), 'VARCHAR');
    assert.equal(csvTypeOf({ name: 'speed', type: 'FLOAT' }), 'FLOAT');
});

test('dataset.json agrees with flp-decode --schema json (as stored)', () => {
    assert.deepEqual(disagreements(dataset, fixture), []);
});

test('dataset.json agrees with the flp-decode FLP_DECODE names', { skip: !process.env.FLP_DECODE && 'no FLP_DECODE' }, () => {
    const decoded = JSON.parse(execFileSync(process.env.FLP_DECODE, ['--schema', 'json'], { encoding: 'utf8' }));
    assert.deepEqual(disagreements(dataset, decoded), []);
});

// flp-decode's schema changed in one way each: what the check says.
const copy = () => JSON.parse(JSON.stringify(fixture));
const changed = [
    { name: 'a column more', change: (s) => { s.properties.satellites = { type: 'integer', minimum: 0, maximum: 255 }; },
      want: /^its columns are record, .*, flags, satellites; the dataset's record, .*, flags$/ },
    { name: 'a column less', change: (s) => { delete s.properties.tech_mask; }, want: /^its columns are .*quality_type, conformity_index, elapsed/ },
    { name: 'two columns swapped', change: (s) => {
        const { latitude, longitude, ...rest } = s.properties;
        s.properties = { longitude, latitude, ...rest };
    }, want: /^its columns are longitude, latitude, record/ },
    { name: 'an index past 255', change: (s) => { s.properties.index.maximum = 300; },
      want: /^index: \{"type":"integer","minimum":0,"maximum":300\} is not UTINYINT$/ },
    { name: 'a speed that is text', change: (s) => { s.properties.speed = { type: 'string' }; },
      want: /^speed: \{"type":"string"\} is not FLOAT$/ },
    { name: 'flags that are numbers', change: (s) => { s.properties.flags = { type: 'array', items: { type: 'integer' } }; },
      want: /^flags: .* is not VARCHAR\[\]$/ },
    { name: 'no properties', change: (s) => { delete s.properties; }, want: /^its columns are ; the dataset's record/ },
];
for (const { name, change, want } of changed) {
    test(`disagreements: ${name}`, () => {
        const s = copy();
        change(s);
        const said = disagreements(dataset, s);
        assert.equal(said.length, 1, JSON.stringify(said));
        assert.match(said[0], want);
    });
}

test('disagreements: non_finite is the JSON Lines\' own', () => {
    const s = copy();
    delete s.properties.non_finite;
    assert.deepEqual(disagreements(dataset, s), []);
});

test('dataset.json: file and file_sha256 first, the record columns, day last', () => {
    assert.deepEqual(dataset.columns.map((c) => c.from),
                     ['input', 'input', ...recordColumns(dataset).map(() => 'record'), 'day']);
});
