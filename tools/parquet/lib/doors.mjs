// flp-parquet's doors: what its files must be before any work. The door
// policy every tool uses answers for the records, OUT_DIR and the standard
// streams (flp-doors); the rest is what a reader of record files by name
// and a writer of a dataset folder need.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { firstLine, reason, refuse } from './errors.mjs';

// The arguments of "flp-doors check" for a run whose process is |pid|: the
// records, OUT_DIR, standard output and error. In --append (|adding|) an
// OUT_DIR that holds a dataset is not an output folder still to be made:
// it is checked as a folder, and added to.
export function doorsArguments(pid, out, inputs, adding) {
    const args = ['check', '--streams-of', String(pid)];
    if (!adding) args.push('--output-folder', '', out);
    for (const input of inputs) args.push('--input', 'input', input);
    args.push('--stdout', 'standard output', '--stderr', 'standard error');
    return args;
}

// Asks flp-doors (at |doors|) about the files; a Stop with its refusal.
export function checkDoors(doors, out, inputs, adding) {
    const r = spawnSync(doors, doorsArguments(process.pid, out, inputs, adding), { encoding: 'utf8' });
    if (r.error) {
        throw refuse(`cannot check the files: cannot run flp-doors (${doors}; FLP_DOORS names it): ${reason(r.error)}`);
    }
    if (r.status === 2) throw refuse(firstLine(r.stdout));
    if (r.status !== 0) throw refuse(`cannot check the files: flp-doors: ${firstLine(r.stderr)}`);
}

// Whether descriptor |fd| is one of the files |names| names (2>> r.bin),
// or a file inside a folder one names (>> ds/day=.../part.parquet).
export function isNamed(fd, names) {
    try {
        const st = fs.fstatSync(fd);
        if (!st.isFile()) return false;
        const at = fs.readlinkSync(`/proc/self/fd/${fd}`);
        return names.some((n) => {
            try {
                const o = fs.statSync(n);
                if (o.isDirectory()) return at.startsWith(fs.realpathSync(n) + path.sep);
                return o.dev === st.dev && o.ino === st.ino;
            } catch {
                return false;
            }
        });
    } catch {
        return false;
    }
}

// Where flp-parquet's own words go, given its arguments |argv|: standard
// error (2), unless it is one of the files the command line names (a
// record), which is never written to: then standard output (1) where that
// is none of them, else nowhere (-1).
export function wordsFdOf(argv) {
    if (!isNamed(2, argv)) return 2;
    return isNamed(1, argv) ? -1 : 1;
}

// Neither standard stream may be a file inside OUT_DIR (a part, a load file).
export function checkStreams(out) {
    for (const [fd, stream] of [[1, 'standard output'], [2, 'standard error']]) {
        if (isNamed(fd, [out])) throw refuse(`${stream} is a file in ${out}; nothing written`);
    }
}

// A name that is not UTF-8 reaches node with U+FFFD in place of its bytes:
// used, it would name another file or folder than the one given.
export function refuseNotUtf8(name) {
    if (name.includes('\uFFFD')) {
        throw refuse(`${name}: a name that is not UTF-8 (or holds U+FFFD); rename it; nothing written`);
    }
}

// Each record must be a regular file read by its name: a missing one, a
// FIFO or device (read twice here: its SHA-256, then its fixes), a name
// under /dev or /proc (standard input is not flp-decode's here) and a name
// that is not UTF-8 (node cannot pass its bytes on) are refused.
export function checkInputs(inputs) {
    for (const name of inputs) {
        refuseNotUtf8(name);
        if (inputs.length > 1 && /[\n\r]/.test(name)) {
            throw refuse(`${JSON.stringify(name)}: a name with a line break cannot be one of several records ` +
                         '(its file cells would break the chunks); load it alone, or rename it; nothing written');
        }
        if (/^\/(dev|proc)\//.test(path.resolve(name))) {
            throw refuse(`${name}: under /dev or /proc: flp-parquet reads record files by their names; nothing written`);
        }
        let stat;
        try {
            stat = fs.statSync(name);
        } catch (e) {
            throw refuse(`cannot read ${name}: ${reason(e)}`);
        }
        if (!stat.isFile() && !stat.isDirectory()) {
            throw refuse(`${name}: not a regular file (a FIFO, socket or device); nothing written`);
        }
    }
}

export function isEmptyFolder(target) {
    try {
        return fs.statSync(target).isDirectory() && fs.readdirSync(target).length === 0;
    } catch {
        return false;
    }
}

// Whether |out| is a folder with something in it (a dataset to add to).
export function holdsSomething(out) {
    try {
        return fs.statSync(out).isDirectory() && fs.readdirSync(out).length > 0;
    } catch {
        return false;
    }
}

// OUT_DIR itself, a symlink's folder where it is one: { target, mode }
// (mode null where it is still to be made).
export function targetOf(out) {
    let target = path.resolve(out);
    try {
        if (fs.lstatSync(target).isSymbolicLink()) target = fs.realpathSync(target);
        return { target, mode: fs.statSync(target).mode & 0o7777 };
    } catch {
        return { target, mode: null };
    }
}

// What says that |name| is still the file it was: its inode, size and
// modification time.
export function stampOf(name) {
    const s = fs.statSync(name, { bigint: true });
    return `${s.dev}:${s.ino}:${s.size}:${s.mtimeNs}`;
}

export function sizeOf(name) {
    try {
        return fs.statSync(name).size;
    } catch {
        return 0;  // said where it is read
    }
}
