// Each input's SHA-256 and size, and the checks that stop a run from
// loading the same bytes twice.
import { Worker } from 'node:worker_threads';
import { failure, firstLine, reason, refuse } from './errors.mjs';

// { name: { sha256, size, prefixes } } of |inputs| read in that order as
// |hashes|; two inputs of the same content are refused.
export function byName(inputs, hashes) {
    const named = {};
    const byHash = {};
    hashes.forEach((h, i) => {
        if (byHash[h.sha256] !== undefined) {
            throw refuse(`${inputs[i]}: the same content as ${byHash[h.sha256]}, given twice; nothing written`);
        }
        byHash[h.sha256] = inputs[i];
        named[inputs[i]] = h;
    });
    return named;
}

// Each input's SHA-256 and size, { name: { sha256, size, prefixes } },
// computed on a thread of its own (hash_worker.mjs) while the work goes on
// (the DuckDB step needs it with the first chunk); prefixes: { n: the
// SHA-256 of its first n bytes } for each n of |cuts| up to its size.
export function hashes(inputs, cuts) {
    return new Promise((resolve, reject) => {
        const worker = new Worker(new URL('./hash_worker.mjs', import.meta.url), { workerData: { inputs, cuts } });
        worker.once('error', (e) => reject(failure(`cannot compute the inputs' SHA-256: ${firstLine(e.message)}`)));
        // a thread that ends without its answer (its messages come first)
        worker.once('exit', (code) => reject(failure(`cannot compute the inputs' SHA-256: its thread ended (status ${code})`)));
        worker.once('message', (m) => {
            if (m.hashes === undefined) {
                reject(failure(`cannot read ${m.input}: ${reason(m)}`));
                return;
            }
            try {
                resolve(byName(inputs, m.hashes));
            } catch (e) {
                reject(e);
            }
        });
    });
}

// No input may be one the dataset |out| holds (the same SHA-256), nor begin
// with the whole of one it holds or of another input (a record file that
// grew). |hashOf| as hashes() resolves; |loaded|: [{ file, sha256, size }]
// (size null where unknown).
export function refuseLoaded(out, hashOf, loaded) {
    for (const [name, h] of Object.entries(hashOf)) {
        const same = loaded.find((l) => l.sha256 === h.sha256);
        if (same) throw refuse(`${name}: already in ${out} (loaded as ${same.file}, the same SHA-256); nothing written`);
    }
    const given = Object.entries(hashOf).map(([file, h]) => ({ file, ...h, given: true }));
    for (const [name, h] of Object.entries(hashOf)) {
        const begun = [...loaded, ...given].find((l) => l.size > 0 && l.size < h.size && h.prefixes[l.size] === l.sha256);
        if (begun) {
            throw refuse(`${name}: begins with the whole of ${begun.file}${begun.given ? ', given too' : `, already in ${out}`}` +
                         ' (it extends it); nothing written');
        }
    }
}
