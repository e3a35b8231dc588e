// Liveness of an operand after an instruction, shared by the optimiser and the emitter.
#include "script/liveness.h"

bool ir_reads(const ScriptCompiler& c, const IrInstruction& ins, IrOperand x) {
    if (ins.opcode == IrOpcode::NUL) return false;
    // A computed-index access may touch any element of its array.
    if ((ins.opcode == IrOpcode::PEEK || ir_is_poke(ins.opcode)) && ins.src1.word == x.word &&
        (x.is(OperandKind::ArgPointer) || x.is(OperandKind::Bound)))
        return true;
    const uint32_t n = ScriptCompiler::operand_count(ins);
    for (uint32_t k = 1; k < n; ++k)
        if (c.operand(ins, k) == x) return true;
    return false;
}

bool ir_writes(const IrInstruction& ins, IrOperand x) {
    return ins.opcode != IrOpcode::NUL && !ins.dest.is_none() && ins.dest == x;
}

Liveness::Liveness(const ScriptCompiler& c) : c_(c) { refresh(); }

void Liveness::refresh() {
    positions_ = c_.label_positions();
    stamps_.assign(positions_.size(), 0);
    stamp_ = 0;
}

bool Liveness::live_after(size_t i, IrOperand x) {
    if (++stamp_ == 0) {
        stamps_.assign(stamps_.size(), 0);
        stamp_ = 1;
    }
    const bool memory = x.is(OperandKind::ArgPointer) || x.is(OperandKind::Bound);
    const size_t n = c_.code.size();
    pending_.clear();
    pending_.push_back(i + 1);
    while (!pending_.empty()) {
        size_t j = pending_.back();
        pending_.pop_back();
        for (;; ++j) {
            if (j == i) break;
            if (j >= n) {
                if (memory) return true;
                break;
            }
            if (removed_ && (*removed_)[j]) continue;
            const IrInstruction& ins = c_.code[j];
            if (ir_reads(c_, ins, x)) return true;
            if (ir_is_jump(ins.opcode)) follow(ins.src1.value());
            if (ins.opcode == IrOpcode::GOTO || ins.opcode == IrOpcode::RETURN) {
                if (memory) return true;
                break;
            }
            if (ir_writes(ins, x)) break;
        }
    }
    return false;
}

void Liveness::follow(uint32_t label) {
    if (label >= positions_.size() || positions_[label] < 0 || stamps_[label] == stamp_) return;
    stamps_[label] = stamp_;
    pending_.push_back(static_cast<size_t>(positions_[label]));
}

bool ir_live_after(const ScriptCompiler& c, size_t i, IrOperand x) {
    Liveness liveness(c);
    return liveness.live_after(i, x);
}
