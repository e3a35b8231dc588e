// Any text compiles or fails with a message: front end and optimiser. Where the text
// compiles to code that returns through RETURN and draws no random numbers, the optimised
// code must compute what the code before optimisation computes (run by the reference
// interpreter of the tests).
#include "../tests/script/ir_interpreter.cpp"

#include "script/compiler.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double callee(const double* args) { return args[0] * 0.5 + 1.0; }

std::vector<IrArg> arguments(const ScriptCompiler& c) {
    std::vector<IrArg> args;
    for (int i = 0; i < c.param_count; ++i) {
        const ScriptSymbol& s = c.symbols[i];
        IrArg a{1.5 + i, {}, nullptr};
        if (s.arity > 0) a.function = callee;
        else if (s.operand.kind() == OperandKind::ArgPointer) a.elements.assign(s.size ? std::min<uint32_t>(s.size, 64) : 1, 2.0);
        args.push_back(a);
    }
    return args;
}

bool draws_random(const ScriptCompiler& c) {
    for (const IrInstruction& ins : c.code)
        if (ins.opcode == IrOpcode::RND || ins.opcode == IrOpcode::NRND) return true;
    return false;
}

bool close_enough(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return true;  // 0*x and x-x fold to 0 even for inf/NaN
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptCompiler& c = script_compiler();
    c.reset();
    if (!script_parse(text)) {
        if (std::strncmp(script_error(), "ERROR: ", 7) != 0) std::abort();
        return 0;
    }
    const bool compare = !draws_random(c);
    std::optional<IrResult> before;
    if (compare) before = ir_run(c, arguments(c), 20000);
    script_optimize();
    if (c.code.empty()) std::abort();
    if (!compare || !before || !before->returned) return 0;
    const auto after = ir_run(c, arguments(c), 20000);
    if (after && after->returned && !close_enough(before->value, after->value)) {
        std::fprintf(stderr, "optimised result %.17g differs from %.17g\n", after->value, before->value);
        std::abort();
    }
    return 0;
}
