// The SHA-256s of the inputs and the checks against loading the same bytes
// twice (lib/hashing.mjs).
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { Stop } from '../lib/errors.mjs';
import { byName, hashes, refuseLoaded } from '../lib/hashing.mjs';

const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const refusal = (line) => (e) => e instanceof Stop && e.status === 2 && e.message === line;

test('byName: each input with its hash', () => {
    const a = { sha256: 'a', size: 1, prefixes: {} };
    const b = { sha256: 'b', size: 2, prefixes: {} };
    assert.deepEqual(byName(['x.bin', 'y.bin'], [a, b]), { 'x.bin': a, 'y.bin': b });
});

test('byName: two inputs of the same content are refused, naming the first', () => {
    const h = (s) => ({ sha256: s, size: 1, prefixes: {} });
    assert.throws(() => byName(['x.bin', 'y.bin', 'z.bin', 'w.bin'], [h('a'), h('b'), h('a'), h('b')]),
                  refusal('z.bin: the same content as x.bin, given twice; nothing written'));
});

const loadedOnes = [{ file: 'old.bin', sha256: sha('abcdef'), size: 6 }, { file: 'legacy.bin', sha256: sha('zz'), size: null }];
const given = (entries) => Object.fromEntries(entries.map(([name, bytes, cuts = []]) => [name, {
    sha256: sha(bytes), size: bytes.length,
    prefixes: Object.fromEntries(cuts.filter((n) => n < bytes.length).map((n) => [n, sha(bytes.slice(0, n))])),
}]));

const loadedCases = [
    { name: 'new bytes', hashOf: given([['new.bin', 'xyz', [6]]]), line: null },
    { name: 'the same bytes as a load', hashOf: given([['copy.bin', 'abcdef', [6]]]),
      line: 'copy.bin: already in ds (loaded as old.bin, the same SHA-256); nothing written' },
    { name: 'the same bytes as a load of unknown size', hashOf: given([['z.bin', 'zz', [6]]]),
      line: 'z.bin: already in ds (loaded as legacy.bin, the same SHA-256); nothing written' },
    { name: 'a load that grew', hashOf: given([['grown.bin', 'abcdefgh', [6]]]),
      line: 'grown.bin: begins with the whole of old.bin, already in ds (it extends it); nothing written' },
    { name: 'an input that begins with another', hashOf: given([['a.bin', 'xy', [2, 6]], ['b.bin', 'xyz', [2, 6]]]),
      line: 'b.bin: begins with the whole of a.bin, given too (it extends it); nothing written' },
    { name: 'an input that begins with a load of unknown size', hashOf: given([['l.bin', 'zzz', [6]]]), line: null },
];
for (const { name, hashOf, line } of loadedCases) {
    test(`refuseLoaded: ${name}`, () => {
        if (line === null) assert.doesNotThrow(() => refuseLoaded('ds', hashOf, loadedOnes));
        else assert.throws(() => refuseLoaded('ds', hashOf, loadedOnes), refusal(line));
    });
}

function folder(t) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'flp-parquet-hashing-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    return dir;
}

test('hashes: each input\'s SHA-256, size, and the SHA-256 of each prefix of |cuts| below its size', async (t) => {
    const dir = folder(t);
    const big = crypto.randomBytes((8 << 20) + 12345);  // past the thread's buffer
    fs.writeFileSync(path.join(dir, 'big.bin'), big);
    fs.writeFileSync(path.join(dir, 'small.bin'), 'hello');
    fs.writeFileSync(path.join(dir, 'empty.bin'), '');
    const names = ['big.bin', 'small.bin', 'empty.bin'].map((n) => path.join(dir, n));
    const cuts = [5, 0, 8 << 20, 3, 5, big.length, big.length + 1];
    const h = await hashes(names, cuts);
    assert.deepEqual(Object.keys(h), names);
    assert.deepEqual(h[names[0]], {
        sha256: sha(big), size: big.length,
        prefixes: { 3: sha(big.subarray(0, 3)), 5: sha(big.subarray(0, 5)), [8 << 20]: sha(big.subarray(0, 8 << 20)),
                    [big.length]: sha(big) },
    });
    assert.deepEqual(h[names[1]], { sha256: sha('hello'), size: 5, prefixes: { 3: sha('hel'), 5: sha('hello') } });
    assert.deepEqual(h[names[2]], { sha256: sha(''), size: 0, prefixes: {} });
});

test('hashes: an input it cannot read is a failure naming it', async (t) => {
    const missing = path.join(folder(t), 'gone.bin');
    await assert.rejects(hashes([missing], []), (e) => e instanceof Stop && e.status === 1 &&
        e.message === `cannot read ${missing}: No such file or directory`);
});

test('hashes: the same content twice is refused', async (t) => {
    const dir = folder(t);
    fs.writeFileSync(path.join(dir, 'a.bin'), 'same');
    fs.writeFileSync(path.join(dir, 'b.bin'), 'same');
    await assert.rejects(hashes(['a.bin', 'b.bin'].map((n) => path.join(dir, n)), []),
                         refusal(`${path.join(dir, 'b.bin')}: the same content as ${path.join(dir, 'a.bin')}, given twice; nothing written`));
});
