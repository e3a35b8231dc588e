#include "script/script_call.h"

#include "script/compiler.h"
#include "script/x87_emit.h"

#include <cstdio>

namespace {

void keep_error(const ia32::CallResult& r) {
    if (!r.ok) {
        ScriptCompiler& c = script_compiler();
        std::snprintf(c.error, sizeof c.error, "%s", r.error.c_str());
    }
}

}  // namespace

ia32::CallResult script_call(const uint8_t* block, std::span<const ia32::CallArg> args) {
    ia32::Machine& m = ia32::machine();
    ia32::CallResult r;
    if (!block || !m.is_code(block)) {
        r.error = "ERROR: no compiled code";
    } else {
        r = m.call(script_code_address(block), args);
    }
    keep_error(r);
    return r;
}

ia32::CallResult script_call(const ScriptCodeSlot& code, std::span<const ia32::CallArg> args) {
    if (!code.native.call) return script_call(code.block, args);
    ia32::CallResult r = code.native.call(code.native.function, args);
    keep_error(r);
    return r;
}
