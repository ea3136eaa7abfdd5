/*
 * -j N: the serial reading run in parallel, for a text view of a regular
 * file. The file is cut into chunks of records; each job reads its chunk
 * (and the record after it, which the lenient torn-record test looks at)
 * with pread, decodes it with the serial path's own test of a record
 * (decodeStreamRecord), filters it and formats it into a view and buffer
 * of its own (or, for --summary, into a summary of its chunk, merged in
 * order). Nothing mutable is shared: the main thread only appends the
 * jobs' text in order. The first chunk holding a bad or truncated record
 * is handed back to the serial path from its first byte, which then reads
 * on to the end, so that checks, messages and exit status are the serial
 * path's own.
 */
#ifndef FLP_PARALLEL_VIEW_H
#define FLP_PARALLEL_VIEW_H

#include <stdio.h>

#include "decode/record_decoder.h"
#include "pipeline/filters.h"
#include "pipeline/record_pipeline.h"
#include "pipeline/sinks.h"

struct ParallelReading {
    int jobs;
    const DecodeOptions& decode;
    const Filters& filters;
    bool lenient;
    size_t chunkRecords = 512;  // some 7 MB of CSV
    // --summary: each job summarises its chunk in place of the view, and
    // the parts are taken in order.
    SummarySink* summary = nullptr;
};

// Decodes |in|, a regular file, from its current offset, into |view| (and
// through |pipeline|, which holds |view|, from a chunk that is not whole).
StreamResult decodeInParallel(FILE* in, const ParallelReading& how, ViewSink* view,
                              RecordPipeline* pipeline, Output* out);

#endif  // FLP_PARALLEL_VIEW_H
