/*
 * Executes a compiled instruction list directly, one instruction per step, so tests can check what
 * a script computes. Interpreter maps parameter offsets to the supplied arguments and keeps
 * temporaries in a map that reads 0 until written. It draws RND and NRND from a linear
 * congruential generator. run moves a program counter through the code, jumping by label
 * positions, and stops at RETURN, at the end of the code, or after max_steps. Array and reference
 * operands go through element, which rejects out-of-range indices; POKE opcodes read, combine and
 * store an element, and USERFUNC calls a bound or parameter function with its evaluated arguments.
 */
#include "ir_interpreter.h"

#include "script/compiler_internal.h"

#include <cmath>
#include <map>

namespace {

class Interpreter {
public:
    Interpreter(const ScriptCompiler& c, std::vector<IrArg> args) : c_(c), args_(std::move(args)) {
        // Operands name parameters by stack offset, so each offset is mapped to its argument
        // index. Parameters with no supplied argument stay unmapped, and arg() on them throws from
        // map::at.
        for (int i = 0; i < c.param_count && i < static_cast<int>(args_.size()); ++i)
            by_offset_[c.symbols[i].operand.value()] = i;
    }

    std::optional<IrResult> run(long max_steps) {
        // A GOTO or a taken IF sets pc to the label's instruction index and skips the increment
        // via continue.
        const std::vector<int32_t> labels = c_.label_positions();
        size_t pc = 0;
        for (long step = 0; step < max_steps; ++step) {
            // Running off the end is a normal finish; finish takes the result from the last
            // instruction.
            if (pc >= c_.code.size()) return finish();
            const IrInstruction& ins = c_.code[pc];
            switch (ins.opcode) {
            case IrOpcode::NUL: break;
            case IrOpcode::GOTO: pc = labels[ins.src1.value()]; continue;
            case IrOpcode::IF0:
            case IrOpcode::IF1:
                // Comparing (value == 0) with (opcode == IF0) covers both cases: IF0 jumps on zero
                // and IF1 on nonzero.
                if ((read(ins.src2) == 0.0) == (ins.opcode == IrOpcode::IF0)) {
                    pc = labels[ins.src1.value()];
                    continue;
                }
                break;
            case IrOpcode::RETURN: return IrResult{read(ins.src1), true, args_};
            // next_random yields 0..32767, so RND lies in [0, 1) and NRND in [-1, 1).
            case IrOpcode::RND: write(ins.dest, next_random() / 32768.0); break;
            case IrOpcode::NRND: write(ins.dest, (next_random() - 16384) / 16384.0); break;
            case IrOpcode::MOV: write(ins.dest, read(ins.src1)); break;
            case IrOpcode::NEGMOV: write(ins.dest, -read(ins.src1)); break;
            case IrOpcode::PEEK: write(ins.dest, element(ins.src1, read(ins.src2), nullptr)); break;
            case IrOpcode::USERFUNC: write(ins.dest, call(ins)); break;
            default:
                // Other opcodes use the compiler's own fold_operation, so interpreted results
                // match constant folding. A missing second operand is passed as 0.
                if (ir_is_poke(ins.opcode)) poke(ins);
                else write(ins.dest, script_detail::fold_operation(ins.opcode, read(ins.src1),
                                                                   ins.src2.is_none() ? 0.0 : read(ins.src2)));
            }
            ++pc;
        }
        // Running out of steps returns nullopt, so a script that loops forever cannot hang the
        // test.
        return std::nullopt;
    }

private:
    const ScriptCompiler& c_;
    std::vector<IrArg> args_;
    std::map<uint32_t, int> by_offset_;
    std::map<uint32_t, double> temps_;
    uint32_t seed_ = 2;

    std::optional<IrResult> finish() {
        const IrInstruction& last = c_.code.back();
        // Ending on a NUL means the code ends at a label, which gives no result.
        if (last.opcode == IrOpcode::NUL) return std::nullopt;
        // Only a Temp or StackArg destination holds the result; any other ending gives value 0
        // with returned false.
        const bool has_value = last.dest.is(OperandKind::Temp) || last.dest.is(OperandKind::StackArg);
        return IrResult{has_value ? read(last.dest) : 0.0, false, args_};
    }

    int next_random() {
        // Starting from seed 2, the next seed is 2*214013+5062022 = 5490048, and 5490048 >> 17 =
        // 41, so the first RND gives 41/32768.
        seed_ = seed_ * 214013u + 5062022u;
        return static_cast<int>(seed_ >> 17);
    }

    IrArg& arg(IrOperand op) { return args_.at(by_offset_.at(op.value())); }

    // The element `index` of the array behind `array`; out-of-range reads give 0 and
    // writes are skipped.
    double element(IrOperand array, double index, const double* store) {
        std::vector<double>* elements = nullptr;
        double* bound = nullptr;
        size_t size = 0;
        if (array.is(OperandKind::ArgPointer)) {
            elements = &arg(array).elements;
            size = elements->size();
        } else if (array.is(OperandKind::Bound)) {
            bound = c_.bindings[array.value()].object;
            size = parse_binding_signature(c_.bindings[array.value()].signature).size;
        }
        // The index is rounded with nearbyint under the current rounding mode. The negated range
        // test also rejects NaN.
        const double i = std::nearbyint(index);
        if (!(i >= 0.0 && i < static_cast<double>(size))) return 0.0;
        // Argument arrays and reference cells live in IrArg::elements, while bound arrays live in
        // the host object.
        double& e = elements ? (*elements)[static_cast<size_t>(i)] : bound[static_cast<size_t>(i)];
        if (store) e = *store;
        return e;
    }

    double read(IrOperand op) {
        switch (op.kind()) {
        // operator[] inserts a zero, which gives temporaries their starting value of 0.
        case OperandKind::Temp: return temps_[temp_slot(op)];
        case OperandKind::Const: return c_.pool.at(const_index(op));
        case OperandKind::StackArg: return arg(op).value;
        case OperandKind::ArgPointer:
        // The element index is the constant carried in the operand, as in P+0[2].
        case OperandKind::Bound: return element(op, op.index, nullptr);
        default: return 0.0;
        }
    }

    void write(IrOperand op, double v) {
        switch (op.kind()) {
        case OperandKind::Temp: temps_[temp_slot(op)] = v; break;
        case OperandKind::StackArg: arg(op).value = v; break;
        case OperandKind::ArgPointer:
        case OperandKind::Bound: element(op, op.index, &v); break;
        default: break;
        }
    }

    void poke(const IrInstruction& ins) {
        const double index = read(ins.src2);
        // The stored value is the first operand in the extra list at extra_start; the index comes
        // from src2.
        const double v = read(c_.extra[ins.extra_start]);
        const double old = element(ins.src1, index, nullptr);
        // The table maps opcodes counted from POKE, in order, to plain store, *, /, %, + and -.
        // The old element is read first, combined with the value, then written back.
        static constexpr IrOpcode kOps[] = {IrOpcode::MOV, IrOpcode::MUL, IrOpcode::DIV,
                                            IrOpcode::MOD, IrOpcode::ADD, IrOpcode::SUB};
        const IrOpcode op = kOps[static_cast<int>(ins.opcode) - static_cast<int>(IrOpcode::POKE)];
        const double result = op == IrOpcode::MOV ? v : script_detail::fold_operation(op, old, v);
        element(ins.src1, index, &result);
    }

    double call(const IrInstruction& ins) {
        std::vector<double> values;
        // Call arguments are operands 1 through arg_count, all evaluated before the function is
        // chosen and called.
        for (uint32_t k = 1; k <= ins.arg_count; ++k) values.push_back(read(c_.operand(ins, k)));
        const IrOperand callee{ins.callee, 0};
        // A Bound callee indexes the binding table; otherwise the callee is a function parameter
        // found by its offset.
        const ScriptHostFunction fn = callee.is(OperandKind::Bound) ? c_.bindings[callee.value()].function
                                                                    : arg(callee).function;
        return fn(values.data());
    }
};

}  // namespace

// A fresh Interpreter per call means temporaries, argument copies and the RND seed start over on
// each run.
std::optional<IrResult> ir_run(const ScriptCompiler& c, std::vector<IrArg> args, long max_steps) {
    return Interpreter(c, std::move(args)).run(max_steps);
}
