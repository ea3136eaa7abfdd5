// The hashing thread of flp-parquet (lib/hashing.mjs starts it): reads each
// of workerData.inputs once, and posts { hashes: [{ sha256, size, prefixes
// }] } in their order, prefixes: { n: the SHA-256 of its first n bytes }
// for each n of workerData.cuts up to its size; or at the first input it
// cannot read, { input, code, message }.
import crypto from 'node:crypto';
import fs from 'node:fs';
import { parentPort, workerData } from 'node:worker_threads';

function hashOne(input, cuts, buffer) {
    const hash = crypto.createHash('sha256');
    const prefixes = {};
    let size = 0;
    const fd = fs.openSync(input, 'r');
    try {
        for (let n, k = 0; (n = fs.readSync(fd, buffer)) > 0; size += n) {
            let from = 0;
            for (; k < cuts.length && cuts[k] <= size + n; ++k) {
                hash.update(buffer.subarray(from, cuts[k] - size));
                from = cuts[k] - size;
                prefixes[cuts[k]] = hash.copy().digest('hex');
            }
            hash.update(buffer.subarray(from, n));
        }
    } finally {
        fs.closeSync(fd);
    }
    return { sha256: hash.digest('hex'), size, prefixes };
}

function main({ inputs, cuts }) {
    const buffer = Buffer.alloc(8 << 20);
    const sorted = [...new Set(cuts)].filter((n) => n > 0).sort((a, b) => a - b);
    const out = [];
    for (const input of inputs) {
        try {
            out.push(hashOne(input, sorted, buffer));
        } catch (e) {
            parentPort.postMessage({ input, code: e.code, message: e.message });
            return;
        }
    }
    parentPort.postMessage({ hashes: out });
}

main(workerData);
