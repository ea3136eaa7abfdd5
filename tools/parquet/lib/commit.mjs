// A run's dataset into place, and in --append what the dataset there
// holds: the loads (loads.mjs) read before the work and written last.
import fs from 'node:fs';
import path from 'node:path';
import { failure, reason, refuse } from './errors.mjs';
import { isEmptyFolder } from './doors.mjs';
import { loadsFolder, partsOf, readLoads, removeUnfinished, syncParts, syncPath, writeLoad } from './loads.mjs';
import { plural } from './summary.mjs';
import { readLoaded } from './writer.mjs';

// Moves the files of |dataset| (day=.../*.parquet) into |target|, making
// the day folders it lacks, then writes the load file that lists them
// (loads.mjs): until it is there, no run counts them. Any failure removes
// them: |target| holds every new file or none. run.moved lists what is
// moved while it is not all there, for a signal to undo.
function addParts(run, dataset, target, load) {
    run.moved = { files: [], folders: [] };
    try {
        syncParts(dataset, load.parts);
        for (const day of fs.readdirSync(dataset)) {
            if (!day.startsWith('day=')) continue;
            const folder = path.join(target, day);
            if (!fs.existsSync(folder)) {
                fs.mkdirSync(folder);
                run.moved.folders.push(folder);
            }
            for (const part of fs.readdirSync(path.join(dataset, day))) {
                fs.renameSync(path.join(dataset, day, part), path.join(folder, part));
                run.moved.files.push([path.join(folder, part), path.join(dataset, day, part)]);
            }
        }
        syncParts(target, load.parts);
        writeLoad(target, load);
        run.moved = null;
    } catch (e) {
        undoParts(run);
        throw failure(`cannot add the dataset's files to ${target}: ${reason(e)}; ${target} is as it was`);
    }
}

// Removes what addParts moved into the target, where it did not end.
export function undoParts(run) {
    if (run.moved === null) return;
    for (const [into] of run.moved.files) fs.rmSync(into, { force: true });
    for (const folder of run.moved.folders) fs.rmSync(folder, { recursive: true, force: true });
    run.moved = null;
}

// The dataset made in the temporary folder, into place: renamed whole as
// OUT_DIR, or in --append its files added to the dataset OUT_DIR holds.
// An empty OUT_DIR is filled in place (its owner, group and mode kept),
// its _loads folder made first: a run that does not end leaves parts no
// load lists, which the next --append removes.
export function commit(run, dataset, target, out, adding, inputs) {
    const load = { inputs, parts: partsOf(dataset) };
    if (adding) {
        addParts(run, dataset, target, load);
        return;
    }
    if (isEmptyFolder(target)) {
        const loads = path.join(target, loadsFolder);
        try {
            fs.mkdirSync(loads);
        } catch (e) {
            throw failure(`cannot fill ${out}: ${reason(e)}`);
        }
        try {
            addParts(run, dataset, target, load);
        } catch (e) {
            fs.rmSync(loads, { recursive: true, force: true });  // the parts are removed already
            throw e;
        }
        return;
    }
    try {
        syncParts(dataset, load.parts);
        writeLoad(dataset, load);
    } catch (e) {
        throw failure(`cannot write the dataset's load file: ${reason(e)}`);
    }
    try {
        fs.renameSync(dataset, target);
    } catch (e) {
        if (e.code === 'ENOTEMPTY' || e.code === 'EEXIST' || e.code === 'ENOTDIR') {
            throw refuse(`${out}: exists and is not an empty folder (it changed meanwhile); nothing written`);
        }
        throw failure(`cannot rename the dataset to ${out}: ${reason(e)}`);
    }
    try {
        syncPath(path.dirname(target));  // the rename lasts through a power loss
    } catch (e) {
        throw failure(`cannot sync ${path.dirname(out)} after renaming the dataset into it: ${reason(e)}`);
    }
}

// In --append, the inputs |out| (|target|) holds: [{ file, sha256, size }].
// First the part-files of a run that did not end are removed, saying so.
// A dataset made before flp-parquet kept its load files gets one listing
// what it holds (read from its rows, sizes unknown).
export async function earlierLoads(run, out, target, dataset, compression) {
    let loads = readLoads(target, out);
    if (loads !== null) {
        const removed = removeUnfinished(target, loads);
        if (removed > 0) {
            run.say(`flp-parquet: ${out}: removed ${plural(String(removed), 'part-file', 'part-files')} ` +
                    'of a run that did not end (listed in no _loads file)\n');
        }
    }
    const rows = await readLoaded(run, out, dataset, compression);
    if (loads === null) {
        const inputs = rows.map((r) => ({ file: r.file, sha256: r.file_sha256, size: null }));
        writeLoad(target, { inputs, parts: partsOf(target) });
        loads = readLoads(target);
    }
    return loads.flatMap((l) => l.inputs);
}
