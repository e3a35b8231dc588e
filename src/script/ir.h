// The script compiler's intermediate form: operands, instructions and the opcode set.
// The front end produces it, the optimiser rewrites it in place and the x87 emitter turns
// it into machine code.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The opcodes (script/ir_opcode_rows.h); their numbers are fixed: the optimiser and the
// emitter test ranges of them.
enum class IrOpcode : uint32_t {
#define IR_OPCODE(id, name, precedence) id,
#include "script/ir_opcode_rows.h"
#undef IR_OPCODE
    Count
};

constexpr uint32_t ir_op_number(IrOpcode op) { return static_cast<uint32_t>(op); }

// The name of an opcode as it appears in compiler messages and in `script ir` listings
// ("%%" for the modulo operator, "ROUND0" for INT).
const char* ir_opcode_name(IrOpcode op);

// Binding level of a binary operator: 0 for "^" (POW), 1..6 for the operators, 255 for
// every other opcode.
uint8_t ir_precedence(IrOpcode op);

// A built-in function as scripts name it ("ATN"), the opcode it calls with `arity`
// arguments, and the word C generated from a script calls it by ("atn").
struct IrBuiltin {
    std::string_view name;
    IrOpcode op;
    std::string_view c_name;
    uint32_t arity;
};
// The rows of script/builtin_rows.h. LOG has a second row for its two-argument form
// (LOGB): the parser takes a name's first row and picks the opcode by the count.
std::span<const IrBuiltin> ir_builtins();

// Range helpers used by the passes and the emitter.
constexpr bool ir_is_unary_builtin(IrOpcode op) {
    return op >= IrOpcode::ABS && op <= IrOpcode::LOG;
}
constexpr bool ir_is_comparison_or_logic(IrOpcode op) {  // result is exactly 0 or 1
    return op >= IrOpcode::LT && op <= IrOpcode::OR;
}
constexpr bool ir_is_poke(IrOpcode op) {
    return op >= IrOpcode::POKE && op <= IrOpcode::POKEMINUS;
}
constexpr bool ir_is_jump(IrOpcode op) {
    return op == IrOpcode::GOTO || op == IrOpcode::IF0 || op == IrOpcode::IF1;
}

// Operand kinds live in the top 4 bits of the operand word.
enum class OperandKind : uint32_t {
    Temp = 1,         // value: slot number * 8
    Const = 2,        // value: pool index * 8 (the word 0x20000001 is NoOperand)
    StackArg = 4,     // value: byte offset of a by-value argument or a function pointer
    LabelRef = 8,     // value: label number
    FpuReg = 9,       // value: x87 register number * 8 (after register assignment)
    ArgPointer = 0xA, // value: byte offset of the pointer to a by-reference argument or array
    Bound = 0xB,      // value: index in the installed binding table
};

constexpr uint32_t kNoOperandWord = 0x20000001;

struct IrOperand {
    uint32_t word = kNoOperandWord;  // kind << 28 | value
    uint32_t index = 0;              // element number for array accesses, else 0

    static constexpr IrOperand make(OperandKind kind, uint32_t value, uint32_t index = 0) {
        return IrOperand{(static_cast<uint32_t>(kind) << 28) | (value & 0x0FFFFFFFu), index};
    }
    constexpr OperandKind kind() const { return static_cast<OperandKind>(word >> 28); }
    constexpr uint32_t value() const { return word & 0x0FFFFFFFu; }
    constexpr bool is_none() const { return word == kNoOperandWord; }
    // True for a real operand of this kind (NoOperand is not a Const).
    constexpr bool is(OperandKind k) const { return !is_none() && kind() == k; }

    friend constexpr bool operator==(const IrOperand&, const IrOperand&) = default;
};

constexpr IrOperand kNoOperand{};

constexpr IrOperand temp_operand(uint32_t slot) { return IrOperand::make(OperandKind::Temp, slot * 8); }
constexpr IrOperand const_operand(uint32_t pool_index) {
    return IrOperand::make(OperandKind::Const, pool_index * 8);
}
constexpr IrOperand label_operand(uint32_t label) { return IrOperand::make(OperandKind::LabelRef, label); }
constexpr uint32_t temp_slot(IrOperand op) { return op.value() / 8; }
constexpr uint32_t const_index(IrOperand op) { return op.value() / 8; }

struct IrInstruction {
    IrOpcode opcode = IrOpcode::NUL;
    uint32_t callee = 0;       // USERFUNC: operand word of the called function (StackArg or Bound)
    uint32_t arg_count = 0;    // number of source operands
    IrOperand dest;            // result, or NoOperand
    IrOperand src1;
    IrOperand src2;
    uint32_t extra_start = 0;  // index in the extra-operand table of operand 3 and beyond
};

// A name known to the compiler: parameter, host binding or local.
struct ScriptSymbol {
    IrOperand operand;   // index 0
    uint32_t size = 0;   // array size, 0 for scalars
    int32_t arity = -1;  // -1 for a variable, n >= 1 for a function of n arguments
};
