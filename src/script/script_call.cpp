#include "script/script_call.h"

#include "script/compiler.h"
#include "script/x87_emit.h"

#include <cstdio>

ia32::CallResult script_call(const uint8_t* block, std::span<const ia32::CallArg> args) {
    ia32::Machine& m = ia32::machine();
    ia32::CallResult r;
    if (!block || !m.is_code(block)) {
        r.error = "ERROR: no compiled code";
    } else {
        r = m.call(script_code_address(block), args);
    }
    if (!r.ok) {
        ScriptCompiler& c = script_compiler();
        std::snprintf(c.error, sizeof c.error, "%s", r.error.c_str());
    }
    return r;
}
