// flp-parquet's run: parse, check, then work; the run's state is the object
// main makes (its tools, its children, its temporary folder, what it moved,
// whether a signal came), and main alone installs the signal handlers.
import fs from 'node:fs';
import path from 'node:path';
import { chunkBytesOf, parseArguments, usage } from './args.mjs';
import { Children, stop } from './children.mjs';
import { sendChunks } from './chunks.mjs';
import { commit, earlierLoads, undoParts } from './commit.mjs';
import { checkDoors, checkInputs, checkStreams, holdsSomething, refuseNotUtf8, sizeOf, stampOf, targetOf, wordsFdOf } from './doors.mjs';
import { failure, firstLine, reason, refuse, shown, Stop } from './errors.mjs';
import { hashes, refuseLoaded } from './hashing.mjs';
import { parquetFolder, toolsOf } from './places.mjs';
import { datasetFile, disagreements, readDataset } from './schema.mjs';
import { hasDay, noFixes, summaryLine } from './summary.mjs';
import { startWriter, writerEnded } from './writer.mjs';

// A run of flp-parquet with arguments |argv| under |env|.
function newRun(argv, env) {
    const wordsFd = wordsFdOf(argv);
    return {
        tools: toolsOf(env),
        children: new Children(),
        temporary: null,    // the folder beside OUT_DIR, while it exists
        moved: null,        // in --append, the files and folders moved into OUT_DIR so far
        stopping: false,    // a signal came: its handler ends the process
        committedTo: null,  // OUT_DIR once the dataset is in place
        // flp-parquet's own words, where wordsFdOf says they go
        say(text) {
            if (wordsFd < 0) return;
            try {
                fs.writeSync(wordsFd, shown(text));
            } catch {
                // a closed stream: nothing more to say
            }
        },
    };
}

function removeTemporary(run) {
    if (run.temporary === null) return;
    fs.rmSync(run.temporary, { recursive: true, force: true });
    run.temporary = null;
}

// A signal stops the children at work, waits for them to end, removes the
// temporary folder, then ends this process as the signal would have. A
// failed write to standard output (a full disk, not a closed pipe) is said,
// status 1.
function installHandlers(run) {
    for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
        process.on(signal, () => {
            run.stopping = true;
            const end = () => {
                removeTemporary(run);
                process.removeAllListeners(signal);
                process.kill(process.pid, signal);
            };
            const alive = run.children.alive();
            let left = alive.length;
            if (left === 0) end();
            for (const child of alive) {
                child.once('close', () => { if (--left === 0) end(); });
                stop(child);
            }
        });
    }
    process.on('exit', () => removeTemporary(run));
    process.stdout.on('error', (e) => {
        if (e.code !== 'EPIPE') {
            run.say(`flp-parquet: cannot write to standard output: ${reason(e)}` +
                    `${run.committedTo === null ? '' : ` (${run.committedTo}: the dataset is written)`}\n`);
        }
        process.exit(1);
    });
}

// flp-decode with |args|: its standard output, or a Stop with its reason.
async function flpDecode(run, args, out) {
    const decode = run.tools.decode;
    const r = await run.children.run(decode, args, out);
    if (r.status === 0) return r.stdout;
    throw failure(firstLine(r.stderr) || `${decode} ${args[0]} ended with ${r.signal ?? `status ${r.status}`}`);
}

// The dataset's columns (dataset.json), once flp-decode's JSON Schema of
// its fixes says the same columns with types they hold.
async function datasetOf(run) {
    const said = await flpDecode(run, ['--schema', 'json']);
    let decoded;
    try {
        decoded = JSON.parse(said);
    } catch (e) {
        throw failure(`${run.tools.decode} --schema json: not JSON (${firstLine(e.message)})`);
    }
    const dataset = readDataset();
    const differ = disagreements(dataset, decoded);
    if (differ.length > 0) {
        throw failure(`flp-decode's columns are not those of ${datasetFile}: ` +
                      `${differ[0]}; nothing written`);
    }
    return dataset;
}

// Each record still the file it was when the run began (|stamps|): a record
// file written to meanwhile (the service appending to it) may have been
// read further than its SHA-256, and its load would not say which bytes it
// holds.
function checkUnchanged(inputs, stamps) {
    inputs.forEach((name, i) => {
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
}

async function work(run, argv) {
    const o = parseArguments(argv);
    if (o.help) {
        process.stdout.write(`usage: ${usage}\n`);
        return;
    }
    const chunkBytes = chunkBytesOf(process.env.FLP_PARQUET_CHUNK_BYTES);
    refuseNotUtf8(o.out);  // the dataset would be made under another name
    const adding = o.append && holdsSomething(o.out);
    checkDoors(run.tools.doors, o.out, o.inputs, adding);
    checkStreams(o.out);
    checkInputs(o.inputs);
    const stamps = o.inputs.map(stampOf);
    if (!fs.existsSync(path.join(parquetFolder, 'node_modules', '@duckdb', 'node-api'))) {
        throw refuse(`@duckdb/node-api is not installed in ${parquetFolder} (make deps installs it)`);
    }
    const { target, mode } = targetOf(o.out);
    const dataset = await datasetOf(run);
    const loaded = adding ? await earlierLoads(run, o.out, target, dataset, o.compression) : [];
    const cuts = [...loaded.map((l) => l.size ?? 0), ...o.inputs.map((n) => sizeOf(n))];
    const hashing = hashes(o.inputs, cuts).then((hashOf) => {
        refuseLoaded(o.out, hashOf, loaded);
        return hashOf;
    });
    hashing.catch(() => {});  // said where it is awaited
    try {
        run.temporary = fs.mkdtempSync(path.join(path.dirname(target), '.flp-parquet-'));
    } catch (e) {
        throw failure(`cannot make a folder beside ${o.out}: ${reason(e)}`);
    }
    const folder = path.join(run.temporary, 'dataset');
    fs.mkdirSync(folder);
    if (mode !== null) fs.chmodSync(folder, mode);
    const writer = startWriter(run, o, dataset);
    const written = await sendChunks(run, o.inputs, writer, chunkBytes, hashing);
    await hashing;
    await writerEnded(writer);
    const { fixes, timeless, outside } = JSON.parse(written);
    if (fixes === '0') throw noFixes(JSON.parse(await flpDecode(run, ['--summary', '--json', '--', ...o.inputs])));
    const folders = fs.readdirSync(folder).filter((n) => n.startsWith('day='));
    if (!hasDay(folders) && !(adding && hasDay(fs.readdirSync(target)))) {
        throw refuse(`no fix with a day in the years 1 to 9999: day would read as text, not a DATE ` +
                     '(its only folder day=__HIVE_DEFAULT_PARTITION__); nothing written');
    }
    const hashOf = await hashing;
    checkUnchanged(o.inputs, stamps);
    commit(run, folder, target, o.out, adding, Object.entries(hashOf).map(([file, h]) =>
        ({ file, sha256: h.sha256, size: h.size })));
    removeTemporary(run);
    run.committedTo = o.out;
    process.stdout.write(shown(`${o.out}: ${summaryLine(fixes, String(folders.length), timeless, outside, adding)}\n`));
}

// Runs flp-parquet on |argv| (its arguments past the script's name); an
// error is one line, "flp-parquet: ...", and the exit status its own.
export async function main(argv) {
    const run = newRun(argv, process.env);
    installHandlers(run);
    try {
        await work(run, argv);
    } catch (e) {
        if (run.stopping) await new Promise(() => {});  // the signal's handler ends the process
        run.children.stopAll();
        undoParts(run);
        removeTemporary(run);
        run.say(`flp-parquet: ${e instanceof Stop ? e.message : firstLine(e.message ?? e)}\n`);
        process.exitCode = e instanceof Stop ? e.status : 1;
    }
}
