// Text form of the intermediate code, for `corvane-cli script ir` and tests.
#pragma once

#include "script/compiler.h"

#include <string>

// T<n>, C<k>=<value>, A+<offset>, P+<offset>[<index>], B<index>[<element>], L<n>, ST<n>.
std::string ir_format_operand(const ScriptCompiler& c, IrOperand op);
// "MOV T0, C0=1": the opcode name (USERFUNC with "@callee"), then the operands present.
std::string ir_format_instruction(const ScriptCompiler& c, const IrInstruction& ins);
// Every instruction on its own line, then "constants" and one "C<k>=<value>" line each.
std::string ir_listing(const ScriptCompiler& c);
