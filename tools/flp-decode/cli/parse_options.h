/*
 * The command line read into Options: words only; nothing is opened or
 * checked here but the words themselves.
 */
#ifndef FLP_PARSE_OPTIONS_H
#define FLP_PARSE_OPTIONS_H

#include <string>

#include "pipeline/options.h"

// The options, or in |error| why they are not usable.
struct ParsedOptions {
    Options options;
    std::string error;
};

ParsedOptions parseOptions(int argc, const char* const* argv);

#endif  // FLP_PARSE_OPTIONS_H
