/*
 * Where a tool's own words (its errors, its usage) go: standard error,
 * unless that is one of the files the command line names (2>> records.bin),
 * which they must not be written into; then standard output where that is
 * none of them; else nowhere.
 */
#ifndef DOORS_WORDS_STREAM_H
#define DOORS_WORDS_STREAM_H

#include <string>
#include <vector>

// Whether descriptor |fd| is a regular file one of |names| names.
bool descriptorIsNamed(int fd, const std::vector<std::string>& names);
// 2, 1, or -1 for nowhere, as above.
int wordsDescriptor(const std::vector<std::string>& names);
// One line to descriptor |fd| (nothing when it is -1), whole or not at all,
// its control characters escaped (shown_name.h): a line that names a file
// cannot act on the terminal.
void sayOn(int fd, const std::string& line);

#endif  // DOORS_WORDS_STREAM_H
