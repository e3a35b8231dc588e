// corvane-cli subcommands. Each lives in its own cmd_*.cpp and registers itself with a
// static CliCommand; main() dispatches on the first argument.
#pragma once
#include <string>
#include <vector>

#include "cli/options.h"

struct LoadReport;

namespace cli {

struct CliCommand {
    const char* name;         // first word on the command line
    std::vector<Form> forms;  // its ways of being called, each a line of --help

    CliCommand(const char* name, std::vector<Form> forms);
};

const std::vector<const CliCommand*>& commands();

// Prints "corvane-cli: <message>" to stderr and returns 1, the exit code for bad input.
int fail(const std::string& message);

// Loads a project file into the document and prints "corvane-cli: warning: ..." to
// stderr for each kind of data the load dropped. False, with `error`, when the file cannot
// be read or is not a project file.
bool load_project(const std::string& path, std::string& error, LoadReport& report);
// A warning on standard error for each ':' name that more than one operator bears.
void warn_name_clashes(const std::string& path);

// Strict number parsing for arguments: the whole text must be the number.
bool parse_double(const std::string& text, double& out);
bool parse_long(const std::string& text, long& out, int base = 10);

}  // namespace cli
