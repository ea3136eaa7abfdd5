// What a dataset of flp-parquet holds, load by load: OUT_DIR/_loads/ID.json,
// one file per run that ended, {"inputs": [{"file", "sha256", "size"}],
// "parts": ["day=.../NAME.parquet", ...]}. A run's part-files are moved in
// first and its load file is written last (written, synced, renamed into
// place): a part that no load file lists is one of a run that did not end
// (kill -9, power loss) and the next run removes it. Readers skip the
// folder: its names do not end in .parquet, and it is not a day= folder.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

export const loadsFolder = '_loads';

// The loads |dataset| holds: [{inputs, parts}], or null where it has no
// _loads folder (a dataset made before flp-parquet kept one). A file there
// that is no load file is an error naming it under |shownAs|.
export function readLoads(dataset, shownAs = dataset) {
    const folder = path.join(dataset, loadsFolder);
    if (!fs.existsSync(folder)) return null;
    return fs.readdirSync(folder).filter((n) => n.endsWith('.json') && !n.startsWith('.')).map((n) => {
        const file = path.join(shownAs, loadsFolder, n);
        let load;
        try {
            // A FIFO would be waited on for ever, a device read without end.
            const st = fs.statSync(path.join(folder, n));
            if (!st.isFile() && !st.isDirectory()) {
                throw new Error(`${file}: not a load file of flp-parquet (not a regular file); nothing written`);
            }
            load = JSON.parse(fs.readFileSync(path.join(folder, n), 'utf8'));
        } catch (e) {
            if (e.message.startsWith(`${file}: `)) throw e;
            throw new Error(`${file}: not a load file of flp-parquet (${e.code ?? e.message}); nothing written`);
        }
        if (!Array.isArray(load?.inputs) || !Array.isArray(load?.parts)) {
            throw new Error(`${file}: not a load file of flp-parquet (no inputs and parts); nothing written`);
        }
        return load;
    });
}

// The part-files of |dataset|: "day=.../NAME.parquet", relative to it.
export function partsOf(dataset) {
    const parts = [];
    for (const day of fs.readdirSync(dataset)) {
        if (!day.startsWith('day=')) continue;
        for (const part of fs.readdirSync(path.join(dataset, day))) parts.push(`${day}/${part}`);
    }
    return parts;
}

// Removes from |dataset| every part-file no load of |loads| lists (of the
// names DuckDB gives, a UUID: another file is left, for the checks of its
// columns to see), the day folders left empty, and a load file half
// written. Returns how many part-files it removed.
export function removeUnfinished(dataset, loads) {
    const listed = new Set(loads.flatMap((l) => l.parts));
    let removed = 0;
    for (const part of partsOf(dataset)) {
        if (listed.has(part) || !/\/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.parquet$/.test(part)) continue;
        fs.rmSync(path.join(dataset, part), { force: true });
        removed += 1;
    }
    for (const day of fs.readdirSync(dataset)) {
        const folder = path.join(dataset, day);
        if (day.startsWith('day=') && fs.readdirSync(folder).length === 0) fs.rmdirSync(folder);
    }
    const folder = path.join(dataset, loadsFolder);
    for (const n of fs.readdirSync(folder)) {
        if (n.startsWith('.')) fs.rmSync(path.join(folder, n), { force: true });
    }
    return removed;
}

// Syncs a file or a folder (its entries: a rename into it) to disk.
export function syncPath(p) {
    const fd = fs.openSync(p, 'r');
    try {
        fs.fsyncSync(fd);
    } finally {
        fs.closeSync(fd);
    }
}

// Syncs |parts| of |dataset| to disk, with their day folders and the
// dataset's own folder.
export function syncParts(dataset, parts) {
    for (const part of parts) syncPath(path.join(dataset, part));
    for (const day of new Set(parts.map((p) => p.split('/')[0]))) syncPath(path.join(dataset, day));
    syncPath(dataset);
}

// Writes |load| into |dataset|'s _loads folder, made where missing: written
// under a hidden name, synced, renamed into place, its folder synced.
// Returns the load file's path.
export function writeLoad(dataset, load) {
    const folder = path.join(dataset, loadsFolder);
    if (!fs.existsSync(folder)) {
        fs.mkdirSync(folder);
        syncPath(dataset);
    }
    const id = crypto.randomUUID();
    const hidden = path.join(folder, `.${id}.json`);
    const fd = fs.openSync(hidden, 'w');
    try {
        fs.writeSync(fd, JSON.stringify(load) + '\n');
        fs.fsyncSync(fd);
    } finally {
        fs.closeSync(fd);
    }
    const file = path.join(folder, `${id}.json`);
    fs.renameSync(hidden, file);
    syncPath(folder);
    return file;
}
