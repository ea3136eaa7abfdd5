// The command line and FLP_PARQUET_CHUNK_BYTES (lib/args.mjs).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { chunkBytesOf, parseArguments, usage } from '../lib/args.mjs';
import { Stop } from '../lib/errors.mjs';

const parsed = [
    { argv: ['ds', 'r.bin'], want: { append: false, compression: 'zstd', out: 'ds', inputs: ['r.bin'] } },
    { argv: ['--append', 'ds', 'a', 'b'], want: { append: true, compression: 'zstd', out: 'ds', inputs: ['a', 'b'] } },
    { argv: ['--snappy', '--append', 'ds', 'a'], want: { append: true, compression: 'snappy', out: 'ds', inputs: ['a'] } },
    { argv: ['--', '-ds', '-r.bin'], want: { append: false, compression: 'zstd', out: '-ds', inputs: ['-r.bin'] } },
    // both of the usage's "--": before OUT_DIR and after it
    { argv: ['--', '-ds', '--', '-r.bin'], want: { append: false, compression: 'zstd', out: '-ds', inputs: ['-r.bin'] } },
    { argv: ['--append', '--', 'ds', '--', '--'], want: { append: true, compression: 'zstd', out: 'ds', inputs: ['--'] } },
    { argv: ['--', 'ds', 'a.bin', '--'], want: { append: false, compression: 'zstd', out: 'ds', inputs: ['a.bin', '--'] } },
    { argv: ['ds', '--', '-r.bin', '--'], want: { append: false, compression: 'zstd', out: 'ds', inputs: ['-r.bin', '--'] } },
    { argv: ['ds', 'a', '--', '-b'], want: { append: false, compression: 'zstd', out: 'ds', inputs: ['a', '-b'] } },
    { argv: ['-', 'r.bin'], want: { append: false, compression: 'zstd', out: '-', inputs: ['r.bin'] } },
    { argv: ['--help'], want: { append: false, compression: 'zstd', help: true } },
    { argv: ['--help', 'whatever', '--bogus'], want: { append: false, compression: 'zstd', help: true } },
];
for (const { argv, want } of parsed) {
    test(`parseArguments ${JSON.stringify(argv)}`, () => {
        assert.deepEqual(parseArguments(argv), want);
    });
}

test('parseArguments leaves its argument as it was', () => {
    const argv = ['--append', 'ds', '--', 'r.bin'];
    parseArguments(argv);
    assert.deepEqual(argv, ['--append', 'ds', '--', 'r.bin']);
});

const refused = [
    { argv: [], line: `usage: ${usage}` },
    { argv: ['ds'], line: `usage: ${usage}` },
    { argv: ['--append', 'ds'], line: `usage: ${usage}` },
    { argv: ['--gzip', 'ds', 'r.bin'], line: `unknown option --gzip; usage: ${usage}` },
    { argv: ['ds', '--append', 'r.bin'], line: '--append: an option after OUT_DIR, or a record whose name begins with "-" ' +
        `(options come first; "--" before such names); usage: ${usage}` },
    { argv: ['ds', '-'], line: '-: an option after OUT_DIR, or a record whose name begins with "-" ' +
        `(options come first; "--" before such names); usage: ${usage}` },
    { argv: ['ds', 'r.bin', '-x.bin', '--', '-y.bin'], line: '-x.bin: an option after OUT_DIR, or a record whose name ' +
        `begins with "-" (options come first; "--" before such names); usage: ${usage}` },
];
for (const { argv, line } of refused) {
    test(`parseArguments refuses ${JSON.stringify(argv)}`, () => {
        assert.throws(() => parseArguments(argv), (e) => e instanceof Stop && e.status === 2 && e.message === line);
    });
}

test('usage', () => {
    assert.equal(usage, 'flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS...');
});

const sizes = [
    { value: undefined, want: 256e6 }, { value: '', want: 256e6 }, { value: '16384', want: 16384 },
    { value: '99999', want: 99999 }, { value: '9007199254740991', want: 9007199254740991 },
];
for (const { value, want } of sizes) {
    test(`chunkBytesOf ${JSON.stringify(value)}`, () => assert.equal(chunkBytesOf(value), want));
}
for (const value of ['abc', '10k', '0', '330', '-5', '16383', '99999999999999999999', '9007199254740992', ' 16384', '1e6']) {
    test(`chunkBytesOf refuses ${JSON.stringify(value)}`, () => {
        assert.throws(() => chunkBytesOf(value), (e) => e instanceof Stop && e.status === 2 &&
            e.message === `FLP_PARQUET_CHUNK_BYTES: '${value}' is not a number of bytes of at least 16384`);
    });
}
