// corvane-cli script run: compile a script, run it in the script machine, print results.
#pragma once
#include "cli/command.h"

#include <string>

// Compiles the script and runs it with the arguments after it.
int script_run_verb(const cli::Options& o);

// The script text an argument gives: "-" reads standard input, "@FILE" reads the file
// (a command-line argument cannot hold the longest scripts), anything else is the text
// itself. False with a message when it cannot be read or is longer than a script may be.
bool script_text_of(const std::string& given, std::string& text, std::string& error);
