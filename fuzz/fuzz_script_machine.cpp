// Script texts through the whole compiler and the machine: compile, emit, run with a small
// instruction budget. Any crash, sanitizer report or fault of emitted code is a finding.
#include "export/headless_session.h"
#include "platform/ia32/machine.h"
#include "script/bindings.h"
#include "script/compiler.h"
#include "script/script_call.h"
#include "script/x87_emit.h"

#include "script_arguments.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

long double first_argument(void*, const double* args) { return args[0]; }

// A host function of the given arity, passed for function parameters.
ia32::CallArg host_function(int arity) {
    static std::vector<uint32_t> traps;
    if (traps.size() <= size_t(arity)) traps.resize(size_t(arity) + 1, 0);
    if (!traps[size_t(arity)]) traps[size_t(arity)] = ia32::machine().add_trap(first_argument, nullptr, arity);
    return ia32::CallArg::function(traps[size_t(arity)]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless_session_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool engine = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    script_compiler().reset();
    if (engine) script_set_bindings(engine_bindings, kEngineBindingCount);
    if (!script_compile(text)) return 0;
    uint32_t code_size;
    uint8_t* block = script_take_code(code_size);

    ScriptArguments a;
    if (!script_arguments(script_compiler(), host_function, a)) {
        script_code_free(block);
        return 0;
    }
    ia32::machine().budget = 100000;
    const ia32::CallResult r = script_call(block, a.args);
    ia32::machine().budget = ia32::Machine::kDefaultBudget;
    // Emitted code may only be stopped by its budget, or refused for arguments that do not
    // fit the stack or the argument area.
    const bool expected = r.error.rfind("ERROR: script stopped", 0) == 0 ||
                          r.error.rfind("ERROR: memory access outside the script's memory", 0) == 0 ||
                          r.error == "ERROR: arguments too large" || r.error == "ERROR: too many arguments";
    if (!r.ok && !expected) std::abort();
    script_code_free(block);
    return 0;
}
