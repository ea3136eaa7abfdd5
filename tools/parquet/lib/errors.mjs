// How flp-parquet says an error: one line, "flp-parquet: LINE", with its
// exit status (2 for a refusal or a usage error, 1 for a failure on the way).
export class Stop extends Error {
    constructor(line, status) {
        super(line);
        this.status = status;
    }
}
export const refuse = (line) => new Stop(line, 2);
export const failure = (line) => new Stop(line, 1);
export const firstLine = (text) => String(text).trim().split('\n')[0];

// The system's reason for a failed file operation, as strerror words it.
const kReasons = Object.freeze({
    ENOENT: 'No such file or directory', EACCES: 'Permission denied', ENOTDIR: 'Not a directory',
    EROFS: 'Read-only file system', ENOSPC: 'No space left on device', EEXIST: 'File exists',
});
export const reason = (e) => kReasons[e.code] ?? firstLine(e.message);

// |text| as a terminal may show it (the tools' one rule, as flp-decode's
// shown_name.h): each control character of a line, C0 and DEL as \xNN and
// C1 as \u0080 to \u009f, so that a name cannot act on the terminal. The
// lines' own newlines are kept.
export const shown = (text) => String(text).split('\n').map((line) => line.replace(
    /[\u0000-\u001f\u007f-\u009f]/g, (c) => {
        const n = c.charCodeAt(0);
        return n >= 0x80 ? `\\u${n.toString(16).padStart(4, '0')}` : `\\x${n.toString(16).padStart(2, '0')}`;
    })).join('\n');
