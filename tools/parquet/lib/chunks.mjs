// flp-decode's CSV view to the DuckDB step in chunks of whole lines: GNU
// split cuts them (the data never passes through node), each a file of its
// own in the run's temporary folder.
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { failure, firstLine } from './errors.mjs';

// How many chunks the DuckDB step writes at a time.
export const kAtOnce = 2;

const kFilter = fileURLToPath(new URL('./chunk_filter.sh', import.meta.url));

// The flp-decode that writes the CSV view of |inputs|, on up to four
// threads of |cores| (on one, the view through a pipe is slower than
// DuckDB): { command, args }.
export function decoderCommand(decode, inputs, cores) {
    return { command: decode, args: ['--csv', '-j', String(Math.min(4, cores)), '--', ...inputs] };
}

// The split that cuts its standard input into |folder|/chunk-NNNNNN of
// about |chunkBytes| of whole lines, running chunk_filter.sh on each:
// { command, args, env }.
export function splitterCommand(chunkBytes, folder, env) {
    return {
        command: 'split',
        args: ['-C', String(chunkBytes), '-a', '6', '-d', '--filter', 'exec sh "$FLP_PARQUET_CHUNK_FILTER"', '-',
               path.join(folder, 'chunk-')],
        env: { ...env, FLP_PARQUET_CHUNK_FILTER: kFilter },
    };
}

// Sends the CSV view of |inputs| to the DuckDB step |writer| in chunks of
// |chunkBytes|: split says each one's name on its descriptor 3 and waits on
// its descriptor 4 before it writes the next, so that one chunk is cut
// while DuckDB reads the kAtOnce before and no more than kAtOnce + 1 are on
// disk at once. |hashing| resolves to the inputs' hashes, sent with the
// first chunk. Resolves to DuckDB's account of what it wrote.
export async function sendChunks(run, inputs, writer, chunkBytes, hashing) {
    const d = decoderCommand(run.tools.decode, inputs, os.availableParallelism());
    const decoder = run.children.start(d.command, d.args, { collect: false });
    const s = splitterCommand(chunkBytes, run.temporary, process.env);
    const splitter = spawn(s.command, s.args,
                           { stdio: [decoder.stdout, 'ignore', 'pipe', 'pipe', 'pipe'], detached: true, env: s.env });
    run.children.track(splitter, { group: true });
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
    const sp = await splitter.ended;
    if (sp.status !== 0) {
        // split's own line ("split: write error: REASON") or the filter's
        // (REASON): the system's reason, said with the folder it wrote in.
        const said = firstLine(sp.stderr).split(': ').pop();
        throw failure(`cannot write the CSV view's chunks in ${path.dirname(run.temporary)}: ` +
                      (said || `split ended with ${sp.signal ?? `status ${sp.status}`}`));
    }
    const de = await decoder.ended;
    if (de.status !== 0) {
        throw failure(firstLine(de.stderr) || `${run.tools.decode} --csv ended with ${de.signal ?? `status ${de.status}`}`);
    }
    for (; unanswered > 0; unanswered -= 1) await answer('its chunk was written');
    writer.stdin.end();
    return answer('its account');
}
