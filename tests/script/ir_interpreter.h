// A reference interpreter of the compiler's intermediate form, so tests can check what a
// script computes before and after optimisation without the machine.
#pragma once

#include "script/compiler.h"

#include <optional>
#include <vector>

// One argument, in parameter-list order.
struct IrArg {
    double value = 0.0;                // value parameter
    std::vector<double> elements;      // reference parameter (one element) or array
    ScriptHostFunction function = nullptr;
};

struct IrResult {
    double value;
    bool returned;                     // ended at RETURN rather than at the end of the code
    std::vector<IrArg> args;           // arguments after the run (references, arrays)
};

// Runs the current instruction list; nullopt when it runs out of steps or ends at a label.
// Temporaries start at 0; RND and NRND draw from a generator seeded with 2.
std::optional<IrResult> ir_run(const ScriptCompiler& c, std::vector<IrArg> args, long max_steps = 1000000);
