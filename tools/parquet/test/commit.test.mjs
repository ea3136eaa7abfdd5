// A run's dataset into place (lib/commit.mjs), on folders made here: the
// rename of a new OUT_DIR, an empty one filled in place, the files of an
// --append moved in, and each failure leaving the target as it was.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { commit } from '../lib/commit.mjs';
import { Stop } from '../lib/errors.mjs';
import { loadsFolder, readLoads } from '../lib/loads.mjs';

const kParts = ['day=2025-12-22/0b7f3c2e-1a2b-4c3d-8e9f-0a1b2c3d4e5f.parquet',
                'day=2025-12-23/1c8a4d3f-2b3c-4d4e-9fa0-1b2c3d4e5f60.parquet'];
const kInputs = [{ file: 'r.bin', sha256: 'ab'.repeat(32), size: 1780 }];

// A folder for one test, with a run's temporary dataset holding |parts|.
function place(t, parts = kParts) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'flp-parquet-commit-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const dataset = path.join(dir, '.flp-parquet-x', 'dataset');
    for (const p of parts) {
        fs.mkdirSync(path.join(dataset, path.dirname(p)), { recursive: true });
        fs.writeFileSync(path.join(dataset, p), `PAR1 ${p}`);
    }
    return { dir, dataset, run: { moved: null } };
}

// Every file under |dir|, relative, with its bytes (the load files by name
// pattern only), to compare before and after.
function listing(dir) {
    const out = [];
    const walk = (d) => {
        for (const n of fs.readdirSync(d).sort()) {
            const p = path.join(d, n);
            if (fs.statSync(p).isDirectory()) {
                out.push(`${path.relative(dir, p)}/`);
                walk(p);
            } else out.push(`${path.relative(dir, p)} ${fs.readFileSync(p, 'utf8')}`);
        }
    };
    walk(dir);
    return out;
}

// Runs |body| with fs.renameSync replaced by |rename| (given the real one).
function withRename(rename, body) {
    const real = fs.renameSync;
    fs.renameSync = (from, to) => rename(real, from, to);
    try {
        return body();
    } finally {
        fs.renameSync = real;
    }
}

test('a new OUT_DIR: the dataset renamed into place with its load file', (t) => {
    const { dir, dataset, run } = place(t);
    const target = path.join(dir, 'ds');
    commit(run, dataset, target, 'ds', false, kInputs);
    assert.ok(!fs.existsSync(dataset));
    assert.deepEqual(readLoads(target).map((l) => ({ ...l, parts: [...l.parts].sort() })),
                     [{ inputs: kInputs, parts: kParts }]);
    for (const p of kParts) assert.equal(fs.readFileSync(path.join(target, p), 'utf8'), `PAR1 ${p}`);
});

test('an OUT_DIR made meanwhile: refused, status 2, nothing in it', (t) => {
    const { dir, dataset, run } = place(t);
    const target = path.join(dir, 'ds');
    fs.mkdirSync(target);
    fs.writeFileSync(path.join(target, 'notes.txt'), 'mine');
    const before = listing(target);
    assert.throws(() => commit(run, dataset, target, 'ds', false, kInputs), (e) => e instanceof Stop && e.status === 2 &&
        e.message === 'ds: exists and is not an empty folder (it changed meanwhile); nothing written');
    assert.deepEqual(listing(target), before);
});

test('an empty OUT_DIR: filled in place, its _loads folder made before any part is moved in', (t) => {
    const { dir, dataset, run } = place(t);
    const target = path.join(dir, 'empty');
    fs.mkdirSync(target);
    const inode = fs.statSync(target).ino;
    const seen = [];
    withRename((real, from, to) => {
        if (to.startsWith(target + path.sep) && !to.includes(loadsFolder)) {
            seen.push(fs.existsSync(path.join(target, loadsFolder)));
        }
        real(from, to);
    }, () => commit(run, dataset, target, 'empty', false, kInputs));
    assert.deepEqual(seen, [true, true]);
    assert.equal(fs.statSync(target).ino, inode);
    assert.equal(readLoads(target).length, 1);
    assert.deepEqual([...readLoads(target)[0].parts].sort(), kParts);
    assert.equal(run.moved, null);
});

test('an empty OUT_DIR where a part cannot be moved: left empty, status 1', (t) => {
    const { dir, dataset, run } = place(t);
    const target = path.join(dir, 'empty');
    fs.mkdirSync(target);
    let renames = 0;
    assert.throws(() => withRename((real, from, to) => {
        if (++renames === 2) throw Object.assign(new Error('no room'), { code: 'ENOSPC' });
        real(from, to);
    }, () => commit(run, dataset, target, 'empty', false, kInputs)), (e) => e instanceof Stop && e.status === 1 &&
        e.message === `cannot add the dataset's files to ${target}: No space left on device; ${target} is as it was`);
    assert.deepEqual(fs.readdirSync(target), []);
    assert.equal(run.moved, null);
});

test('--append: the new parts moved into the day folders, one load file more', (t) => {
    const { dir, dataset, run } = place(t, [kParts[1]]);
    const target = path.join(dir, 'ds');
    fs.mkdirSync(path.join(target, 'day=2025-12-23'), { recursive: true });
    fs.writeFileSync(path.join(target, kParts[0].replace('2025-12-22', '2025-12-23').replace('0b7f', '9b7f')), 'old');
    fs.mkdirSync(path.join(target, loadsFolder));
    commit(run, dataset, target, 'ds', true, kInputs);
    assert.deepEqual(readLoads(target), [{ inputs: kInputs, parts: [kParts[1]] }]);
    assert.equal(fs.readdirSync(path.join(target, 'day=2025-12-23')).length, 2);
});

test('--append where the load file cannot be written: the dataset as it was, status 1', (t) => {
    const { dir, dataset, run } = place(t);
    const target = path.join(dir, 'ds');
    fs.mkdirSync(path.join(target, 'day=2025-12-23'), { recursive: true });
    fs.writeFileSync(path.join(target, 'day=2025-12-23', 'old.parquet'), 'old');
    fs.mkdirSync(path.join(target, loadsFolder));
    const before = listing(target);
    assert.throws(() => withRename((real, from, to) => {
        if (to.includes(loadsFolder)) throw Object.assign(new Error('read-only'), { code: 'EROFS' });
        real(from, to);
    }, () => commit(run, dataset, target, 'ds', true, kInputs)), (e) => e instanceof Stop && e.status === 1 &&
        e.message === `cannot add the dataset's files to ${target}: Read-only file system; ${target} is as it was`);
    const after = listing(target).filter((l) => !l.startsWith(`${loadsFolder}/.`));  // the hidden half-written load
    assert.deepEqual(after, before);
    assert.equal(run.moved, null);
});
