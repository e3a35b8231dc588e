// corvane-cli script run: compile a script, run it in the script machine, print results.
#pragma once
#include "cli/command.h"

// args[0] is "run"; the rest: [--engine] [--bytes] [--repeat N] TEXT [ARG...].
int script_run_verb(const cli::Args& args);
