// flp-parquet OUT_DIR RECORDS...: committed records to Parquet files
// partitioned by day (UTC), OUT_DIR/day=YYYY-MM-DD/*.parquet, for Spark,
// Trino, BigQuery and DuckDB itself. tools/parquet/flp-parquet runs it.
//
// Its files are checked first through the door policy every tool uses
// (flp-doors): the records are inputs, OUT_DIR a folder still to be made or
// empty, standard output and error are neither. Then, in a temporary folder
// beside OUT_DIR (.flp-parquet-XXXXXX): flp-decode writes the fixes as JSON
// Lines and states their column types (--schema duckdb), DuckDB
// (write_parquet.mjs, a process of its own) reads them with those types and
// writes the dataset, which is renamed into place once whole. A failure,
// SIGINT, SIGTERM or SIGHUP removes the temporary folder: OUT_DIR is the
// whole dataset or is left as it was. An error is one line on standard
// error: 2 for a refusal or a usage error, 1 for a failure on the way.
//
// FLP_DECODE names flp-decode, FLP_DOORS flp-doors (default: the host
// build's).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.join(here, '..', '..', 'build', 'host', 'tools');
const decode = process.env.FLP_DECODE || path.join(build, 'flp-decode', 'flp-decode');
const doors = process.env.FLP_DOORS || path.join(build, 'doors', 'flp-doors');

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

let temporary = null;  // the folder beside OUT_DIR, while it exists
let running = null;    // the child process at work, while it runs

function removeTemporary() {
    if (temporary === null) return;
    fs.rmSync(temporary, { recursive: true, force: true });
    temporary = null;
}

// A signal stops the child at work, waits for it to end, removes the
// temporary folder, then ends this process as the signal would have.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
        const end = () => {
            removeTemporary();
            process.removeAllListeners(signal);
            process.kill(process.pid, signal);
        };
        if (running !== null && running.exitCode === null && running.signalCode === null) {
            running.once('close', end);
            running.kill('SIGKILL');
        } else {
            end();
        }
    });
}
process.on('exit', removeTemporary);
process.stdout.on('error', () => process.exit(1));  // a closed pipe: nothing more to say

// Runs |command| to its end: { status, signal, stdout, stderr }. |out| is
// where its standard output goes: 'pipe' (collected) or a descriptor.
function run(command, args, out = 'pipe') {
    return new Promise((resolve, reject) => {
        const child = spawn(command, args, { stdio: ['ignore', out, 'pipe'] });
        running = child;
        const stdout = [];
        const stderr = [];
        if (child.stdout) child.stdout.on('data', (b) => stdout.push(b));
        child.stderr.on('data', (b) => stderr.push(b));
        child.on('error', (e) => {
            running = null;
            reject(failure(`cannot run ${command}: ${reason(e)}`));
        });
        child.on('close', (status, signal) => {
            running = null;
            resolve({
                status, signal,
                stdout: Buffer.concat(stdout).toString(),
                stderr: Buffer.concat(stderr).toString(),
            });
        });
    });
}

// flp-decode with |args|: its standard output, or a Stop with its reason.
async function flpDecode(args, out) {
    const r = await run(decode, args, out);
    if (r.status === 0) return r.stdout;
    throw failure(firstLine(r.stderr) || `${decode} ${args[0]} ended with ${r.signal ?? `status ${r.status}`}`);
}

// The doors: the records, OUT_DIR, standard output and error.
function checkDoors(out, inputs) {
    const args = ['check', '--streams-of', String(process.pid), '--output-folder', '', out];
    for (const input of inputs) args.push('--input', 'input', input);
    args.push('--stdout', 'standard output', '--stderr', 'standard error');
    const r = spawnSync(doors, args, { encoding: 'utf8' });
    if (r.error) {
        throw refuse(`cannot check the files: cannot run flp-doors (${doors}; FLP_DOORS names it): ${reason(r.error)}`);
    }
    if (r.status === 2) throw refuse(firstLine(r.stdout));
    if (r.status !== 0) throw refuse(`cannot check the files: flp-doors: ${firstLine(r.stderr)}`);
}

// Why there is nothing to write: the records hold no fix.
async function noFixes(inputs) {
    const summary = JSON.parse(await flpDecode(['--summary', '--json', ...inputs]));
    const what = (i) => i.records === 0 ? 'no records'
        : `${i.records} record${i.records === 1 ? '' : 's'}, ${i.records === 1 ? 'empty' : 'all empty'}`;
    if (summary.inputs.length === 1) {
        const i = summary.inputs[0];
        return refuse(`${i.name} holds ${what(i)}: no fixes; nothing written`);
    }
    return refuse(`no fixes in ${summary.inputs.map((i) => `${i.name} (${what(i)})`).join(', ')}; nothing written`);
}

async function main(argv) {
    if (argv.length < 2) throw refuse('usage: flp-parquet OUT_DIR RECORDS...');
    const [out, ...inputs] = argv;
    checkDoors(out, inputs);
    if (!fs.existsSync(path.join(here, 'node_modules', '@duckdb', 'node-api'))) {
        throw refuse(`@duckdb/node-api is not installed in ${here} (make deps installs it)`);
    }
    // OUT_DIR itself, a symlink's folder where it is one, replaced whole
    // by the rename; an empty folder keeps its mode.
    let target = path.resolve(out);
    let mode = null;
    try {
        if (fs.lstatSync(target).isSymbolicLink()) target = fs.realpathSync(target);
        mode = fs.statSync(target).mode & 0o7777;
    } catch {
        // still to be made
    }
    try {
        temporary = fs.mkdtempSync(path.join(path.dirname(target), '.flp-parquet-'));
    } catch (e) {
        throw failure(`cannot make a folder beside ${out}: ${reason(e)}`);
    }
    const dataset = path.join(temporary, 'dataset');
    fs.mkdirSync(dataset);
    if (mode !== null) fs.chmodSync(dataset, mode);
    const columns = (await flpDecode(['--schema', 'duckdb', ...inputs])).replaceAll('\n', '');
    // DuckDB reads a file in parallel and in bounded memory, a pipe not.
    const jsonl = path.join(temporary, 'fixes.jsonl');
    const fd = fs.openSync(jsonl, 'w');
    try {
        await flpDecode(['--jsonl', ...inputs], fd);
    } finally {
        fs.closeSync(fd);
    }
    if (fs.statSync(jsonl).size === 0) throw await noFixes(inputs);
    const r = await run(process.execPath, [path.join(here, 'write_parquet.mjs'), jsonl, dataset,
        path.join(temporary, 'spill'), columns]);
    if (r.status !== 0) {
        throw failure(firstLine(r.stderr) || `DuckDB ended with ${r.signal ?? `status ${r.status}`}`);
    }
    const { fixes, days, timeless } = JSON.parse(r.stdout);
    try {
        fs.renameSync(dataset, target);
    } catch (e) {
        if (e.code === 'ENOTEMPTY' || e.code === 'EEXIST' || e.code === 'ENOTDIR') {
            throw refuse(`${out}: exists and is not an empty folder (it changed meanwhile); nothing written`);
        }
        throw failure(`cannot rename the dataset to ${out}: ${reason(e)}`);
    }
    removeTemporary();
    const beyond = timeless === '0' ? ''
        : `; ${timeless} fix${timeless === '1' ? '' : 'es'} with a time beyond DuckDB's TIMESTAMP, ` +
          'written with a null time and day, in day=__HIVE_DEFAULT_PARTITION__ (timestamp_ms holds it)';
    process.stdout.write(`${out}: ${fixes} fixes in ${days} day folder${days === '1' ? '' : 's'} of Parquet${beyond}\n`);
}

try {
    await main(process.argv.slice(2));
} catch (e) {
    removeTemporary();
    process.stderr.write(`flp-parquet: ${e instanceof Stop ? e.message : firstLine(e.message ?? e)}\n`);
    process.exitCode = e instanceof Stop ? e.status : 1;
}
