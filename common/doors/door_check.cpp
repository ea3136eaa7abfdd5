/*
 * Judges a whole set of doors at once and returns the first refusal found, or one of kNone. Each
 * door is first resolved to a FileTarget, held at the same index as its door, and the clash tests
 * compare those targets, not path strings. Standard streams are then judged, next inputs that
 * share a stream, and last each named door in turn, outputs through refusedOutput. The checks open
 * files only to read their first bytes and create nothing, so a refusal leaves the disk as it was.
 */
#include "doors/door_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "doors/file_id.h"

namespace {

// How a message names a door: "--gpx a.gpx", or the path alone when no option was given.
std::string named(const Door& d) {
    return d.option.empty() ? d.path : d.option + " " + d.path;
}

bool isStandard(const Door& d) {
    return d.path == "-";
}

// An explicit stream number wins, and it is the only way a door can mean standard error. Callers
// test isStandard first, since the default says nothing about a door with a real path.
int streamOf(const Door& d) {
    if (d.stream >= 0) return d.stream;
    return d.output ? STDOUT_FILENO : STDIN_FILENO;
}

const char* streamName(int fd) {
    switch (fd) {
        case STDIN_FILENO: return "standard input";
        case STDOUT_FILENO: return "standard output";
        case STDERR_FILENO: return "standard error";
        default: return "a standard stream";
    }
}

FileTarget targetOf(const Door& d, const DoorPolicy& policy) {
    // A stream named by path (/dev/stdin, /dev/fd/3) is looked up in the
    // process checked, not in this one (flp-doors' own streams differ).
    const int named = isStandard(d) || policy.streamsDir == nullptr ? -1 : streamNamed(d.path);
    if (named >= 0) {
        FileTarget t = fileTarget(std::string(policy.streamsDir) + "/" + std::to_string(named));
        // The descriptor can't be looked up, so a made-up name such as "<descriptor 3>" stands in
        // as its resolved path. Two doors on the same number still carry the same name.
        if (!t.exists) t.resolved = "<descriptor " + std::to_string(named) + ">";
        return t;
    }
    if (!isStandard(d)) return fileTarget(d.path);
    const int fd = streamOf(d);
    if (policy.streamsDir == nullptr) return descriptorTarget(fd);
    FileTarget t = fileTarget(std::string(policy.streamsDir) + "/" + std::to_string(fd));
    if (!t.exists) {  // a stream that is closed, or a process we may not look at
        // Starts from a fresh target so that nothing of the failed lookup remains beside the
        // made-up name, for example "<standard output>".
        t = FileTarget();
        t.resolved = std::string("<") + streamName(fd) + ">";
    }
    return t;
}

DoorRefusal refusal(DoorFault fault, size_t door, int other, const std::string& why,
                    const std::string& line) {
    DoorRefusal r;
    r.fault = fault;
    // Kept as int because -1 means "no door" in DoorRefusal.
    r.door = static_cast<int>(door);
    r.other = other;
    r.why = why;
    r.line = line;
    return r;
}

// The one line for door |d| refused for |why|.
std::string lineOf(const Door& d, const std::string& why) {
    return named(d) + ": " + why + "; nothing written";
}

// Why the existing file of output |d| is not of its kind, or "".
std::string kindFault(const Door& d) {
    if (d.kindFault != nullptr) return d.kindFault(d.path);
    const std::string head = fileHead(d.path);
    // An empty existing file passes here too, whatever kind the door writes.
    if (head.empty()) return "";  // nothing readable to lose; writing says why if it fails
    const bool own =
            d.isOwnKind != nullptr ? d.isOwnKind(head) : head.find('\0') == std::string::npos;
    if (own) return "";
    return std::string("the file exists and is not ") +
           (d.kind != nullptr ? d.kind : "of the kind written");
}

// True when the directory |path| holds nothing but "." and "..".
bool isEmptyDirectory(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    // A folder that can't be opened counts as not empty, so it is refused instead of being taken
    // as free.
    if (dir == nullptr) return false;
    bool empty = true;
    while (const struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

// Why output |d| (at |t|) may not be written, or a refusal of kNone.
DoorRefusal refusedOutput(const Door& d, const FileTarget& t, const std::vector<Door>& doors,
                          const std::vector<FileTarget>& targets, size_t self,
                          const DoorPolicy& policy) {
    // A character device (/dev/null, a terminal) holds nothing a write
    // could harm: it is never "one file" with another door.
    for (size_t i = 0; i < doors.size() && !t.charDevice; ++i) {
        if (i == self || !sameTarget(t, targets[i])) continue;
        const Door& other = doors[i];
        const int o = static_cast<int>(i);
        // A clash with an input is refused wherever that input stands in the list. Standard input
        // is reported as kIsStream, a named input as kIsInput.
        if (!other.output) {
            const std::string why = isStandard(other)
                                            ? std::string("that is ") + streamName(streamOf(other))
                                            : "that is an input file";
            return refusal(isStandard(other) ? DoorFault::kIsStream : DoorFault::kIsInput, self, o,
                           why, lineOf(d, why));
        }
        // Comes before the test of order below, so a standard stream clashes from any position,
        // including the compared-only ones refusedAppending lists after its door.
        if (isStandard(other)) {
            const std::string why = std::string("that is ") + streamName(streamOf(other));
            return refusal(DoorFault::kIsStream, self, o, why, lineOf(d, why));
        }
        // Two ordinary outputs on one file are reported once, at the later one: with doors 0 and 1
        // alike, door 0 passes this test and door 1 is refused with other = 0. A compared-only
        // door is never judged itself, so its clash must be caught here whatever its index.
        if (i < self || other.comparedOnly) {
            return refusal(DoorFault::kSameAsOutput, self, o, "one file with " + named(other),
                           named(other) + " and " + named(d) + " are one file; nothing written");
        }
    }
    if (t.dangling) {
        const std::string why = "a symlink to a file that does not exist";
        return refusal(DoorFault::kDangling, self, -1, why, lineOf(d, why));
    }
    struct stat st;
    const bool dir = t.exists && stat(d.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // A folder door is settled in this block and never reaches the kind check, so force does not
    // let it take a folder that holds something.
    if (d.folder) {
        if (t.exists && !dir) {
            return refusal(DoorFault::kNotFolder, self, -1, "not a folder",
                           lineOf(d, "not a folder"));
        }
        if (dir && !isEmptyDirectory(d.path)) {
            const std::string why = "exists and is not an empty folder";
            return refusal(DoorFault::kFolderNotEmpty, self, -1, why, lineOf(d, why));
        }
        return DoorRefusal();
    }
    if (t.exists && !t.regular && !d.anyFileType) {
        return dir ? refusal(DoorFault::kDirectory, self, -1, "a directory",
                             lineOf(d, "a directory"))
                   : refusal(DoorFault::kNotRegular, self, -1, "not a regular file",
                             lineOf(d, "not a regular file"));
    }
    // Force skips only this check. Clashes, dangling links and wrong file types have been refused
    // above regardless of it.
    if (t.exists && t.regular && !policy.force) {
        const std::string why = kindFault(d);
        if (!why.empty()) {
            std::string line = named(d) + ": " + why +
                               (d.appends ? "; not appending to it" : "; not replacing it");
            if (policy.forceOption != nullptr)
                line += std::string(" (") + policy.forceOption + " replaces it)";
            return refusal(DoorFault::kNotOfItsKind, self, -1, why, line);
        }
    }
    return DoorRefusal();
}

}  // namespace

std::string fileHead(const std::string& path) {
    // O_NONBLOCK makes opening a FIFO return at once with no writer; the fstat below then keeps
    // anything but a regular file from being read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat st;
    std::string head;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char bytes[4096];
        size_t n = 0;
        // A read may return fewer bytes than asked, so it repeats until the buffer is full, the
        // file ends or a read fails. What was read before a failure is kept.
        while (n < sizeof(bytes)) {
            const ssize_t got = read(fd, bytes + n, sizeof(bytes) - n);
            if (got <= 0) break;
            n += static_cast<size_t>(got);
        }
        // Assigned by length, so NUL bytes survive; kindFault looks for them to tell text from
        // other data.
        head.assign(bytes, n);
    }
    close(fd);
    return head;
}

const char* doorFaultName(DoorFault fault) {
    switch (fault) {
        case DoorFault::kNone: return "none";
        case DoorFault::kStreamIsInput: return "stream-is-input";
        case DoorFault::kOneStream: return "one-stream";
        case DoorFault::kInputIsDirectory: return "input-is-directory";
        case DoorFault::kIsInput: return "is-input";
        case DoorFault::kIsStream: return "is-stream";
        case DoorFault::kSameAsOutput: return "same-as-output";
        case DoorFault::kDangling: return "dangling";
        case DoorFault::kDirectory: return "directory";
        case DoorFault::kNotRegular: return "not-regular";
        case DoorFault::kNotOfItsKind: return "not-of-its-kind";
        case DoorFault::kNotFolder: return "not-folder";
        case DoorFault::kFolderNotEmpty: return "folder-not-empty";
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can warn
    // when a new fault lacks a name.
    return "unknown";
}

DoorRefusal doorRefusal(const std::vector<Door>& doors, const DoorPolicy& policy) {
    std::vector<FileTarget> targets;
    for (const Door& d : doors) targets.push_back(targetOf(d, policy));
    // Standard output (and error) is checked against the inputs first: it
    // carries the view or a report even where no option names it.
    for (size_t i = 0; i < doors.size(); ++i) {
        const Door& d = doors[i];
        if (!d.output || !isStandard(d) || d.comparedOnly) continue;
        const std::string stream = streamName(streamOf(d));
        for (size_t j = 0; j < doors.size(); ++j) {
            // Only a regular file counts: "tool a > a" is refused, while a terminal serving as
            // both input and output passes.
            if (!doors[j].output && targets[i].regular && sameTarget(targets[i], targets[j])) {
                return refusal(DoorFault::kStreamIsInput, i, static_cast<int>(j),
                               "is an input file", stream + " is an input file; nothing written");
            }
        }
        // Compares stream numbers, not targets. "--gpx - --csv -" both give 1 and are refused, but
        // output and error sent to one terminal stay two streams.
        for (size_t j = 0; j < i; ++j) {
            if (doors[j].output && isStandard(doors[j]) && streamOf(doors[j]) == streamOf(d)) {
                return refusal(DoorFault::kOneStream, i, static_cast<int>(j), "one " + stream,
                               doors[j].option + " - and " + d.option + " -: one " + stream +
                                       "; nothing written");
            }
        }
    }
    // A stream (a pipe, a FIFO, a terminal) can be read once: two inputs
    // that are one stream would leave the second empty.
    for (size_t i = 0; i < doors.size(); ++i) {
        // One regular file given as two inputs passes, and a missing input is left for the read to
        // report.
        if (doors[i].output || doors[i].comparedOnly || !targets[i].exists || targets[i].regular) {
            continue;
        }
        for (size_t j = 0; j < i; ++j) {
            if (!doors[j].output && sameTarget(targets[i], targets[j])) {
                const auto name = [](const Door& d) {
                    return isStandard(d) ? std::string("standard input") : d.option + " " + d.path;
                };
                return refusal(DoorFault::kOneStream, i, static_cast<int>(j), "one stream",
                               name(doors[j]) + " and " + name(doors[i]) +
                                       " are one stream, which can be read once; nothing read");
            }
        }
    }
    for (size_t i = 0; i < doors.size(); ++i) {
        const Door& d = doors[i];
        // Standard doors were dealt with in the loops above. Skipped doors still count, because
        // refusedOutput compares against the full list.
        if (isStandard(d) || d.comparedOnly) continue;
        if (!d.output) {
            struct stat st;
            // stat follows symlinks, so a link to a directory is refused as well. If stat fails,
            // the input passes here.
            if (stat(d.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                return refusal(DoorFault::kInputIsDirectory, i, -1, "Is a directory",
                               "cannot read " + d.path + ": Is a directory");
            }
            continue;
        }
        DoorRefusal why = refusedOutput(d, targets[i], doors, targets, i, policy);
        if (why.fault != DoorFault::kNone) return why;
    }
    return DoorRefusal();
}

std::string refusedDoor(const std::vector<Door>& doors, const DoorPolicy& policy) {
    // Every refusal built above carries a non-empty line and the default one an empty line, so ""
    // means exactly kNone.
    return doorRefusal(doors, policy).line;
}
