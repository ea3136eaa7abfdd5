/*
 * flp-decode's options, one row each: its names, the value it takes, how
 * that value is checked and sets Options, where the option stands in the
 * usage's synopsis, and its help. The parser (parse_options.cpp) and the
 * usage text (usage.cpp), and so the README's usage block, are made from
 * these rows: a new option is a new row.
 */
#ifndef FLP_OPTION_TABLE_H
#define FLP_OPTION_TABLE_H

#include <stddef.h>

#include <string>

#include "pipeline/options.h"

// What follows an option's name on the command line.
enum class Takes {
    Nothing,  // a switch
    Word,     // the next word, whatever it is ("-B" for --records), or "" at the end
    File,     // the next word, a file's name: "-" or a word that is no option
};

// How an option joins the one before it on its synopsis line.
enum class Join {
    Own,     // "[--gap SECONDS]": brackets of its own
    Or,      // "[--summary | --log FILE]": one or the other, in the brackets before
    Inside,  // "[--table [--wide]]": goes with the one before, in its brackets
};

// An option as read: its name (the row's first) and the word after it
// ("" for a switch, or when the words end).
struct Given {
    const char* name;
    std::string value;
};

struct OptionRow {
    const char* names[2];  // "-j", "--jobs"; the second may be null
    const char* metavar;   // its value in the usage ("N", "1.0|1.1"); null for a switch
    Takes takes;
    // Named once only: a second would silently take the first one's place
    // (a switch, --has, whose flags add up, or an export may come again).
    bool once;
    // Checks the value and sets what the option says; the usage error, or "".
    std::string (*set)(const Given& given, Options* o);
    int line;  // the synopsis line it is on, from 1; 0: left out of the usage
    Join join;
    // The help, lines that start at column 15 ("\n" first: the names stand
    // on a line of their own); null: told in the help of the row before,
    // after whose names these come.
    const char* help;
};

struct OptionRows {
    const OptionRow* first;
    const OptionRow* last;
    const OptionRow* begin() const { return first; }
    const OptionRow* end() const { return last; }
};

// Every option, in the order of the usage's help.
OptionRows optionRows();

// The row of the option named |name| (either of its names), or null.
const OptionRow* findOption(const std::string& name);

#endif  // FLP_OPTION_TABLE_H
