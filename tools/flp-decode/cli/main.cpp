// flp-decode: reads committed FLP batch records and shows them as a table,
// JSON, JSON Lines or CSV, sums them up, sets them beside the library's log
// lines, draws the track as SVG and writes it as GPX, KML or GeoJSON.
//
// The command line only: the words into Options (parse_options.h), then
// the work (pipeline/run.h), which the tests and the fuzzer call too.
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/parse_options.h"
#include "cli/usage.h"
#include "doors/signals.h"
#include "doors/words_stream.h"
#include "pipeline/run.h"

int main(int argc, char** argv) {
    installDoorSignals();
    installOutOfMemoryEnd("flp-decode");
    ParsedOptions parsed = parseOptions(argc, argv);
    Options& o = parsed.options;
    if (!parsed.error.empty()) {  // never into a file the command line names (2>> r.bin)
        sayOn(wordsDescriptor(std::vector<std::string>(argv + 1, argv + argc)),
              "flp-decode: " + parsed.error + " (flp-decode --help shows the usage)");
        return 2;
    }
    if (o.help) return printText(usageText());
    if (!o.schema.empty()) return printSchema(o);
    if (o.inputs.empty()) {
        if (isatty(STDIN_FILENO)) {
            fputs(usageText().c_str(), stderr);
            return 2;
        }
        o.inputs.push_back(Input{"-", "<stdin>"});
    }
    return run(o);
}
