/*
 * Captures liblog output through its own logger hook, with verbose on.
 */
#ifndef KELTRA_TESTS_LOG_CAPTURE_H
#define KELTRA_TESTS_LOG_CAPTURE_H

#include <string>
#include <vector>

struct LogLine {
    int priority;
    std::string tag;
    std::string function;  // from the "func:line] " prefix
    int line;              // -1 when the prefix is missing
    std::string text;      // the message after the prefix
    std::string message;   // the whole message
};

// Installs the capturing logger, turns verbose on and forgets earlier lines.
void startLogCapture();
std::vector<LogLine> capturedLogs();

#endif  // KELTRA_TESTS_LOG_CAPTURE_H
