// flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS...: committed records
// to Parquet files partitioned by day (UTC),
// OUT_DIR/day=YYYY-MM-DD/<uuid>.parquet, for Spark, Trino, BigQuery, Polars
// and DuckDB itself. tools/parquet/flp-parquet runs it.
//
// Its files are checked first through the door policy every tool uses
// (flp-doors): the records are inputs, OUT_DIR a folder still to be made or
// empty (or with --append a dataset), standard output and error are
// neither. Then, in a temporary folder beside OUT_DIR (.flp-parquet-XXXXXX):
// flp-decode writes the fixes as its CSV view, cut into chunks by split,
// and DuckDB (write_parquet.mjs, a process of its own) reads each with the
// types flp-decode states (--schema duckdb --csv) and writes it into the
// dataset, with each input's name and SHA-256 on its rows. The dataset is
// renamed into place once whole, or into an empty OUT_DIR or with --append
// its files are moved into OUT_DIR's, and the load file that lists them
// (loads.mjs) is written last. A failure, SIGINT, SIGTERM or SIGHUP removes
// the temporary folder: OUT_DIR is the whole dataset or is left as it was;
// after a kill -9 the next --append removes the parts no load lists. An error is
// one line on standard error: 2 for a refusal or a usage error, 1 for a
// failure on the way.
//
// FLP_DECODE names flp-decode, FLP_DOORS flp-doors (default: the host
// build's), FLP_PARQUET_CHUNK_BYTES the chunks' size (256 MB).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';
import { loadsFolder, partsOf, readLoads, removeUnfinished, syncParts, writeLoad } from './loads.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.join(here, '..', '..', 'build', 'host', 'tools');
const decode = process.env.FLP_DECODE || path.join(build, 'flp-decode', 'flp-decode');
const doors = process.env.FLP_DOORS || path.join(build, '..', 'common', 'doors', 'flp-doors');

// An error said as one line: "flp-parquet: LINE".
class Stop extends Error {
    constructor(line, status) {
        super(line);
        this.status = status;
    }
}
const refuse = (line) => new Stop(line, 2);
const failure = (line) => new Stop(line, 1);
const firstLine = (text) => String(text).trim().split('\n')[0];
// The system's reason for a failed file operation, as strerror words it.
const reasons = {
    ENOENT: 'No such file or directory', EACCES: 'Permission denied', ENOTDIR: 'Not a directory',
    EROFS: 'Read-only file system', ENOSPC: 'No space left on device', EEXIST: 'File exists',
};
const reason = (e) => reasons[e.code] ?? firstLine(e.message);

let temporary = null;       // the folder beside OUT_DIR, while it exists
const running = new Set();  // the child processes at work
let moved = null;           // in --append, the files and folders moved into OUT_DIR so far

function removeTemporary() {
    if (temporary === null) return;
    fs.rmSync(temporary, { recursive: true, force: true });
    temporary = null;
}

// A signal stops the children at work, waits for them to end, removes the
// temporary folder, then ends this process as the signal would have.
let stopping = false;  // a signal came: its handler ends the process
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
        stopping = true;
        const end = () => {
            removeTemporary();
            process.removeAllListeners(signal);
            process.kill(process.pid, signal);
        };
        const alive = [...running].filter((c) => c.exitCode === null && c.signalCode === null);
        let left = alive.length;
        if (left === 0) end();
        for (const child of alive) {
            child.once('close', () => { if (--left === 0) end(); });
            stop(child);
        }
    });
}
process.on('exit', removeTemporary);
let committedTo = null;  // OUT_DIR once the dataset is in place
process.stdout.on('error', (e) => {  // a full disk or a closed pipe: said, status 1
    if (e.code !== 'EPIPE') {
        say(`flp-parquet: cannot write to standard output: ${reason(e)}` +
            `${committedTo === null ? '' : ` (${committedTo}: the dataset is written)`}\n`);
    }
    process.exit(1);
});

// Whether descriptor |fd| is one of the files |names| names (2>> r.bin),
// or a file inside a folder one names (>> ds/day=.../part.parquet).
function isNamed(fd, names) {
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
// Where flp-parquet's own words go: standard error, unless it is one of
// the files the command line names (a record), which is never written to:
// then standard output where that is none of them, else nowhere.
const wordsFd = !isNamed(2, process.argv.slice(2)) ? 2 : !isNamed(1, process.argv.slice(2)) ? 1 : -1;
function say(text) {
    if (wordsFd < 0) return;
    try {
        fs.writeSync(wordsFd, text);
    } catch {
        // a closed stream: nothing more to say
    }
}

// Kills |child| at once, with its process group where it has one of its
// own (split and the filters it runs).
function stop(child) {
    try {
        if (child.spawnargs[0] === 'split') process.kill(-child.pid, 'SIGKILL');
        else child.kill('SIGKILL');
    } catch {
        // ended meanwhile
    }
}

// Starts |command|: the child, its standard error collected in child.said,
// and child.ended, a promise of { status, signal, stdout } (stdout
// collected when |out| is 'pipe' and |collect|).
function start(command, args, { out = 'pipe', input = 'ignore', collect = true } = {}) {
    return track(spawn(command, args, { stdio: [input, out, 'pipe'] }), collect);
}

// Keeps |child| among the children at work while it runs; child.ended as
// for start().
function track(child, collect = false) {
    running.add(child);
    const command = child.spawnargs[0];
    const stdout = [];
    const stderr = [];
    if (child.stdout && collect) child.stdout.on('data', (b) => stdout.push(b));
    child.stderr.on('data', (b) => stderr.push(b));
    child.ended = new Promise((resolve, reject) => {
        child.on('error', (e) => {
            running.delete(child);
            reject(failure(`cannot run ${command}: ${reason(e)}`));
        });
        child.on('close', (status, signal) => {
            running.delete(child);
            resolve({ status, signal, stdout: Buffer.concat(stdout).toString(),
                      stderr: Buffer.concat(stderr).toString() });
        });
    });
    return child;
}

// Runs |command| to its end: { status, signal, stdout, stderr }.
function run(command, args, out = 'pipe') {
    return start(command, args, { out }).ended;
}

// flp-decode with |args|: its standard output, or a Stop with its reason.
async function flpDecode(args, out) {
    const r = await run(decode, args, out);
    if (r.status === 0) return r.stdout;
    throw failure(firstLine(r.stderr) || `${decode} ${args[0]} ended with ${r.signal ?? `status ${r.status}`}`);
}

// The doors: the records, OUT_DIR, standard output and error. In
// --append an OUT_DIR that holds a dataset is not an output folder still to
// be made: it is checked as a folder, and added to.
function checkDoors(out, inputs, adding) {
    const args = ['check', '--streams-of', String(process.pid)];
    if (!adding) args.push('--output-folder', '', out);
    for (const input of inputs) args.push('--input', 'input', input);
    args.push('--stdout', 'standard output', '--stderr', 'standard error');
    const r = spawnSync(doors, args, { encoding: 'utf8' });
    if (r.error) {
        throw refuse(`cannot check the files: cannot run flp-doors (${doors}; FLP_DOORS names it): ${reason(r.error)}`);
    }
    if (r.status === 2) throw refuse(firstLine(r.stdout));
    if (r.status !== 0) throw refuse(`cannot check the files: flp-doors: ${firstLine(r.stderr)}`);
}

function isEmptyFolder(target) {
    try {
        return fs.statSync(target).isDirectory() && fs.readdirSync(target).length === 0;
    } catch {
        return false;
    }
}

// Each record must be a regular file read by its name: a missing one, a
// FIFO or device (read twice here: its SHA-256, then its fixes), a name
// under /dev or /proc (standard input is not flp-decode's here) and a name
// that is not UTF-8 (node cannot pass its bytes on) are refused.
function checkInputs(inputs) {
    for (const name of inputs) {
        if (name.includes('\uFFFD')) {
            throw refuse(`${name}: a name that is not UTF-8 (or holds U+FFFD); rename it; nothing written`);
        }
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

// Whether |out| is a folder with something in it (a dataset to add to).
function holdsSomething(out) {
    try {
        return fs.statSync(out).isDirectory() && fs.readdirSync(out).length > 0;
    } catch {
        return false;
    }
}

// Why there is nothing to write: the records hold no fix.
async function noFixes(inputs) {
    const summary = JSON.parse(await flpDecode(['--summary', '--json', '--', ...inputs]));
    const what = (i) => i.records === 0 ? 'no records'
        : `${i.records} record${i.records === 1 ? '' : 's'}, ${i.records === 1 ? 'empty' : 'all empty'}`;
    if (summary.inputs.length === 1) {
        const i = summary.inputs[0];
        return refuse(`${i.name} holds ${what(i)}: no fixes; nothing written`);
    }
    return refuse(`no fixes in ${summary.inputs.map((i) => `${i.name} (${what(i)})`).join(', ')}; nothing written`);
}

// Each input's SHA-256 and size, { name: { sha256, size, prefixes } },
// computed on a thread of its own while the work goes on (the DuckDB step
// needs it with the first chunk); prefixes: { n: the SHA-256 of its first
// n bytes } for each n of |cuts| below its size. Two inputs of the same
// content are refused.
function hashes(inputs, cuts) {
    const code = `
        const { parentPort, workerData } = require('node:worker_threads');
        const crypto = require('node:crypto');
        const fs = require('node:fs');
        const buffer = Buffer.alloc(8 << 20);
        const out = [];
        const cuts = [...new Set(workerData.cuts)].filter((n) => n > 0).sort((a, b) => a - b);
        for (const input of workerData.inputs) {
            const hash = crypto.createHash('sha256');
            const prefixes = {};
            let fd = null;
            let size = 0;
            try {
                fd = fs.openSync(input, 'r');
                for (let n, k = 0; (n = fs.readSync(fd, buffer)) > 0; size += n) {
                    let from = 0;
                    for (; k < cuts.length && cuts[k] <= size + n; ++k) {
                        hash.update(buffer.subarray(from, cuts[k] - size));
                        from = cuts[k] - size;
                        prefixes[cuts[k]] = hash.copy().digest('hex');
                    }
                    hash.update(buffer.subarray(from, n));
                }
            } catch (e) {
                parentPort.postMessage({ input, code: e.code, message: e.message });
                process.exit(0);
            } finally {
                if (fd !== null) fs.closeSync(fd);
            }
            out.push({ sha256: hash.digest('hex'), size, prefixes });
        }
        parentPort.postMessage({ hashes: out });`;
    return new Promise((resolve, reject) => {
        const worker = new Worker(code, { eval: true, workerData: { inputs, cuts } });
        worker.once('error', (e) => reject(failure(`cannot compute the inputs' SHA-256: ${firstLine(e.message)}`)));
        worker.once('message', (m) => {
            if (m.hashes === undefined) {
                reject(failure(`cannot read ${m.input}: ${reason(m)}`));
                return;
            }
            const byName = {};
            const byHash = {};
            m.hashes.forEach((h, i) => {
                if (byHash[h.sha256] !== undefined) {
                    reject(refuse(`${inputs[i]}: the same content as ${byHash[h.sha256]}, given twice; nothing written`));
                }
                byHash[h.sha256] = inputs[i];
                byName[inputs[i]] = h;
            });
            resolve(byName);
        });
    });
}

// The columns every run writes, in order, with their DuckDB types.
const datasetColumns = (csvColumns) => ['file VARCHAR', 'file_sha256 VARCHAR',
    ...[...csvColumns.matchAll(/'([a-z_]+)': '([A-Z\[\]]+)'/g)].map(([, n, t]) =>
        `${n} ${{ TIMESTAMPTZ: 'TIMESTAMP WITH TIME ZONE', VARCHAR: 'VARCHAR[]' }[t] ?? t}`), 'day DATE'];

// In --append, what |out| holds already: the columns of each of its parts
// must be those this run writes, its compression this run's. Resolves to
// the inputs it holds, [{ file, file_sha256 }].
async function readLoaded(out, columns, compression) {
    const r = await run(process.execPath, [path.join(here, 'write_parquet.mjs'), 'loaded', out]);
    if (r.status !== 0) {
        throw refuse(`${out}: not a dataset of flp-parquet (${firstLine(r.stderr)}); nothing written`);
    }
    const held = JSON.parse(r.stdout);
    if (held.columns.join(', ') !== datasetColumns(columns).join(', ')) {
        throw refuse(`${out}: its columns are not those flp-parquet writes (${held.columns.join(', ')}); nothing written`);
    }
    if (!held.alike) throw refuse(`${out}: its part-files do not all have the same columns; nothing written`);
    const theirs = held.compressions.map((c) => c.toLowerCase());
    if (theirs.length > 1) throw refuse(`${out}: its part-files are ${theirs.join(' and ')}, mixed; nothing written`);
    if (theirs.join() !== compression) {
        const flag = compression === 'zstd' ? 'with --snappy' : 'without --snappy';
        throw refuse(`${out}: its part-files are ${theirs[0]}, this run would write ${compression} ` +
                     `(append ${flag}); nothing written`);
    }
    return held.loaded;
}

// No input may be one the dataset holds (the same SHA-256), nor begin with
// the whole of one it holds or of another input (a record file that grew).
// |loaded|: [{ file, sha256, size }] (size null where unknown).
function refuseLoaded(out, hashOf, loaded) {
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

// Sends flp-decode's CSV view of |inputs| to the DuckDB step in chunks of
// whole lines of about |chunkBytes|, each a file of its own in the
// temporary folder: GNU split cuts them (the data never passes through
// node), says each one's name on its descriptor 3, and waits on its
// descriptor 4 before it writes the next, so that one chunk is cut while
// DuckDB reads the kAtOnce before and no more than kAtOnce + 1 are on disk
// at once. Resolves to DuckDB's account of what it wrote.
async function sendChunks(inputs, writer, chunkBytes, hashing) {
    // flp-decode on up to four threads: on one, the CSV view through a pipe
    // is slower than DuckDB.
    const jobs = String(Math.min(4, os.availableParallelism()));
    const decoder = start(decode, ['--csv', '-j', jobs, '--', ...inputs], { collect: false });
    // Where flp-parquet is gone (kill -9), the chunk cannot be said: split
    // is stopped, and flp-decode with it, so that no more chunks are cut.
    const filter = 'trap "" PIPE; cat >"$FILE" && { printf "%s\\n" "$FILE" >&3 && read -r go <&4 || kill $PPID; }';
    const splitter = spawn('split', ['-C', String(chunkBytes), '-a', '6', '-d', '--filter', filter, '-',
                                     path.join(temporary, 'chunk-')],
                           { stdio: [decoder.stdout, 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
    track(splitter);
    splitter.stdio[4].on('error', () => {});  // an early end is said by its status
    decoder.stdout.destroy();  // split holds it now
    const fromDuckDB = readline.createInterface({ input: writer.stdout })[Symbol.asyncIterator]();
    // DuckDB's answer: "done" for a chunk, then its account as JSON.
    const answer = async (what) => {
        const a = await fromDuckDB.next();
        if (a.done) throw failure(firstLine(writer.said()) || `DuckDB ended before ${what}`);
        return a.value;
    };
    let first = true;
    let unanswered = 0;  // chunks DuckDB has not said "done" for
    for await (const chunk of readline.createInterface({ input: splitter.stdio[3] })) {
        if (unanswered === kAtOnce) {  // DuckDB done with one of those before
            await answer('its chunk was written');
            unanswered -= 1;
        }
        const hashes = first ? Object.fromEntries(Object.entries(await hashing).map(([n, h]) => [n, h.sha256]))
            : undefined;
        writer.stdin.write(JSON.stringify({ chunk, header: first, hashes }) + '\n');
        splitter.stdio[4].write('\n');
        first = false;
        unanswered += 1;
    }
    // split first: its failure (a full disk) ends flp-decode's writes too.
    const s = await splitter.ended;
    if (s.status !== 0) throw failure(firstLine(s.stderr) || `split ended with ${s.signal ?? `status ${s.status}`}`);
    const d = await decoder.ended;
    if (d.status !== 0) {
        throw failure(firstLine(d.stderr) || `${decode} --csv ended with ${d.signal ?? `status ${d.status}`}`);
    }
    for (; unanswered > 0; unanswered -= 1) await answer('its chunk was written');
    writer.stdin.end();
    return answer('its account');
}

// Moves the files of |dataset| (day=.../*.parquet) into |target|, making
// the day folders it lacks, then writes the load file that lists them
// (loads.mjs): until it is there, no run counts them. Any failure removes
// them: |target| holds every new file or none.
function addParts(dataset, target, load) {
    moved = { files: [], folders: [] };
    try {
        syncParts(dataset, load.parts);
        for (const day of fs.readdirSync(dataset)) {
            if (!day.startsWith('day=')) continue;
            const folder = path.join(target, day);
            if (!fs.existsSync(folder)) {
                fs.mkdirSync(folder);
                moved.folders.push(folder);
            }
            for (const part of fs.readdirSync(path.join(dataset, day))) {
                fs.renameSync(path.join(dataset, day, part), path.join(folder, part));
                moved.files.push([path.join(folder, part), path.join(dataset, day, part)]);
            }
        }
        syncParts(target, load.parts);
        writeLoad(target, load);
        moved = null;
    } catch (e) {
        undoParts();
        throw failure(`cannot add the dataset's files to ${target}: ${reason(e)}; ${target} is as it was`);
    }
}

function undoParts() {
    if (moved === null) return;
    for (const [into] of moved.files) fs.rmSync(into, { force: true });
    for (const folder of moved.folders) fs.rmSync(folder, { recursive: true, force: true });
    moved = null;
}

// The dataset made in the temporary folder, into place: renamed whole as
// OUT_DIR, or in --append its files added to the dataset OUT_DIR holds.
// An empty OUT_DIR is filled in place (its owner, group and mode kept),
// its _loads folder made first: a run that does not end leaves parts no
// load lists, which the next --append removes.
function commit(dataset, target, out, adding, inputs) {
    const load = { inputs, parts: partsOf(dataset) };
    if (adding) {
        addParts(dataset, target, load);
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
            addParts(dataset, target, load);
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
}

// The options come first; "--" (before or after OUT_DIR) ends them, and
// must come before a record whose name begins with "-": such a name
// without it is refused, as an option out of place may be.
function parseArguments(argv) {
    const o = { append: false, compression: 'zstd' };
    let ended = false;
    while (argv.length && argv[0].startsWith('-') && argv[0] !== '-') {
        const flag = argv.shift();
        if (flag === '--append') o.append = true;
        else if (flag === '--snappy') o.compression = 'snappy';
        else if (flag === '--help') o.help = true;
        else if (flag === '--') {
            ended = true;
            break;
        } else throw refuse(`unknown option ${flag}; usage: ${usage}`);
    }
    if (o.help) return o;
    if (argv.length < 2) throw refuse(`usage: ${usage}`);
    [o.out, ...o.inputs] = argv;
    const end = ended ? -1 : o.inputs.indexOf('--');
    if (end >= 0) o.inputs.splice(end, 1);
    const dashed = o.inputs.slice(0, end < 0 ? (ended ? 0 : undefined) : end).find((n) => n.startsWith('-'));
    if (dashed !== undefined) {
        throw refuse(`${dashed}: an option after OUT_DIR, or a record whose name begins with "-" ` +
                     `(options come first; "--" before such names); usage: ${usage}`);
    }
    return o;
}
const usage = 'flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS...';

// OUT_DIR itself, a symlink's folder where it is one: { target, mode }
// (mode null where it is still to be made).
function targetOf(out) {
    let target = path.resolve(out);
    try {
        if (fs.lstatSync(target).isSymbolicLink()) target = fs.realpathSync(target);
        return { target, mode: fs.statSync(target).mode & 0o7777 };
    } catch {
        return { target, mode: null };
    }
}

// How many chunks the DuckDB step writes at a time.
const kAtOnce = 2;

// The DuckDB step, started on the temporary folder.
function startWriter(o, columns) {
    const options = { columns, compression: o.compression, atOnce: kAtOnce,
                      file: o.inputs.length === 1 ? o.inputs[0] : null };
    const writer = start(process.execPath, [path.join(here, 'write_parquet.mjs'), 'write',
        path.join(temporary, 'dataset'), path.join(temporary, 'spill'), JSON.stringify(options)],
        { input: 'pipe', collect: false });
    const said = [];
    writer.stderr.on('data', (b) => said.push(b));
    writer.said = () => Buffer.concat(said).toString();
    writer.stdin.on('error', () => {});  // an early end is said by its status
    return writer;
}

async function main(argv) {
    const o = parseArguments(argv);
    if (o.help) {
        process.stdout.write(`usage: ${usage}\n`);
        return;
    }
    const chunkBytes = chunkBytesOf(process.env.FLP_PARQUET_CHUNK_BYTES);
    const adding = o.append && holdsSomething(o.out);
    checkDoors(o.out, o.inputs, adding);
    for (const [fd, stream] of [[1, 'standard output'], [2, 'standard error']]) {
        if (isNamed(fd, [o.out])) throw refuse(`${stream} is a file in ${o.out}; nothing written`);
    }
    checkInputs(o.inputs);
    const stamps = o.inputs.map(stampOf);
    if (!fs.existsSync(path.join(here, 'node_modules', '@duckdb', 'node-api'))) {
        throw refuse(`@duckdb/node-api is not installed in ${here} (make deps installs it)`);
    }
    const { target, mode } = targetOf(o.out);
    const columns = (await flpDecode(['--schema', 'duckdb', '--csv'])).replaceAll('\n', '');
    const loaded = adding ? await earlierLoads(o.out, target, columns, o.compression) : [];
    const cuts = [...loaded.map((l) => l.size ?? 0), ...o.inputs.map((n) => sizeOf(n))];
    const hashing = hashes(o.inputs, cuts).then((hashOf) => {
        refuseLoaded(o.out, hashOf, loaded);
        return hashOf;
    });
    hashing.catch(() => {});  // said where it is awaited
    try {
        temporary = fs.mkdtempSync(path.join(path.dirname(target), '.flp-parquet-'));
    } catch (e) {
        throw failure(`cannot make a folder beside ${o.out}: ${reason(e)}`);
    }
    const dataset = path.join(temporary, 'dataset');
    fs.mkdirSync(dataset);
    if (mode !== null) fs.chmodSync(dataset, mode);
    const writer = startWriter(o, columns);
    const written = await sendChunks(o.inputs, writer, chunkBytes, hashing);
    await hashing;
    const r = await writer.ended;
    if (r.status !== 0) {
        throw failure(firstLine(writer.said()) || `DuckDB ended with ${r.signal ?? `status ${r.status}`}`);
    }
    const { fixes, timeless, outside } = JSON.parse(written);
    if (fixes === '0') throw await noFixes(o.inputs);
    const folders = fs.readdirSync(dataset).filter((n) => n.startsWith('day='));
    if (!hasDay(folders) && !(adding && hasDay(fs.readdirSync(target)))) {
        throw refuse(`no fix with a day in the years 1 to 9999: day would read as text, not a DATE ` +
                     '(its only folder day=__HIVE_DEFAULT_PARTITION__); nothing written');
    }
    const hashOf = await hashing;
    // A record file written to meanwhile (the service appending to it) may
    // have been read further than its SHA-256: its load would not say
    // which bytes it holds.
    o.inputs.forEach((name, i) => {
        let now = null;
        try {
            now = stampOf(name);
        } catch {
            // gone: changed
        }
        if (now !== stamps[i]) {
            throw failure(`${name}: changed while it was read (a writer at work on it?); nothing written: ` +
                          'load it once it is whole, or a copy of it');
        }
    });
    commit(dataset, target, o.out, adding, Object.entries(hashOf).map(([file, h]) =>
        ({ file, sha256: h.sha256, size: h.size })));
    removeTemporary();
    committedTo = o.out;
    process.stdout.write(`${o.out}: ${summaryLine(fixes, String(folders.length), timeless, outside, adding)}\n`);
}

// The chunks' size: FLP_PARQUET_CHUNK_BYTES, bytes enough for the longest
// line (a file name of PATH_MAX, quoted) and a number node holds exactly,
// or 256 MB.
function chunkBytesOf(value) {
    if (value === undefined || value === '') return 256e6;
    if (!/^[0-9]+$/.test(value) || Number(value) < 16384 || !Number.isSafeInteger(Number(value))) {
        throw refuse(`FLP_PARQUET_CHUNK_BYTES: '${value}' is not a number of bytes of at least 16384`);
    }
    return Number(value);
}

// What says that |name| is still the file it was: its inode, size and
// modification time.
function stampOf(name) {
    const s = fs.statSync(name, { bigint: true });
    return `${s.dev}:${s.ino}:${s.size}:${s.mtimeNs}`;
}

const hasDay = (names) => names.some((n) => /^day=\d{4}-\d\d-\d\d$/.test(n));
const sizeOf = (name) => {
    try {
        return fs.statSync(name).size;
    } catch {
        return 0;  // said where it is read
    }
};

// In --append, the inputs |out| (|target|) holds: [{ file, sha256, size }].
// First the part-files of a run that did not end are removed, saying so.
// A dataset made before flp-parquet kept its load files gets one listing
// what it holds (read from its rows, sizes unknown).
async function earlierLoads(out, target, columns, compression) {
    let loads = readLoads(target, out);
    if (loads !== null) {
        const removed = removeUnfinished(target, loads);
        if (removed > 0) {
            say(`flp-parquet: ${out}: removed ${plural(String(removed), 'part-file', 'part-files')} ` +
                                 'of a run that did not end (listed in no _loads file)\n');
        }
    }
    const rows = await readLoaded(out, columns, compression);
    if (loads === null) {
        const inputs = rows.map((r) => ({ file: r.file, sha256: r.file_sha256, size: null }));
        writeLoad(target, { inputs, parts: partsOf(target) });
        loads = readLoads(target);
    }
    return loads.flatMap((l) => l.inputs);
}

const plural = (n, one, many) => `${n} ${n === '1' ? one : many}`;
function summaryLine(fixes, days, timeless, outside, adding) {
    const beyond = timeless === '0' ? ''
        : `; ${plural(timeless, 'fix', 'fixes')} with a time beyond DuckDB's TIMESTAMP, ` +
          'written with a null time and day, in day=__HIVE_DEFAULT_PARTITION__ (timestamp_ms holds it)';
    const calendar = outside === '0' ? ''
        : `; ${plural(outside, 'fix', 'fixes')} outside the years 1 to 9999, ` +
          'written with a null day, in day=__HIVE_DEFAULT_PARTITION__ (time holds it)';
    return `${adding ? 'added ' : ''}${fixes} fixes in ${plural(days, 'day folder', 'day folders')} of Parquet` +
        `${beyond}${calendar}`;
}

try {
    await main(process.argv.slice(2));
} catch (e) {
    if (stopping) await new Promise(() => {});  // the signal's handler ends the process
    for (const child of running) stop(child);
    undoParts();
    removeTemporary();
    say(`flp-parquet: ${e instanceof Stop ? e.message : firstLine(e.message ?? e)}\n`);
    process.exitCode = e instanceof Stop ? e.status : 1;
}
