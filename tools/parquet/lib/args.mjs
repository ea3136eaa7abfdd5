// flp-parquet's command line and FLP_PARQUET_CHUNK_BYTES, read without
// touching a file.
import { refuse } from './errors.mjs';

export const usage = 'flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS...';

// The options come first; "--" (before or after OUT_DIR) ends them, and
// must come before a record whose name begins with "-": such a name
// without it is refused, as an option out of place may be. Returns
// { append, compression, help } or with OUT_DIR { ..., out, inputs }.
export function parseArguments(given) {
    const argv = [...given];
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
    // After a first "--", one right after OUT_DIR is the usage's second.
    const end = ended ? (o.inputs[0] === '--' ? 0 : -1) : o.inputs.indexOf('--');
    if (end >= 0) o.inputs.splice(end, 1);
    const dashed = o.inputs.slice(0, end < 0 ? (ended ? 0 : undefined) : end).find((n) => n.startsWith('-'));
    if (dashed !== undefined) {
        throw refuse(`${dashed}: an option after OUT_DIR, or a record whose name begins with "-" ` +
                     `(options come first; "--" before such names); usage: ${usage}`);
    }
    return o;
}

// The chunks' size: FLP_PARQUET_CHUNK_BYTES, bytes enough for the longest
// line (a file name of PATH_MAX, quoted) and a number node holds exactly,
// or 256 MB.
export function chunkBytesOf(value) {
    if (value === undefined || value === '') return 256e6;
    if (!/^[0-9]+$/.test(value) || Number(value) < 16384 || !Number.isSafeInteger(Number(value))) {
        throw refuse(`FLP_PARQUET_CHUNK_BYTES: '${value}' is not a number of bytes of at least 16384`);
    }
    return Number(value);
}
