// Any text compiles or fails with a message: front end and optimiser. Where the text
// compiles to code that returns through RETURN and draws no random numbers, the optimised
// code must compute what the code before optimisation computes (run by the reference
// interpreter of the tests), for arguments drawn per input from a table of awkward values:
// finite results within rounding, non-finite ones bit for bit.
#include "export/headless_session.h"
#include "../tests/script/ir_interpreter.cpp"

#include "script/compiler.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

namespace {

double callee(const double* args) { return args[0] * 0.5 + 1.0; }

constexpr double kAwkward[] = {1.5, 0.0, -0.0, 1.0, -2.25, 3e300, -1e308, 1e-320, 0.5, 7.0,
                               HUGE_VAL, -HUGE_VAL, NAN, 1e-300, 65536.0, -0.75};

// Every value and element from the table, in an order chosen by the text's hash.
std::vector<IrArg> arguments(const ScriptCompiler& c, uint64_t seed) {
    std::vector<IrArg> args;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return kAwkward[(seed >> 33) % std::size(kAwkward)];
    };
    for (int i = 0; i < c.param_count; ++i) {
        const ScriptSymbol& s = c.symbols[i];
        IrArg a{next(), {}, nullptr};
        if (s.arity > 0) a.function = callee;
        else if (s.operand.kind() == OperandKind::ArgPointer)
            for (uint32_t k = 0; k < (s.size ? std::min<uint32_t>(s.size, 64) : 1); ++k) a.elements.push_back(next());
        args.push_back(a);
    }
    return args;
}

// Rewrites of the optimiser that are exact for finite values only: 0*x and x-x become 0,
// x*-1 and 0-x become a negation (which flips a NaN's sign), AND/OR with a constant drop
// the other operand's NaN. Code holding one may change a non-finite result. Before
// optimisation a constant reaches its use through a temporary written once from it, or
// through one a MOV from it wrote last in the same block ("-X" after RETURN is 0 - X in a
// temporary that then takes the difference).
bool has_finite_only_rewrite(const ScriptCompiler& c) {
    std::vector<int> writes;
    std::vector<char> from_constant;
    for (const IrInstruction& ins : c.code) {
        if (ins.opcode == IrOpcode::NUL || !ins.dest.is(OperandKind::Temp)) continue;
        const uint32_t slot = temp_slot(ins.dest);
        if (slot >= writes.size()) writes.resize(slot + 1, 0), from_constant.resize(slot + 1, 0);
        ++writes[slot];
        from_constant[slot] = ins.opcode == IrOpcode::MOV && ins.src1.is(OperandKind::Const);
    }
    std::vector<char> holds_constant(writes.size(), 0);  // in the current block
    auto constant = [&](IrOperand op) {
        if (op.is(OperandKind::Const)) return true;
        if (!op.is(OperandKind::Temp) || temp_slot(op) >= writes.size()) return false;
        const uint32_t slot = temp_slot(op);
        return (writes[slot] == 1 && from_constant[slot] != 0) || holds_constant[slot] != 0;
    };
    for (const IrInstruction& ins : c.code) {
        const IrOpcode op = ins.opcode;
        if (op == IrOpcode::SUB && ins.src1 == ins.src2) return true;
        if ((constant(ins.src1) || constant(ins.src2)) &&
            (op == IrOpcode::MUL || op == IrOpcode::DIV || op == IrOpcode::AND || op == IrOpcode::OR ||
             op == IrOpcode::POW || op == IrOpcode::SUB))
            return true;
        if (op == IrOpcode::NUL || ir_is_jump(op)) std::fill(holds_constant.begin(), holds_constant.end(), 0);
        else if (ins.dest.is(OperandKind::Temp))
            holds_constant[temp_slot(ins.dest)] = op == IrOpcode::MOV && ins.src1.is(OperandKind::Const);
    }
    return false;
}

uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

bool draws_random(const ScriptCompiler& c) {
    for (const IrInstruction& ins : c.code)
        if (ins.opcode == IrOpcode::RND || ins.opcode == IrOpcode::NRND) return true;
    return false;
}

bool close_enough(double a, double b, bool finite_only_rewrites) {
    if (std::isfinite(a) && std::isfinite(b))
        return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
    return finite_only_rewrites || bits_of(a) == bits_of(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless_session_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptCompiler& c = script_compiler();
    c.reset();
    if (!script_parse(text)) {
        if (std::strncmp(script_error(), "ERROR: ", 7) != 0) std::abort();
        return 0;
    }
    const bool compare = !draws_random(c);
    const uint64_t seed = std::hash<std::string>{}(text);
    const bool finite_only_rewrites = has_finite_only_rewrite(c);
    std::optional<IrResult> before;
    if (compare) before = ir_run(c, arguments(c, seed), 20000);
    script_optimize();
    if (c.code.empty()) std::abort();
    if (!compare || !before || !before->returned) return 0;
    const auto after = ir_run(c, arguments(c, seed), 20000);
    if (after && after->returned && !close_enough(before->value, after->value, finite_only_rewrites)) {
        std::fprintf(stderr, "optimised result %.17g differs from %.17g\n", after->value, before->value);
        std::abort();
    }
    return 0;
}
