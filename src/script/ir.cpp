/*
 * Expands the opcode and built-in row files into lookup tables, and answers name, precedence and
 * built-in queries from them.
 */
#include "script/ir.h"

#include <cstddef>
#include <iterator>

namespace {

struct OpcodeRow {
    const char* name;
    uint8_t precedence;
};

constexpr OpcodeRow kRows[] = {
#define IR_OPCODE(id, name, precedence) {name, precedence},
#include "script/ir_opcode_rows.h"
#undef IR_OPCODE
};
// The enum and this table expand the same rows, and the assertion keeps them the same length, so
// an opcode's number indexes its own row.
static_assert(std::size(kRows) == static_cast<size_t>(IrOpcode::Count));

const OpcodeRow* row_of(IrOpcode op) {
    const auto n = static_cast<size_t>(op);
    // A number outside the table, as a cast can produce, finds no row; the callers then answer "?"
    // or 255.
    return n < std::size(kRows) ? &kRows[n] : nullptr;
}

}  // namespace

const char* ir_opcode_name(IrOpcode op) {
    const OpcodeRow* row = row_of(op);
    return row ? row->name : "?";
}

uint8_t ir_precedence(IrOpcode op) {
    const OpcodeRow* row = row_of(op);
    return row ? row->precedence : 255;
}

std::span<const IrBuiltin> ir_builtins() {
    // Each row keeps the script name, the opcode, c_name turned into a string and the arity; the
    // function and value columns are not used here.
    static constexpr IrBuiltin kBuiltins[] = {
#define SCRIPT_BUILTIN(NAME, opcode, c_name, function, arity, value) {NAME, IrOpcode::opcode, #c_name, arity},
#include "script/builtin_rows.h"
#undef SCRIPT_BUILTIN
    };
    return kBuiltins;
}
