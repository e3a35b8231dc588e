// The script compiler's process-wide state and its entry points.
//
// A compile runs: preprocess, parameter list, host bindings, parse (statements are lowered
// to jumps and labels as they are read, expressions collected in slot chains), label
// check, optimise, then machine-code emission.
#pragma once

#include "script/bindings.h"
#include "script/ir.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

constexpr size_t kScriptErrorSize = 260;  // the message buffer, NUL included

// Texts longer than this fail with "ERROR: script too long" (keeps every compile bounded).
constexpr size_t kScriptMaxTextLength = 256 * 1024;
// Statements, blocks and bracketed indices nest at most this deep.
constexpr int kScriptMaxNesting = 256;

struct ScriptCompiler {
    // The intermediate form.
    std::vector<IrInstruction> code;
    std::vector<IrOperand> extra;     // operand 3 and beyond of USERFUNC and POKE...
    std::vector<double> pool;         // the constant pool (Const k is pool[k])

    // Slot chains of the expression parser.
    std::vector<int32_t> slot_link;   // next slot in the current chain, -1 ends it
    std::vector<uint32_t> slot_op;    // binary operator read before the slot's operand, 0 none
    int32_t slot_count = 0;           // next free slot; -1 once the compile has failed

    // Names: parameters, then host bindings, then locals.
    std::vector<ScriptSymbol> symbols;
    std::vector<std::string> symbol_names;
    int param_count = -1;             // -1 until a parameter list has been seen
    int params_and_bindings = 0;
    std::unordered_map<std::string, int> symbol_index;  // first symbol of each name

    std::vector<std::string> enum_names;
    std::vector<int32_t> enum_values;
    std::unordered_map<std::string, int> enum_index;

    // Named labels in order of first use; ids carry kLabelUndefined until defined.
    std::vector<std::string> label_names;
    std::vector<uint32_t> label_ids;
    std::unordered_map<std::string, int> label_index;
    uint32_t label_count = 1;         // label 0 is the function entry

    // Installed host bindings; they survive `script_release`.
    const ScriptBinding* bindings = nullptr;
    int binding_count = 0;

    // text_lines holds the line of each character of the preprocessed text; reading is
    // the character being read (where a failed compile stopped: ScriptError::line).
    std::vector<uint32_t> text_lines;
    size_t reading = 0;

    static constexpr uint32_t kLabelUndefined = 0x80000000u;

    // Frees every table (the next compile allocates them afresh).
    void release();
    // Back to program start: tables, bindings and the error (for tests).
    void reset();

    // Operand n of an instruction: 0 = dest, 1 and 2 = sources, n >= 3 = extra operands.
    IrOperand& operand(IrInstruction& ins, uint32_t n);
    const IrOperand& operand(const IrInstruction& ins, uint32_t n) const;
    // Number of operand positions of an instruction (at least 3).
    static uint32_t operand_count(const IrInstruction& ins) {
        return ins.arg_count + 1 > 3 ? ins.arg_count + 1 : 3;
    }
    // Index of the instruction defining each label (-1 when absent), for jump walks.
    std::vector<int32_t> label_positions() const;
};

ScriptCompiler& script_compiler();

// The last failure of a compile or of a call: its text, and where the failed compile
// stopped reading, a line of the script text (from 0), or -1 when its error belongs to no
// one place. Kept apart from the compiler's tables: a program that only calls scripts
// (the player) shows a failed call's text without holding a compiler.
struct ScriptError {
    char text[kScriptErrorSize] = {};
    int32_t line = -1;
};
ScriptError& script_error_state();

// The last error message; not cleared by a successful compile.
const char* script_error();
// The line (from 0) of the script text at which the last failed compile stopped, or -1
// when its error belongs to no one place (a label never defined, a missing return value).
int32_t script_error_line();

// Frees the compiler tables; keeps the bindings and the error text.
void script_release();

// Compiles one script text (up to its first NUL). On success the optimised intermediate
// form is in `script_compiler()`; on failure `script_error()` holds the message.
bool script_compile(std::string_view text);

// The stages, callable one by one by tests and tools.
bool script_parse(std::string_view text);  // front end up to the label check
void script_optimize();                    // rewrites until nothing changes

// Liveness of operand x after instruction i (reads of instruction i not counted): some
// path from i reads x before writing it; at a GOTO, RETURN or the end of the code only
// memory the caller sees (ArgPointer, Bound) counts as live. A computed-index access
// (PEEK, POKE...) reads every element of its array.
bool ir_live_after(const ScriptCompiler& c, size_t i, IrOperand x);
