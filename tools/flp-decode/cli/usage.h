/*
 * The usage text: what --help prints, and what a usage error on a terminal
 * is followed by. Made from the option table (option_table.h).
 */
#ifndef FLP_USAGE_H
#define FLP_USAGE_H

#include <string>

const std::string& usageText();

#endif  // FLP_USAGE_H
