// flp-parquet [--append] [--snappy] [--] OUT_DIR [--] RECORDS...: committed records
// to Parquet files partitioned by day (UTC),
// OUT_DIR/day=YYYY-MM-DD/<uuid>.parquet, for Spark, Trino, BigQuery, Polars
// and DuckDB itself. tools/parquet/flp-parquet runs it.
//
// Its files are checked first through the door policy every tool uses
// (flp-doors; lib/doors.mjs): the records are inputs, OUT_DIR a folder
// still to be made or empty (or with --append a dataset), standard output
// and error are neither. Then, in a temporary folder beside OUT_DIR
// (.flp-parquet-XXXXXX): flp-decode writes the fixes as its CSV view, cut
// into chunks by split (lib/chunks.mjs), and DuckDB (write_parquet.mjs, a
// process of its own) reads each with the types of the dataset's columns
// (dataset.json, held against flp-decode --schema json: lib/schema.mjs) and
// writes it into the dataset, with each input's name and SHA-256 on its
// rows (lib/hashing.mjs). The dataset is renamed into place once whole, or
// into an empty OUT_DIR or with --append its files are moved into OUT_DIR's,
// and the load file that lists them (lib/loads.mjs) is written last
// (lib/commit.mjs). A failure, SIGINT, SIGTERM or SIGHUP removes the
// temporary folder: OUT_DIR is the whole dataset or is left as it was;
// after a kill -9 the next --append removes the parts no load lists. An
// error is one line on standard error: 2 for a refusal or a usage error, 1
// for a failure on the way.
//
// FLP_DECODE names flp-decode, FLP_DOORS flp-doors (default: the host
// build's, lib/places.mjs), FLP_PARQUET_CHUNK_BYTES the chunks' size (256 MB).
import { main } from './lib/main.mjs';

main(process.argv.slice(2));
