// The commands a run starts, as data: flp-doors' check, flp-decode's view,
// split (lib/doors.mjs, lib/chunks.mjs), where the tools are
// (lib/places.mjs), and the SQL of a chunk's rows (lib/rows.mjs).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { decoderCommand, splitterCommand } from '../lib/chunks.mjs';
import { doorsArguments } from '../lib/doors.mjs';
import { parquetFolder, toolsOf } from '../lib/places.mjs';
import { parquetOf, rowsOf } from '../lib/rows.mjs';
import { readDataset } from '../lib/schema.mjs';

test('doorsArguments: a new dataset', () => {
    assert.deepEqual(doorsArguments(42, 'ds', ['a.bin', 'b.bin'], false), [
        'check', '--streams-of', '42', '--output-folder', '', 'ds', '--input', 'input', 'a.bin',
        '--input', 'input', 'b.bin', '--stdout', 'standard output', '--stderr', 'standard error']);
});

test('doorsArguments: one added to (OUT_DIR no output folder)', () => {
    assert.deepEqual(doorsArguments(7, 'ds', ['a.bin'], true), [
        'check', '--streams-of', '7', '--input', 'input', 'a.bin', '--stdout', 'standard output',
        '--stderr', 'standard error']);
});

test('decoderCommand: the CSV view on up to four threads', () => {
    assert.deepEqual(decoderCommand('/d', ['-a.bin'], 1), { command: '/d', args: ['--csv', '-j', '1', '--', '-a.bin'] });
    assert.deepEqual(decoderCommand('/d', ['a', 'b'], 64).args, ['--csv', '-j', '4', '--', 'a', 'b']);
});

test('splitterCommand: chunks of whole lines, each through chunk_filter.sh', () => {
    const s = splitterCommand(20000, '/tmp/.flp-parquet-x', { PATH: '/bin' });
    assert.equal(s.command, 'split');
    assert.deepEqual(s.args, ['-C', '20000', '-a', '6', '-d', '--filter', 'exec sh "$FLP_PARQUET_CHUNK_FILTER"', '-',
                              '/tmp/.flp-parquet-x/chunk-']);
    assert.equal(s.env.PATH, '/bin');
    assert.equal(s.env.FLP_PARQUET_CHUNK_FILTER, path.join(parquetFolder, 'lib', 'chunk_filter.sh'));
    assert.ok(fs.existsSync(s.env.FLP_PARQUET_CHUNK_FILTER));
});

test('toolsOf: FLP_DECODE and FLP_DOORS, else the host build\'s', () => {
    assert.deepEqual(toolsOf({ FLP_DECODE: '/x/flp-decode', FLP_DOORS: '/y/flp-doors' }),
                     { decode: '/x/flp-decode', doors: '/y/flp-doors' });
    const build = toolsOf({ FLP_DECODE: '' });
    assert.equal(build.decode, path.join(parquetFolder, '..', '..', 'build', 'host', 'tools', 'flp-decode', 'flp-decode'));
    assert.match(build.doors, /\/build\/host\/.*\/flp-doors$/);
});

const options = (file, hashes) => ({ columns: readDataset().columns, compression: 'zstd', atOnce: 2, file, hashes });

test('rowsOf: one input: its name and hash as constants, every column in the dataset\'s order', () => {
    const sql = rowsOf({ chunk: "/t/chunk-0'1", header: true }, options("r'.bin", { "r'.bin": 'ab' }));
    assert.match(sql, /^SELECT 'r''\.bin'::VARCHAR AS "file",\s+'ab'::VARCHAR AS "file_sha256",/);
    const names = [...sql.matchAll(/ AS "([a-z_0-9]+)"/g)].map((m) => m[1]);
    assert.deepEqual(names, readDataset().columns.map((c) => c.name));
    assert.match(sql, /FROM read_csv\('\/t\/chunk-0''1', header = true, columns = \{'record': 'UBIGINT', /);
    assert.match(sql, /CASE WHEN "flags" IS NULL THEN \[\]::VARCHAR\[\] ELSE string_split\("flags", '\|'\) END AS "flags"/);
    assert.match(sql, /THEN epoch_ms\(timestamp_ms\)::TIMESTAMPTZ ELSE TRY_CAST\("time" AS TIMESTAMPTZ\) END AS "time"/);
    assert.match(sql, /timestamp_ms >= -62135596800000 AND timestamp_ms < 253402300800000/);
});

test('rowsOf: several inputs: the file column of the view (its spreadsheet guard taken off), the hash from a map', () => {
    const sql = rowsOf({ chunk: '/t/c', header: false }, options(null, { 'a.bin': '11', 'b.bin': '22' }));
    const name = "CASE WHEN starts_with\\(file, ''''\\) THEN file\\[2:\\] ELSE file END";
    assert.match(sql, new RegExp(`^SELECT ${name} AS "file",\\s+MAP \\{'a\\.bin': '11', 'b\\.bin': '22'\\}\\[${name}\\]::VARCHAR AS "file_sha256",`));
    assert.match(sql, /header = false, columns = \{'file': 'VARCHAR', 'record': 'UBIGINT', /);
});

test('parquetOf', () => {
    assert.equal(parquetOf("/d/it's"), "read_parquet('/d/it''s/**/*.parquet', hive_partitioning = true)");
});
