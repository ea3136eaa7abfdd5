/*
 * Signals at the doors. A file-size limit (SIGXFSZ) is a write error like
 * any other (EFBIG: said, exit 2), not a silent death; SIGINT, SIGTERM,
 * SIGHUP and SIGPIPE remove the temporaries still being written, then end
 * the process as the signal would have, as sort and rsync do.
 */
#ifndef DOORS_SIGNALS_H
#define DOORS_SIGNALS_H

// Once, at the start of a tool's main().
void installDoorSignals();

// Memory that cannot be had ends |tool| as a signal does, never in an
// abort: the temporaries still held are removed (an output being replaced
// keeps its old bytes), one line says it, with the limit of the address
// space (ulimit -v) where there is one, and the exit status is 2. Once, at
// the start of main(); |tool| stays valid.
void installOutOfMemoryEnd(const char* tool);

// A temporary file being written, removed if a signal ends the process
// before it is released. At most kHeldTemporaries at once.
constexpr int kHeldTemporaries = 16;
bool holdTemporary(const char* path);
void releaseTemporary(const char* path);

#endif  // DOORS_SIGNALS_H
