/*
 * The usage text: what --help prints, and what a usage error is followed by.
 */
#ifndef FLP_USAGE_H
#define FLP_USAGE_H

extern const char kUsage[];

#endif  // FLP_USAGE_H
