#include "pipeline/run_doors.h"

#include <stdio.h>

#include "doors/words_stream.h"

std::vector<Door> doorsOf(const Options& o) {
    std::vector<Door> doors;
    for (const Input& in : o.inputs) {
        Door d;
        d.option = "input";
        d.path = in.path;
        doors.push_back(d);
    }
    if (!o.logPath.empty()) {
        Door d;
        d.option = "--log";
        d.path = o.logPath;
        doors.push_back(d);
    }
    // Standard output always carries something: the view, a report, or
    // the exports' summaries, where no export is written to it.
    Door standardOutput;
    standardOutput.option = "standard output";
    standardOutput.path = "-";
    standardOutput.output = true;
    standardOutput.anyFileType = true;
    if (!o.exportToStdout()) doors.push_back(standardOutput);
    // Standard error carries the messages: never an input, never an export.
    Door standardError;
    standardError.option = "standard error";
    standardError.path = "-";
    standardError.output = true;
    standardError.appends = true;
    standardError.anyFileType = true;
    standardError.stream = 2;
    doors.push_back(standardError);
    for (const ExportRequest& x : o.exports) {
        Door d;
        d.option = x.kind->option;
        d.path = x.path;
        d.output = true;
        d.kind = x.kind->kind;
        d.isOwnKind = x.kind->isOwnKind;
        d.anyFileType = x.path == "-";
        doors.push_back(d);
    }
    return doors;
}

bool doorsHold(const Options& o) {
    DoorPolicy policy;
    policy.force = o.force;
    const std::vector<Door> doors = doorsOf(o);
    const DoorRefusal refusal = doorRefusal(doors, policy);
    if (refusal.fault == DoorFault::kNone) return true;
    // Where standard error is the file at fault, the message would land in
    // it: it goes to standard output instead, and nowhere when that is one
    // of the files named too.
    const auto isStderr = [&](int i) {
        return i >= 0 && doors[static_cast<size_t>(i)].stream == 2;
    };
    std::vector<std::string> names;
    for (const Door& d : doors) {
        if (d.path != "-") names.push_back(d.path);
    }
    int to = wordsDescriptor(names);
    if (to == 2 && (isStderr(refusal.door) || isStderr(refusal.other))) {
        to = descriptorIsNamed(1, names) ? -1 : 1;
    }
    fflush(stdout);
    sayOn(to, "flp-decode: " + refusal.line);
    return false;
}
