/*
 * A file replaced whole or not at all: written into a temporary beside it,
 * renamed into place once whole, so that a failed or interrupted write
 * leaves what was there before. The file keeps its mode (a new one gets
 * 0666 less the umask, as any new file) and, where the user may keep them,
 * its owner and group; a file the user may not write is not replaced. A
 * file with other hard links is replaced by a new one: its other names
 * keep the old bytes; a symlink is written through, as
 * cp writes through it: the file it names is replaced and the link kept.
 * The temporary is held against signals (signals.h) while it exists.
 */
#ifndef DOORS_REPLACING_FILE_H
#define DOORS_REPLACING_FILE_H

#include <string>

struct ReplacingFile {
    std::string path;       // the file replaced: a symlink's target
    std::string temporary;  // ".TOOL-XXXXXX" beside it
    int fd = -1;
};

// Opens the temporary for |path|, named after |tool| (".flp-decode-XXXXXX",
// which fits wherever |path|'s name fits). 0, or the errno of why not.
int openReplacing(const std::string& path, const char* tool, ReplacingFile* file);
// Syncs the temporary to the disk, closes it, renames it over the file and
// syncs the folder, so that after a power loss the file is either the old
// one or the new one whole. 0, or the errno (the temporary is then removed,
// and the old file is as it was unless the folder's sync failed).
int commitReplacing(ReplacingFile* file);
// Closes and removes the temporary; the file stays as it was.
void abandonReplacing(ReplacingFile* file);

#endif  // DOORS_REPLACING_FILE_H
