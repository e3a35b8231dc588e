/*
 * Runs compiled code, either a guest block on the IA-32 machine or a slot's native function, and
 * copies a failed call's message into the compiler's error text. The block runner for slots is a
 * replaceable hook kept in a function-local static, empty until install_script_block_calls sets
 * it.
 */
#include "script/script_call.h"

#include "script/block_calls.h"
#include "script/compiler.h"
#include "script/x87_emit.h"

#include <cstdio>

namespace {

ScriptBlockCalls& block_calls() {
    static ScriptBlockCalls calls;
    return calls;
}

void keep_error(const ia32::CallResult& r) {
    if (!r.ok) {
        ScriptError& e = script_error_state();
        std::snprintf(e.text, sizeof e.text, "%s", r.error.c_str());
    }
}

}  // namespace

const ScriptBlockCalls& script_block_calls() { return block_calls(); }

void install_script_block_calls(const ScriptBlockCalls& calls) { block_calls() = calls; }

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
    ia32::CallResult r;
    // Native code is tried before the block, and the installed runner's result is returned as it
    // is, without keep_error.
    if (code.native.call) r = code.native.call(code.native.function, args);
    else if (code.block && block_calls().run) return block_calls().run(code.block, args);
    else r.error = "ERROR: no compiled code";
    keep_error(r);
    return r;
}
