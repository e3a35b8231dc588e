/*
 * Renders operands, single instructions and a whole compiler's code plus its constant pool as
 * text, formatting each operand by its kind and looking constants up in the pool.
 */
#include "script/ir_format.h"

#include <cstdio>

std::string ir_format_operand(const ScriptCompiler& c, IrOperand op) {
    char buf[64];
    switch (op.kind()) {
    case OperandKind::Temp: std::snprintf(buf, sizeof buf, "T%u", temp_slot(op)); break;
    case OperandKind::Const:
        // An index outside the pool prints as "C<k>=?" instead of reading past the pool's end.
        if (const_index(op) < c.pool.size())
            std::snprintf(buf, sizeof buf, "C%u=%.17g", const_index(op), c.pool[const_index(op)]);
        else
            std::snprintf(buf, sizeof buf, "C%u=?", const_index(op));
        break;
    case OperandKind::StackArg: std::snprintf(buf, sizeof buf, "A+%u", op.value()); break;
    case OperandKind::ArgPointer: std::snprintf(buf, sizeof buf, "P+%u[%u]", op.value(), op.index); break;
    case OperandKind::Bound: std::snprintf(buf, sizeof buf, "B%u[%u]", op.value(), op.index); break;
    case OperandKind::LabelRef: std::snprintf(buf, sizeof buf, "L%u", op.value()); break;
    // Temp and FpuReg values are stored times 8, so both divide by 8 to show the slot or register
    // number; StackArg and ArgPointer show the raw byte offset.
    case OperandKind::FpuReg: std::snprintf(buf, sizeof buf, "ST%u", op.value() / 8); break;
    // Kinds with no case print the whole operand word as eight hex digits.
    default: std::snprintf(buf, sizeof buf, "?%08X", op.word); break;
    }
    return buf;
}

std::string ir_format_instruction(const ScriptCompiler& c, const IrInstruction& ins) {
    std::string line = ir_opcode_name(ins.opcode);
    // The callee word is wrapped as an operand with index 0, so it prints as A+<offset> or
    // B<index>[0].
    if (ins.opcode == IrOpcode::USERFUNC) line += "@" + ir_format_operand(c, IrOperand{ins.callee, 0});
    const char* separator = " ";
    // Absent operands are skipped, and the separator only becomes ", " after the first operand
    // printed, giving "MOV T0, C0=1".
    for (uint32_t k = 0; k < ScriptCompiler::operand_count(ins); ++k) {
        const IrOperand op = c.operand(ins, k);
        if (op.is_none()) continue;
        line += separator + ir_format_operand(c, op);
        separator = ", ";
    }
    return line;
}

std::string ir_listing(const ScriptCompiler& c) {
    std::string out;
    // The pool is printed with %.17g so every constant reads back as the same double, e.g. 0.1 as
    // 0.10000000000000001.
    for (const IrInstruction& ins : c.code) out += ir_format_instruction(c, ins) + "\n";
    out += "constants\n";
    char buf[64];
    for (size_t k = 0; k < c.pool.size(); ++k) {
        std::snprintf(buf, sizeof buf, "C%zu=%.17g\n", k, c.pool[k]);
        out += buf;
    }
    return out;
}
