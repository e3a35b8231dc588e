#include "script/ir.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace {

struct OpcodeRow {
    const char* name;
    uint8_t precedence;
    const char* builtins;
};

constexpr OpcodeRow kRows[] = {
#define IR_OPCODE(id, name, precedence, builtins) {name, precedence, builtins},
#include "script/ir_opcode_rows.h"
#undef IR_OPCODE
};
static_assert(std::size(kRows) == static_cast<size_t>(IrOpcode::Count));

const OpcodeRow* row_of(IrOpcode op) {
    const auto n = static_cast<size_t>(op);
    return n < std::size(kRows) ? &kRows[n] : nullptr;
}

}  // namespace

const char* ir_opcode_name(IrOpcode op) {
    const OpcodeRow* row = row_of(op);
    return row ? row->name : "?";
}

uint8_t ir_precedence(IrOpcode op) {
    const OpcodeRow* row = row_of(op);
    return row ? row->precedence : 255;
}

std::span<const IrBuiltin> ir_builtins() {
    static const std::vector<IrBuiltin> builtins = [] {
        std::vector<IrBuiltin> out;
        for (size_t n = 0; n < std::size(kRows); ++n) {
            const std::string_view names = kRows[n].builtins;
            for (size_t at = 0; at < names.size();) {
                const size_t end = std::min(names.find(' ', at), names.size());
                out.push_back({names.substr(at, end - at), static_cast<IrOpcode>(n)});
                at = end + 1;
            }
        }
        return out;
    }();
    return builtins;
}
