// The load files of a dataset, read and written (lib/loads.mjs), on
// folders made here.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { loadsFolder, partsOf, readLoads, removeUnfinished, syncParts, writeLoad } from '../lib/loads.mjs';

const kPartA = 'day=2025-12-22/0b7f3c2e-1a2b-4c3d-8e9f-0a1b2c3d4e5f.parquet';
const kPartB = 'day=2025-12-23/1c8a4d3f-2b3c-4d4e-9fa0-1b2c3d4e5f60.parquet';
const kPartC = 'day=2025-12-23/2d9b5e40-3c4d-4e5f-a0b1-2c3d4e5f6071.parquet';

// A dataset folder holding |parts| (each a few bytes), removed after |t|.
function datasetOf(t, parts) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'flp-parquet-loads-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    for (const p of parts) {
        fs.mkdirSync(path.join(dir, path.dirname(p)), { recursive: true });
        fs.writeFileSync(path.join(dir, p), 'PAR1');
    }
    return dir;
}

test('partsOf: the part-files of the day folders, nothing else', (t) => {
    const dir = datasetOf(t, [kPartA, kPartB]);
    fs.writeFileSync(path.join(dir, 'notes.txt'), 'x');
    fs.mkdirSync(path.join(dir, loadsFolder));
    assert.deepEqual(partsOf(dir).sort(), [kPartA, kPartB]);
});

test('readLoads: null where there is no _loads folder', (t) => {
    assert.equal(readLoads(datasetOf(t, [kPartA])), null);
});

test('writeLoad then readLoads: the load as written, its file in _loads, no hidden file left', (t) => {
    const dir = datasetOf(t, [kPartA]);
    const load = { inputs: [{ file: 'r.bin', sha256: 'ab'.repeat(32), size: 1780 }], parts: [kPartA] };
    const file = writeLoad(dir, load);
    assert.equal(path.dirname(file), path.join(dir, loadsFolder));
    assert.match(path.basename(file), /^[0-9a-f-]{36}\.json$/);
    assert.equal(fs.readFileSync(file, 'utf8'), JSON.stringify(load) + '\n');
    assert.deepEqual(fs.readdirSync(path.join(dir, loadsFolder)), [path.basename(file)]);
    assert.deepEqual(readLoads(dir), [load]);
    writeLoad(dir, { inputs: [], parts: [] });
    assert.equal(readLoads(dir).length, 2);
});

test('readLoads: hidden files and other names are skipped', (t) => {
    const dir = datasetOf(t, []);
    fs.mkdirSync(path.join(dir, loadsFolder));
    fs.writeFileSync(path.join(dir, loadsFolder, '.half.json'), '{"inp');
    fs.writeFileSync(path.join(dir, loadsFolder, 'notes.txt'), 'x');
    assert.deepEqual(readLoads(dir), []);
});

const broken = [
    { name: 'no JSON', text: '{"inputs": [', why: /\(Unexpected end of JSON input|\(Expected/ },
    { name: 'no inputs and parts', text: '{}', why: /\(no inputs and parts\)/ },
    { name: 'inputs not a list', text: '{"inputs": {}, "parts": []}', why: /\(no inputs and parts\)/ },
    { name: 'null', text: 'null', why: /\(no inputs and parts\)/ },
];
for (const { name, text, why } of broken) {
    test(`readLoads: a file that is no load file (${name}) is said naming it as shown`, (t) => {
        const dir = datasetOf(t, []);
        fs.mkdirSync(path.join(dir, loadsFolder));
        fs.writeFileSync(path.join(dir, loadsFolder, 'notes.json'), text);
        assert.throws(() => readLoads(dir, 'ds'), (e) => {
            assert.match(e.message, /^ds\/_loads\/notes\.json: not a load file of flp-parquet \(/);
            assert.match(e.message, why);
            assert.match(e.message, /; nothing written$/);
            return true;
        });
    });
}

test('removeUnfinished: the parts no load lists, empty day folders and half-written loads', (t) => {
    const dir = datasetOf(t, [kPartA, kPartB, kPartC, 'day=2025-12-23/mine.parquet']);
    const listed = { inputs: [], parts: [kPartA, kPartB] };
    writeLoad(dir, listed);
    fs.writeFileSync(path.join(dir, loadsFolder, '.half.json'), '{');
    fs.mkdirSync(path.join(dir, 'day=2025-12-30'));
    assert.equal(removeUnfinished(dir, readLoads(dir)), 1);
    // a part not named by DuckDB (a UUID) is left, for the column checks to see
    assert.deepEqual(partsOf(dir).sort(), [kPartA, kPartB, 'day=2025-12-23/mine.parquet']);
    assert.ok(!fs.existsSync(path.join(dir, 'day=2025-12-30')));
    assert.deepEqual(fs.readdirSync(path.join(dir, loadsFolder)).filter((n) => n.startsWith('.')), []);
});

test('removeUnfinished: a day folder left empty goes', (t) => {
    const dir = datasetOf(t, [kPartA, kPartB]);
    writeLoad(dir, { inputs: [], parts: [kPartA] });
    assert.equal(removeUnfinished(dir, readLoads(dir)), 1);
    assert.deepEqual(fs.readdirSync(dir).sort(), [loadsFolder, 'day=2025-12-22']);
});

test('syncParts: syncs what exists, fails on a part that does not', (t) => {
    const dir = datasetOf(t, [kPartA]);
    syncParts(dir, [kPartA]);
    assert.throws(() => syncParts(dir, [kPartB]), { code: 'ENOENT' });
});
