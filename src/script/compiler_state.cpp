// The compiler's process-wide tables and error text.
#include "script/compiler_internal.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <stdexcept>

using namespace script_detail;

namespace {

// Swapping with an empty vector returns the memory, which clear() would keep as capacity.
template <class T>
void free_table(std::vector<T>& table) {
    std::vector<T>().swap(table);
}

}  // namespace

ScriptCompiler& script_compiler() {
    static ScriptCompiler compiler;
    return compiler;
}

ScriptError& script_error_state() {
    static ScriptError error;
    return error;
}

const char* script_error() { return script_error_state().text; }
int32_t script_error_line() { return script_error_state().line; }

void script_release() { script_compiler().release(); }

void ScriptCompiler::release() {
    free_table(code);
    free_table(extra);
    free_table(pool);
    free_table(slot_link);
    free_table(slot_op);
    free_table(symbols);
    free_table(symbol_names);
    symbol_index = {};
    free_table(enum_names);
    free_table(enum_values);
    enum_index = {};
    free_table(label_names);
    free_table(label_ids);
    label_index = {};
    free_table(text_lines);
    // Setting this back to 0 also clears the failed mark left by fail(); the bindings and the
    // error text stay.
    slot_count = 0;
    param_count = -1;
    params_and_bindings = 0;
    label_count = 1;
}

void ScriptCompiler::reset() {
    release();
    bindings = nullptr;
    binding_count = 0;
    script_error_state() = ScriptError{};
}

IrOperand& ScriptCompiler::operand(IrInstruction& ins, uint32_t n) {
    switch (n) {
    case 0: return ins.dest;
    case 1: return ins.src1;
    case 2: return ins.src2;
    // Operands from 3 on lie in extra, starting at extra_start: operand 4 is extra[extra_start +
    // 1].
    default: return extra[ins.extra_start + n - 3];
    }
}

const IrOperand& ScriptCompiler::operand(const IrInstruction& ins, uint32_t n) const {
    return const_cast<ScriptCompiler*>(this)->operand(const_cast<IrInstruction&>(ins), n);
}

std::vector<int32_t> ScriptCompiler::label_positions() const {
    std::vector<int32_t> at(label_count, -1);
    for (size_t i = 0; i < code.size(); ++i) {
        const IrInstruction& ins = code[i];
        // A label is placed by a NUL instruction whose dest is its number; a label never placed
        // stays -1, and a dest at or past label_count is skipped.
        if (ins.opcode == IrOpcode::NUL && ins.dest.value() < label_count) at[ins.dest.value()] = static_cast<int32_t>(i);
    }
    return at;
}

namespace script_detail {

bool fail(const char* format, ...) {
    ScriptCompiler& c = script_compiler();
    va_list args;
    va_start(args, format);
    ScriptError& error = script_error_state();
    // vsnprintf cuts the text to kScriptErrorSize - 1 characters and always ends it with a NUL.
    std::vsnprintf(error.text, kScriptErrorSize, format, args);
    va_end(args);
    // An error line already set is kept, and when reading is past the text no line is recorded.
    if (error.line < 0 && c.reading < c.text_lines.size()) error.line = int32_t(c.text_lines[c.reading]);
    c.slot_count = -1;
    return false;
}

template <class T>
bool reserve_table(std::vector<T>& table, size_t needed, size_t initial) {
    if (needed <= table.capacity()) return true;
    // Each step adds a quarter plus one: from 1024 it goes 1281, 1602, 2003, and even a capacity
    // of 1 or 2 grows.
    size_t capacity = table.capacity() ? table.capacity() : initial;
    while (capacity < needed) capacity += capacity / 4 + 1;
#if __cpp_exceptions
    try {
        // A reserve that throws leaves the table as it was, and the compile fails with "ERROR:
        // malloc failed".
        table.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return fail("ERROR: malloc failed");
    } catch (const std::length_error&) {
        return fail("ERROR: malloc failed");
    }
#else
    // Without exceptions, only a capacity past max_size can be caught before reserving.
    if (capacity > table.max_size()) return fail("ERROR: malloc failed");
    table.reserve(capacity);  // built without exceptions (the small player, which compiles nothing)
#endif
    return true;
}

// The header declares the template without a body, so other files can use only these element
// types.
template bool reserve_table(std::vector<IrInstruction>&, size_t, size_t);
template bool reserve_table(std::vector<IrOperand>&, size_t, size_t);
template bool reserve_table(std::vector<double>&, size_t, size_t);
template bool reserve_table(std::vector<int32_t>&, size_t, size_t);
template bool reserve_table(std::vector<uint32_t>&, size_t, size_t);
template bool reserve_table(std::vector<ScriptSymbol>&, size_t, size_t);

bool emit(const IrInstruction& ins) {
    ScriptCompiler& c = script_compiler();
    // Reserving first means push_back never reallocates, so running out of memory becomes a failed
    // compile.
    if (!reserve_table(c.code, c.code.size() + 1, kInitialInstructions)) return false;
    c.code.push_back(ins);
    return true;
}

bool emit(IrOpcode op, IrOperand dest, IrOperand src1, IrOperand src2, uint32_t arg_count) {
    IrInstruction ins;
    ins.opcode = op;
    ins.arg_count = arg_count;
    ins.dest = dest;
    ins.src1 = src1;
    ins.src2 = src2;
    return emit(ins);
}

IrOperand add_constant(double value) {
    ScriptCompiler& c = script_compiler();
    if (!reserve_table(c.pool, c.pool.size() + 1, kInitialInstructions)) return kNoOperand;
    c.pool.push_back(value);
    // The operand names the new value's index in the pool: the third constant added is Const 2.
    return const_operand(static_cast<uint32_t>(c.pool.size() - 1));
}

}  // namespace script_detail
