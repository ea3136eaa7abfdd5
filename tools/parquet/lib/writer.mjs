// The DuckDB step as flp-parquet sees it: write_parquet.mjs, a process of
// its own, started on a run's temporary folder, or asked what a dataset
// holds.
import path from 'node:path';
import { failure, firstLine, refuse } from './errors.mjs';
import { kAtOnce } from './chunks.mjs';
import { parquetFolder } from './places.mjs';
import { describedColumns } from './schema.mjs';

const kWriter = path.join(parquetFolder, 'write_parquet.mjs');

// The DuckDB step of |run|, writing into its temporary folder's dataset
// the columns of |dataset| (dataset.json) in |o|.compression.
export function startWriter(run, o, dataset) {
    const options = { columns: dataset.columns, compression: o.compression, atOnce: kAtOnce,
                      file: o.inputs.length === 1 ? o.inputs[0] : null };
    const writer = run.children.start(process.execPath, [kWriter, 'write',
        path.join(run.temporary, 'dataset'), path.join(run.temporary, 'spill'), JSON.stringify(options)],
        { input: 'pipe', collect: false });
    const said = [];
    writer.stderr.on('data', (b) => said.push(b));
    writer.said = () => Buffer.concat(said).toString();
    writer.stdin.on('error', () => {});  // an early end is said by its status
    return writer;
}

// Waits for |writer| to end; a Stop where it failed.
export async function writerEnded(writer) {
    const r = await writer.ended;
    if (r.status !== 0) {
        throw failure(firstLine(writer.said()) || `DuckDB ended with ${r.signal ?? `status ${r.status}`}`);
    }
}

// Why the dataset |out| cannot be added to, as write_parquet.mjs loaded
// answered |held|: null where it can. Its parts must all have the columns
// of |dataset|, and |compression|.
export function refusalOf(out, held, dataset, compression) {
    if (held.columns.join(', ') !== describedColumns(dataset).join(', ')) {
        return `${out}: its columns are not those flp-parquet writes (${held.columns.join(', ')}); nothing written`;
    }
    if (!held.alike) return `${out}: its part-files do not all have the same columns; nothing written`;
    const theirs = held.compressions.map((c) => c.toLowerCase());
    if (theirs.length > 1) return `${out}: its part-files are ${theirs.join(' and ')}, mixed; nothing written`;
    if (theirs.join() !== compression) {
        const flag = compression === 'zstd' ? 'with --snappy' : 'without --snappy';
        return `${out}: its part-files are ${theirs[0]}, this run would write ${compression} ` +
               `(append ${flag}); nothing written`;
    }
    return null;
}

// In --append, what |out| holds already: the columns of each of its parts
// must be those this run writes, its compression this run's. Resolves to
// the inputs it holds, [{ file, file_sha256 }].
export async function readLoaded(run, out, dataset, compression) {
    const r = await run.children.run(process.execPath, [kWriter, 'loaded', out]);
    if (r.status !== 0) {
        throw refuse(`${out}: not a dataset of flp-parquet (${firstLine(r.stderr)}); nothing written`);
    }
    const held = JSON.parse(r.stdout);
    const refusal = refusalOf(out, held, dataset, compression);
    if (refusal !== null) throw refuse(refusal);
    return held.loaded;
}
