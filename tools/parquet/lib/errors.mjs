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
