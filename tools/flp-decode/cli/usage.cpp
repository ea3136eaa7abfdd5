#include "cli/usage.h"

#include <stddef.h>

#include <algorithm>
#include <vector>

#include "cli/option_table.h"

namespace {

const char kCommand[] = "usage: flp-decode ";
const char kOperands[] = "[FILE...]";  // after the options of the last line

const char kAbout[] =
        "Decodes FLP batch records (log code 0x1D4C, 1780 bytes each): files of\n"
        "committed records one after the other, single records, or standard input\n"
        "(no FILE, or -).\n";

const char kExitStatus[] =
        "Exit status: 0 when every record decoded (or --lenient), 1 on a bad record\n"
        "(every good record before it is still written), 2 on a usage, input or\n"
        "output error.\n";

constexpr size_t kHelpColumn = 14;  // where the help of an option starts

// A name as the usage shows it: with its value's metavar.
std::string shown(const char* name, const OptionRow& row) {
    return row.metavar != nullptr ? std::string(name) + " " + row.metavar : name;
}

// The synopsis: each line's options in the table's order, after the
// command (the first line) or under its options.
std::string synopsis() {
    int lines = 0;
    for (const OptionRow& row : optionRows()) lines = std::max(lines, row.line);
    std::string text;
    for (int line = 1; line <= lines; ++line) {
        std::string words;
        bool open = false;  // a bracket waits to be closed
        for (const OptionRow& row : optionRows()) {
            if (row.line != line) continue;
            const std::string piece = shown(row.names[0], row);
            if (row.join == Join::Or) {
                words += " | " + piece;
            } else if (row.join == Join::Inside) {
                words += " [" + piece + "]";
            } else {
                if (open) words += "]";
                words += (words.empty() ? "[" : " [") + piece;
                open = true;
            }
        }
        if (open) words += "]";
        if (line == lines) words += std::string(words.empty() ? "" : " ") + kOperands;
        text += (line == 1 ? std::string(kCommand) : std::string(sizeof(kCommand) - 1, ' ')) +
                words + "\n";
    }
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos) return lines;
        at = end + 1;
    }
}

// An option's help: its names (and those of the rows after it that have
// no help of their own), then the lines of its help at kHelpColumn.
std::string help() {
    struct Entry {
        std::string names;
        std::string help;
    };
    std::vector<Entry> entries;
    for (const OptionRow& row : optionRows()) {
        if (row.line == 0) continue;
        std::string names;
        for (const char* name : row.names) {
            if (name != nullptr) names += (names.empty() ? "" : ", ") + shown(name, row);
        }
        if (row.help != nullptr || entries.empty()) {
            entries.push_back(Entry{names, row.help != nullptr ? row.help : ""});
        } else {
            entries.back().names += ", " + names;
        }
    }
    std::string text;
    for (const Entry& e : entries) {
        const std::vector<std::string> lines = linesOf(e.help);
        std::string first = "  " + e.names;
        if (!lines[0].empty()) {  // the help's first line beside the names
            first.append(std::max(kHelpColumn, first.size() + 2) - first.size(), ' ');
        }
        text += first + lines[0] + "\n";
        for (size_t i = 1; i < lines.size(); ++i) {
            text += std::string(kHelpColumn, ' ') + lines[i] + "\n";
        }
    }
    return text;
}

}  // namespace

const std::string& usageText() {
    static const std::string text = synopsis() + "\n" + kAbout + "\n" + help() + "\n" + kExitStatus;
    return text;
}
