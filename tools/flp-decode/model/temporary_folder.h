/*
 * Where flp-decode keeps what does not fit in memory (the track's spill
 * file, the summary's values): $TMPDIR, or /tmp where it is unset or
 * empty. Said in a message where such a file cannot be made or written.
 */
#ifndef FLP_TEMPORARY_FOLDER_H
#define FLP_TEMPORARY_FOLDER_H

#include <stdlib.h>

#include <string>

inline std::string temporaryFolder() {
    const char* dir = getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

#endif  // FLP_TEMPORARY_FOLDER_H
