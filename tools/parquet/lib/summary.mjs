// What flp-parquet says at the end of a run, and where there was nothing
// to write: pure functions of the counts.
import { refuse } from './errors.mjs';

export const plural = (n, one, many) => `${n} ${n === '1' ? one : many}`;

// The line after "OUT_DIR: " of a run that wrote |fixes| (counts as text,
// as DuckDB's account gives them).
export function summaryLine(fixes, days, timeless, outside, adding) {
    const beyond = timeless === '0' ? ''
        : `; ${plural(timeless, 'fix', 'fixes')} with a time beyond DuckDB's TIMESTAMP, ` +
          'written with a null time and day, in day=__HIVE_DEFAULT_PARTITION__ (timestamp_ms holds it)';
    const calendar = outside === '0' ? ''
        : `; ${plural(outside, 'fix', 'fixes')} outside the years 1 to 9999, ` +
          'written with a null day, in day=__HIVE_DEFAULT_PARTITION__ (time holds it)';
    return `${adding ? 'added ' : ''}${fixes} fixes in ${plural(days, 'day folder', 'day folders')} of Parquet` +
        `${beyond}${calendar}`;
}

// Why there is nothing to write, from flp-decode --summary --json of the
// records: they hold no fix.
export function noFixes(summary) {
    const what = (i) => i.records === 0 ? 'no records'
        : `${i.records} record${i.records === 1 ? '' : 's'}, ${i.records === 1 ? 'empty' : 'all empty'}`;
    if (summary.inputs.length === 1) {
        const i = summary.inputs[0];
        return refuse(`${i.name} holds ${what(i)}: no fixes; nothing written`);
    }
    return refuse(`no fixes in ${summary.inputs.map((i) => `${i.name} (${what(i)})`).join(', ')}; nothing written`);
}

// Whether folder names |names| hold a day= folder of a DATE.
export const hasDay = (names) => names.some((n) => /^day=\d{4}-\d\d-\d\d$/.test(n));
