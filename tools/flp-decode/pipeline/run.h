/*
 * flp-decode's work, for the command line (cli/main.cpp), the tests and the
 * fuzzer alike: the options in, the exit status out.
 */
#ifndef FLP_RUN_H
#define FLP_RUN_H

#include <string>

#include "pipeline/options.h"

// Checks every door of the run (pipeline/run_doors.h), decodes every input
// through the filters into the view, the summary, the log report and the
// track, then writes the exports. Messages go to stderr. Returns the exit
// status: 0 done, 1 a bad record (strict), 2 a usage, input or output error.
int run(const Options& options);

// --schema: the view's column types, for the engines that read it.
int printSchema(const Options& options);

// Writes |text| (the usage) to standard output: 0, or 2 on a write error,
// said.
int printText(const std::string& text);

#endif  // FLP_RUN_H
