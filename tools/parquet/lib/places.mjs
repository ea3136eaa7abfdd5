// Where flp-parquet finds the tools it runs: FLP_DECODE and FLP_DOORS name
// them, else the host build's. The one place that knows the build's layout.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// tools/parquet, where flp-parquet's files are.
export const parquetFolder = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const kBuild = path.join(parquetFolder, '..', '..', 'build', 'host');
const kDecode = ['tools', 'flp-decode', 'flp-decode'];
const kDoors = ['common', 'doors', 'flp-doors'];

// { decode, doors }: the programs a run uses under |env|.
export function toolsOf(env) {
    return {
        decode: env.FLP_DECODE || path.join(kBuild, ...kDecode),
        doors: env.FLP_DOORS || path.join(kBuild, ...kDoors),
    };
}
