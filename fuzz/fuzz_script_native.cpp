// Differential fuzzing of translated code against the interpreter. The first byte chooses
// what the rest is: machine code run directly (odd) or a script text compiled and run
// (even). Every call runs in both machines from the same state (Check mode); any
// difference in result, error, instruction counts, arguments or runtime data aborts.
#include "export/headless_session.h"
#include "platform/ia32/machine.h"
#include "script/compiler.h"
#include "script/script_call.h"
#include "script/x87_emit.h"

#include "script_arguments.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long double mix(void*, const double* a) { return a[0] * 0.5 + a[1]; }

void expect_agreement(const ia32::Machine& m) {
    if (m.check_mismatches == 0) return;
    std::fprintf(stderr, "%s", m.check_report.c_str());
    std::abort();
}

void run_code(const uint8_t* data, size_t size) {
    static ia32::Machine m;
    static const uint32_t trap = m.add_trap(mix, nullptr, 2);
    m.engine = ia32::Engine::Check;
    m.budget = 20000;
    uint8_t* p = m.code_alloc(uint32_t(size));
    if (!p) return;
    std::memcpy(p, data, size);
    m.prepare(m.guest(p));
    double array[4] = {1, -2, 0.5, 1e300}, ref = 0.25;
    m.call(m.guest(p), std::vector<ia32::CallArg>{ia32::CallArg::val(0.75), ia32::CallArg::array(array, 4),
                                                  ia32::CallArg::ref(&ref), ia32::CallArg::function(trap)});
    m.code_free(p);
    expect_agreement(m);
}

void run_script(const uint8_t* data, size_t size) {
    script_compiler().reset();
    if (!script_compile(std::string(reinterpret_cast<const char*>(data), size))) return;
    uint32_t code_size;
    uint8_t* block = script_take_code(code_size);
    // No host function for function parameters: such a call faults alike in both.
    ScriptArguments a;
    if (!script_arguments(script_compiler(), [](int) { return ia32::CallArg::val(0); }, a)) {
        script_code_free(block);
        return;
    }
    ia32::Machine& m = ia32::machine();
    m.engine = ia32::Engine::Check;
    m.budget = 100000;
    script_call(block, a.args);
    m.budget = ia32::Machine::kDefaultBudget;
    script_code_free(block);
    expect_agreement(m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless_session_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    if (data[0] & 1) run_code(data + 1, size - 1);
    else run_script(data + 1, size - 1);
    return 0;
}
