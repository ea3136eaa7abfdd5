#include "doors/door_check.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "doors/file_id.h"

namespace {

std::string named(const Door& d) {
    return d.option + " " + d.path;
}

bool isStandard(const Door& d) {
    return d.path == "-";
}

FileTarget targetOf(const Door& d) {
    if (isStandard(d)) return descriptorTarget(d.output ? STDOUT_FILENO : STDIN_FILENO);
    return fileTarget(d.path);
}

// True when an existing output may be replaced or appended to: empty, or
// text of the door's kind.
bool ofItsKind(const Door& d) {
    const std::string head = fileHead(d.path);
    if (head.empty()) return true;  // nothing readable to lose; writing says why if it fails
    if (head.find('\0') != std::string::npos && d.isOwnKind == nullptr) return false;
    return d.isOwnKind == nullptr || d.isOwnKind(head);
}

// Why output |d| (at |t|) may not be written, or "".
std::string refusedOutput(const Door& d, const FileTarget& t, const std::vector<Door>& doors,
                          const std::vector<FileTarget>& targets, size_t self,
                          const DoorPolicy& policy) {
    for (size_t i = 0; i < doors.size(); ++i) {
        if (i == self || !sameTarget(t, targets[i])) continue;
        const Door& other = doors[i];
        if (!other.output) {
            return isStandard(other) ? named(d) + ": that is standard input; nothing written"
                                     : named(d) + ": that is an input file; nothing written";
        }
        if (isStandard(other)) return named(d) + ": that is standard output; nothing written";
        if (i < self) return named(other) + " and " + named(d) + " are one file; nothing written";
    }
    if (t.dangling) {
        return named(d) + ": a symlink to a file that does not exist; nothing written";
    }
    if (t.exists && !t.regular && !d.anyFileType) {
        struct stat st;
        const bool dir = stat(d.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return named(d) + (dir ? ": a directory" : ": not a regular file") + "; nothing written";
    }
    if (t.exists && t.regular && !policy.force && !ofItsKind(d)) {
        return named(d) + ": the file exists and is not " +
               (d.kind != nullptr ? d.kind : "of the kind written") +
               (d.appends ? "; not appending to it" : "; not replacing it") + " (" +
               policy.forceOption + " replaces it)";
    }
    return "";
}

}  // namespace

std::string fileHead(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return "";
    char head[4096];
    const size_t n = fread(head, 1, sizeof(head), f);
    fclose(f);
    return std::string(head, n);
}

std::string refusedDoor(const std::vector<Door>& doors, const DoorPolicy& policy) {
    std::vector<FileTarget> targets;
    for (const Door& d : doors) targets.push_back(targetOf(d));
    // Standard output is checked against the inputs first: it carries the
    // view or a report even where no option names it.
    for (size_t i = 0; i < doors.size(); ++i) {
        if (!doors[i].output || !isStandard(doors[i])) continue;
        for (size_t j = 0; j < doors.size(); ++j) {
            if (!doors[j].output && targets[i].regular && sameTarget(targets[i], targets[j])) {
                return "standard output is an input file; nothing written";
            }
        }
        for (size_t j = 0; j < i; ++j) {
            if (doors[j].output && isStandard(doors[j])) {
                return doors[j].option + " - and " + doors[i].option +
                       " -: one standard output; nothing written";
            }
        }
    }
    for (size_t i = 0; i < doors.size(); ++i) {
        const Door& d = doors[i];
        if (isStandard(d)) continue;
        if (!d.output) {
            struct stat st;
            if (stat(d.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                return "cannot read " + d.path + ": Is a directory";
            }
            continue;
        }
        const std::string why = refusedOutput(d, targets[i], doors, targets, i, policy);
        if (!why.empty()) return why;
    }
    return "";
}
