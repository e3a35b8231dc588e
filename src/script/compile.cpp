// script_compile: front end, optimiser, then machine code.
#include "script/compiler_internal.h"
#include "script/x87_emit.h"

using namespace script_detail;

bool script_compile(std::string_view text) {
    ScriptCompiler& c = script_compiler();
    if (script_parse(text)) script_optimize();
    // A script whose code ends at a jump target has no value to return.
    if (!failed() && c.code.back().opcode == IrOpcode::NUL) fail("ERROR: missing return value");
    if (!failed()) script_emit_code();
    if (failed()) {
        c.code.clear();
        return false;
    }
    return true;
}
