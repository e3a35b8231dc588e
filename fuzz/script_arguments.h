// Arguments that fit a compiled script's parameter list, for the fuzz targets: values,
// references and arrays of their size, and for function parameters what `function` gives
// for the arity.
#pragma once
#include "platform/ia32/layout.h"
#include "platform/ia32/machine.h"
#include "script/compiler.h"

#include <cstdint>
#include <vector>

struct ScriptArguments {
    std::vector<std::vector<double>> storage;  // what references and arrays point into
    std::vector<ia32::CallArg> args;
};

// False, with nothing allocated, when the arrays would not fit the argument area.
inline bool script_arguments(const ScriptCompiler& c, ia32::CallArg (*function)(int arity), ScriptArguments& out) {
    uint64_t area = 0;
    for (int k = 0; k < c.param_count; ++k)
        if (c.symbols[size_t(k)].arity < 1 && c.symbols[size_t(k)].operand.is(OperandKind::ArgPointer))
            area += ia32::argument_area_bytes(c.symbols[size_t(k)].size);
    if (area > ia32::kArgSize) return false;
    for (int k = 0; k < c.param_count; ++k) {
        const ScriptSymbol& s = c.symbols[size_t(k)];
        if (s.arity >= 1) {
            out.args.push_back(function(s.arity));
        } else if (s.operand.is(OperandKind::ArgPointer)) {
            out.storage.emplace_back(s.size ? s.size : 1, 0.5);
            out.args.push_back(s.size ? ia32::CallArg::array(out.storage.back().data(), s.size)
                                      : ia32::CallArg::ref(out.storage.back().data()));
        } else {
            out.args.push_back(ia32::CallArg::val(1.25 * k - 2));
        }
    }
    return true;
}
