#include "cli/parse_options.h"

#include <set>

#include "cli/option_table.h"

namespace {

// What the options ask that cannot be done together, the first that
// fails is said; "" when none.
std::string checkOptions(const Options& o) {
    if (o.summary && !o.logPath.empty()) return "--summary and --log: choose one";
    // A null formatOption means no format word was given: --summary alone passes, --summary --json
    // passes, --summary --csv is refused.
    if ((o.summary || !o.logPath.empty()) && o.formatOption != nullptr &&
        o.view.format != TextFormat::Json) {
        return std::string(o.summary ? "--summary" : "--log") + " is text, or JSON with --json";
    }
    if (o.view.wide && o.view.format != TextFormat::Table) return "--wide goes with the table";
    if (o.filters.since && o.filters.until && o.filters.sinceMillis > o.filters.untilMillis) {
        return "--since is after --until: no time lies between them";
    }
    for (const ExportRequest& x : o.exports) {
        if (x.path == "-" && o.reportOut()) {
            // With no format word the report is the table, so the message says --table though the
            // user never typed it.
            const char* what = o.summary                   ? "--summary"
                               : !o.logPath.empty()        ? "--log"
                               : o.formatOption != nullptr ? o.formatOption
                                                           : "--table";
            return std::string(x.kind->option) + " -: standard output carries the " + what +
                   " report; name a file for the export";
        }
    }
    return "";
}

// A word that can be a file's name: "-", or any but an empty one or an
// option.
bool namesFile(const char* word) {
    return word[0] != '\0' && (word[0] != '-' || word[1] == '\0');
}

}  // namespace

ParsedOptions parseOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    std::string& error = parsed.error;
    bool optionsDone = false;
    std::set<const OptionRow*> given;  // the options named so far that go once
    for (int i = 1; i < argc && error.empty() && !o.help; ++i) {
        const std::string a = argv[i];
        if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
            for (const Input& in : o.inputs) {
                if (a == "-" && in.path == "-") error = "standard input named twice";
            }
            o.inputs.push_back(Input{a, a == "-" ? "<stdin>" : a});
            continue;
        }
        if (a == "--") {
            optionsDone = true;
            continue;
        }
        const OptionRow* row = findOption(a);
        std::string value;
        if (row == nullptr) {
            error = "unknown option '" + a + "'";
        } else if (row->once && !given.insert(row).second) {
            error = "option " + a + " given twice: name it once";
        } else if (row->takes == Takes::File && (i + 1 >= argc || !namesFile(argv[i + 1]))) {
            error = "option " + a + " requires FILE";
        } else {
            if (row->takes != Takes::Nothing && i + 1 < argc) value = argv[++i];
            error = row->set(Given{row->names[0], value}, &o);
        }
    }
    if (o.help) return parsed;
    if (error.empty()) error = checkOptions(o);
    o.view.fileColumn = o.inputs.size() > 1;
    return parsed;
}
