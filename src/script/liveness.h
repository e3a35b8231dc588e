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
    // Instructions marked here (non-zero) are treated as already deleted. Marks may be
    // added between queries, never taken back.
    void skip(const std::vector<char>* removed);
    // Reads of each temporary (by slot) anywhere in the code, kept current by the caller
    // (too high is harmless): a temporary nothing reads is dead without a walk.
    void use_read_counts(const std::vector<uint32_t>* reads) { reads_ = reads; }
    // Indexes where each temporary is read and written, so that a temporary read further
    // down the same straight run of code is found live without a walk, and a walk for a
    // temporary leaps from one of its readers, writers or jumps to the next. The caller
    // keeps the index exact through the three calls below whenever it rewrites operands or
    // deletes instructions; opcodes and labels must not change while it is in use.
    void index_temporaries();
    // Keeps the index exact when the sources of instruction `at` that were `from` become `to`.
    void replaced(size_t at, IrOperand from, IrOperand to);
    // Keeps the index exact when the destination of instruction `at` changes.
    void retargeted(size_t at, IrOperand from, IrOperand to);
    // Takes instruction `at`, just marked deleted, out of the index, so that searches for
    // the readers and writers of a temporary do not step over deleted ones one by one.
    void deleted(size_t at);

private:
    void follow(uint32_t label);
    bool read_further_down(size_t i, uint32_t slot);
    bool read_only_at(size_t i, uint32_t slot) const;
    bool dead_after(size_t i, uint32_t slot);
    size_t first_after(const std::vector<uint32_t>& list, size_t i);
    size_t next_kept(size_t j);
    size_t next_event(size_t j, uint32_t slot);

    const ScriptCompiler& c_;
    std::vector<int32_t> positions_;
    std::vector<uint32_t> stamps_;  // label visited in the current query
    uint32_t stamp_ = 0;
    std::vector<size_t> pending_;
    const std::vector<char>* removed_ = nullptr;
    // For a deleted instruction, a later position with only deleted ones between (path
    // compressed as queries pass), so that a walk or search crosses a deleted run at once
    // instead of instruction by instruction.
    std::vector<uint32_t> skip_to_;
    const std::vector<uint32_t>* reads_ = nullptr;
    bool indexed_ = false;
    std::vector<std::vector<uint32_t>> readers_, writers_;  // positions by temporary slot
    std::vector<uint32_t> next_exit_;  // first GOTO or RETURN at or after a position
    std::vector<uint32_t> next_branch_;  // first jump or RETURN at or after a position
    std::vector<uint32_t> last_label_;  // last label at or before a position
};

// Source reads of every temporary slot in the code.
std::vector<uint32_t> ir_temp_read_counts(const ScriptCompiler& c);
