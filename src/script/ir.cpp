#include "script/ir.h"

#include <cstddef>

namespace {

constexpr const char* kNames[] = {
    "NUL", "GOTO", "RETURN", "RND", "NRND", "NOP", "MOV", "NEGMOV", "NEQU0", "IF0", "IF1",
    "ABS", "SGN", "UNIT", "FLOOR", "CEIL", "ROUND0", "SIN", "COS", "TAN", "ASIN", "ACOS",
    "ATAN", "SQRT", "EXP", "FACT", "LOG",
    "*", "/", "%%", "+", "-", "<", "<=", ">", ">=", "==", "!=", "&&", "||",
    "POW", "MIN", "MAX", "FMOD", "ATAN2", "LOGB", "PEEK", "UNUSED47",
    "POKE", "POKETIMES", "POKESLASH", "POKEPERC", "POKEPLUS", "POKEMINUS", "USERFUNC",
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(IrOpcode::Count));

}  // namespace

const char* ir_opcode_name(IrOpcode op) {
    const auto n = static_cast<size_t>(op);
    return n < static_cast<size_t>(IrOpcode::Count) ? kNames[n] : "?";
}

uint8_t ir_precedence(IrOpcode op) {
    switch (op) {
    case IrOpcode::POW: return 0;
    case IrOpcode::MUL: case IrOpcode::DIV: case IrOpcode::MOD: return 1;
    case IrOpcode::ADD: case IrOpcode::SUB: return 2;
    case IrOpcode::LT: case IrOpcode::LE: case IrOpcode::GT: case IrOpcode::GE: return 3;
    case IrOpcode::EQ: case IrOpcode::NE: return 4;
    case IrOpcode::AND: return 5;
    case IrOpcode::OR: return 6;
    default: return 255;
    }
}
