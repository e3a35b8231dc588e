// Reads, writes and liveness over the instruction list.
#pragma once

#include "script/compiler.h"

#include <vector>

// Whether an instruction reads x through any source (a computed-index access reads every
// element of its array), or writes it as its destination.
bool ir_reads(const ScriptCompiler& c, const IrInstruction& ins, IrOperand x);
bool ir_writes(const IrInstruction& ins, IrOperand x);

// Repeated liveness queries over an unchanging instruction list (label positions computed
// once; call refresh() after the list changes).
class Liveness {
public:
    explicit Liveness(const ScriptCompiler& c);
    void refresh();
    bool live_after(size_t i, IrOperand x);
    // Instructions marked here (non-zero) are treated as already deleted.
    void skip(const std::vector<char>* removed) { removed_ = removed; }

private:
    void follow(uint32_t label);

    const ScriptCompiler& c_;
    std::vector<int32_t> positions_;
    std::vector<uint32_t> stamps_;  // label visited in the current query
    uint32_t stamp_ = 0;
    std::vector<size_t> pending_;
    const std::vector<char>* removed_ = nullptr;
};
