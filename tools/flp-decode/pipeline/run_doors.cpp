#include "pipeline/run_doors.h"

#include <stdio.h>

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
    const std::string why = refusedDoor(doorsOf(o), policy);
    if (why.empty()) return true;
    fprintf(stderr, "flp-decode: %s\n", why.c_str());
    return false;
}
