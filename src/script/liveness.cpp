// Liveness of an operand after an instruction, shared by the optimiser and the emitter.
#include "script/liveness.h"

#include <algorithm>
#include <cstdint>

bool ir_reads(const ScriptCompiler& c, const IrInstruction& ins, IrOperand x) {
    // A NUL only defines the label in its dest, so it neither reads nor writes anything.
    if (ins.opcode == IrOpcode::NUL) return false;
    // A computed-index access may touch any element of its array.
    if ((ins.opcode == IrOpcode::PEEK || ir_is_poke(ins.opcode)) && ins.src1.word == x.word &&
        (x.is(OperandKind::ArgPointer) || x.is(OperandKind::Bound)))
        return true;
    // Only positions from 1 are compared, and == compares the index as well as the word: an
    // element x is read by an instruction naming that same element.
    const uint32_t n = ScriptCompiler::operand_count(ins);
    for (uint32_t k = 1; k < n; ++k)
        if (c.operand(ins, k) == x) return true;
    return false;
}

bool ir_writes(const IrInstruction& ins, IrOperand x) {
    // The destination must match word and index, so writing element 2 of an array is not a write
    // of element 3.
    return ins.opcode != IrOpcode::NUL && !ins.dest.is_none() && ins.dest == x;
}

Liveness::Liveness(const ScriptCompiler& c) : c_(c) { refresh(); }

void Liveness::skip(const std::vector<char>* removed) {
    removed_ = removed;
    // Every entry starts by pointing at its next neighbour; next_kept lengthens them as queries
    // pass.
    skip_to_.resize(c_.code.size());
    for (size_t j = 0; j < skip_to_.size(); ++j) skip_to_[j] = static_cast<uint32_t>(j + 1);
}

// The first position at or after j that is not deleted (the code's size if none).
size_t Liveness::next_kept(size_t j) {
    const size_t n = c_.code.size();
    // Without marks every position is kept.
    if (!removed_) return j;
    // k leaps along the chain to the first unmarked position, or to n.
    size_t k = j;
    while (k < n && (*removed_)[k]) k = skip_to_[k];
    // Every marked position passed now points straight at k. With marks at 3, 4 and 5,
    // next_kept(3) walks 3→4→5→6 and sets all three entries to 6. Since marks are never taken
    // back, the shortcuts stay valid.
    while (j < n && (*removed_)[j]) {  // path compression
        const size_t next = skip_to_[j];
        skip_to_[j] = static_cast<uint32_t>(k);
        j = next;
    }
    return k;
}

void Liveness::refresh() {
    // Label positions are recomputed and every label is marked unvisited.
    positions_ = c_.label_positions();
    stamps_.assign(positions_.size(), 0);
    stamp_ = 0;
    // An index built before is rebuilt, so it matches the changed list.
    if (indexed_) index_temporaries();
}

void Liveness::index_temporaries() {
    indexed_ = true;
    const size_t n = c_.code.size();
    readers_.clear();
    writers_.clear();
    // n + 1 entries let the backward pass read entry i + 1 at the last instruction; the value n
    // means none.
    next_exit_.assign(n + 1, static_cast<uint32_t>(n));
    next_branch_.assign(n + 1, static_cast<uint32_t>(n));
    auto add = [](std::vector<std::vector<uint32_t>>& table, uint32_t slot, uint32_t at) {
        if (slot >= table.size()) table.resize(slot + 1);
        // Positions arrive in increasing order, so each list stays sorted for the binary searches
        // below. The back() test records a slot once even when one instruction uses it twice, as
        // in ADD T1, T1.
        if (table[slot].empty() || table[slot].back() != at) table[slot].push_back(at);
    };
    for (size_t i = 0; i < n; ++i) {
        const IrInstruction& ins = c_.code[i];
        const auto at = static_cast<uint32_t>(i);
        const uint32_t count = ScriptCompiler::operand_count(ins);
        for (uint32_t k = 1; k < count; ++k)
            if (c_.operand(ins, k).is(OperandKind::Temp)) add(readers_, temp_slot(c_.operand(ins, k)), at);
        // A NUL's destination is a label, never recorded as a write.
        if (ins.opcode != IrOpcode::NUL && ins.dest.is(OperandKind::Temp)) add(writers_, temp_slot(ins.dest), at);
    }
    last_label_.assign(n, 0);
    // Entry 0 stays 0 whether or not instruction 0 is a label; later entries hold the nearest NUL
    // at or before them.
    for (size_t i = 1; i < n; ++i)
        last_label_[i] = c_.code[i].opcode == IrOpcode::NUL ? static_cast<uint32_t>(i) : last_label_[i - 1];
    for (size_t i = n; i-- > 0;) {
        const IrOpcode op = c_.code[i].opcode;
        // next_exit_ stops only at GOTO and RETURN, which never fall through; next_branch_ also
        // stops at IF0 and IF1.
        next_exit_[i] = op == IrOpcode::GOTO || op == IrOpcode::RETURN ? static_cast<uint32_t>(i) : next_exit_[i + 1];
        next_branch_[i] = ir_is_jump(op) || op == IrOpcode::RETURN ? static_cast<uint32_t>(i) : next_branch_[i + 1];
    }
}

void Liveness::deleted(size_t at) {
    if (!indexed_) return;
    const auto pos = static_cast<uint32_t>(at);
    auto drop = [pos](std::vector<std::vector<uint32_t>>& table, IrOperand x) {
        if (!x.is(OperandKind::Temp) || temp_slot(x) >= table.size()) return;
        std::vector<uint32_t>& list = table[temp_slot(x)];
        // The lists are sorted, so the position is found by binary search, and erasing keeps the
        // order.
        const auto it = std::lower_bound(list.begin(), list.end(), pos);
        if (it != list.end() && *it == pos) list.erase(it);
    };
    const IrInstruction& ins = c_.code[at];
    const uint32_t count = ScriptCompiler::operand_count(ins);
    for (uint32_t k = 1; k < count; ++k) drop(readers_, c_.operand(ins, k));
    if (ins.opcode != IrOpcode::NUL) drop(writers_, ins.dest);
}

void Liveness::replaced(size_t at, IrOperand from, IrOperand to) {
    if (!indexed_) return;
    const auto pos = static_cast<uint32_t>(at);
    // The position stays listed if another source of the instruction still reads from, so this
    // must be called after the operand has been rewritten.
    if (from.is(OperandKind::Temp) && temp_slot(from) < readers_.size() && !ir_reads(c_, c_.code[at], from)) {
        std::vector<uint32_t>& list = readers_[temp_slot(from)];
        const auto it = std::lower_bound(list.begin(), list.end(), pos);
        if (it != list.end() && *it == pos) list.erase(it);
    }
    if (to.is(OperandKind::Temp)) {
        if (temp_slot(to) >= readers_.size()) readers_.resize(temp_slot(to) + 1);
        std::vector<uint32_t>& list = readers_[temp_slot(to)];
        const auto it = std::lower_bound(list.begin(), list.end(), pos);
        // The position is inserted only if missing, keeping one sorted entry per instruction.
        if (it == list.end() || *it != pos) list.insert(it, pos);
    }
}

void Liveness::retargeted(size_t at, IrOperand from, IrOperand to) {
    if (!indexed_) return;
    const auto pos = static_cast<uint32_t>(at);
    // An instruction has one destination, so the old slot loses this position outright.
    if (from.is(OperandKind::Temp) && temp_slot(from) < writers_.size()) {
        std::vector<uint32_t>& list = writers_[temp_slot(from)];
        const auto it = std::lower_bound(list.begin(), list.end(), pos);
        if (it != list.end() && *it == pos) list.erase(it);
    }
    if (to.is(OperandKind::Temp)) {
        if (temp_slot(to) >= writers_.size()) writers_.resize(temp_slot(to) + 1);
        std::vector<uint32_t>& list = writers_[temp_slot(to)];
        const auto it = std::lower_bound(list.begin(), list.end(), pos);
        if (it == list.end() || *it != pos) list.insert(it, pos);
    }
}

size_t Liveness::first_after(const std::vector<uint32_t>& list, size_t i) {
    // This returns the first listed position after i that is not deleted, or SIZE_MAX. Each
    // deleted hit resumes the binary search at next_kept, so a run of deleted entries is crossed
    // in one step.
    auto it = std::upper_bound(list.begin(), list.end(), static_cast<uint32_t>(i));
    while (it != list.end() && removed_ && (*removed_)[*it])
        it = std::lower_bound(it, list.end(), static_cast<uint32_t>(next_kept(*it)));
    return it == list.end() ? SIZE_MAX : *it;
}

// Every reader of the temporary lies before i, and each is reached only through the
// label above it, after which the temporary is written before it is read: so no path
// from i reads the value i leaves.
bool Liveness::dead_after(size_t i, uint32_t slot) {
    // No instruction reads the slot, so nothing can see its value.
    if (slot >= readers_.size()) return true;
    const std::vector<uint32_t>& readers = readers_[slot];
    // With more than 8 readers the check gives up; false only means not proven dead, and
    // live_after then walks.
    if (readers.size() > 8) return false;
    static const std::vector<uint32_t> kNone;
    const std::vector<uint32_t>& writers = slot < writers_.size() ? writers_[slot] : kNone;
    for (uint32_t p : readers) {
        // A read at i itself happens before i's own result exists.
        if (p == i || (removed_ && (*removed_)[p])) continue;
        // A later reader might be reached by falling through from i.
        if (p > i) return false;
        const size_t label = last_label_[p];
        // For a reader p before i, the first kept write after p's label must come before the first
        // kept read after it. With the label at 10, a write at 11 and the read at 12, 11 < 12
        // holds.
        if (first_after(writers, label) >= first_after(readers, label)) return false;
    }
    return true;
}

// No instruction but i itself (or one already deleted) reads the temporary.
bool Liveness::read_only_at(size_t i, uint32_t slot) const {
    if (slot >= readers_.size()) return true;
    const std::vector<uint32_t>& list = readers_[slot];
    // With more than 4 readers, the function answers false without checking them.
    if (list.size() > 4) return false;
    for (uint32_t at : list)
        if (at != i && !(removed_ && (*removed_)[at])) return false;
    return true;
}

// A reader of the temporary after i, reached from i + 1 by falling through without a
// GOTO, RETURN or write of the temporary on the way.
bool Liveness::read_further_down(size_t i, uint32_t slot) {
    if (slot >= readers_.size()) return false;
    const size_t reader = first_after(readers_[slot], i);
    // No reader after i that is still kept.
    if (reader == SIZE_MAX || reader >= c_.code.size()) return false;
    const size_t writer = slot < writers_.size() ? first_after(writers_[slot], i) : SIZE_MAX;
    // A writer at the reader's own position still leaves it live, since the reads come first.
    // next_exit_[i + 1] may equal the reader, since a RETURN reads its src1 before leaving.
    return writer >= reader && next_exit_[i + 1] >= reader;
}

// The first kept position at or after j where a walk for the temporary must stop and
// look: a reader or a writer of it, a jump (whose label the walk follows) or a RETURN.
// Everything in between neither reads nor writes it, and falls through.
size_t Liveness::next_event(size_t j, uint32_t slot) {
    const size_t n = c_.code.size();
    auto first_from = [&](const std::vector<std::vector<uint32_t>>& table) -> size_t {
        if (slot >= table.size() || table[slot].empty()) return n;
        // j - 1 would wrap at 0, so the list's front is taken instead.
        return j == 0 ? table[slot].front() : first_after(table[slot], j - 1);
    };
    for (;;) {
        // The nearest of the next jump or RETURN, reader and writer; n when there are none.
        const size_t k = std::min({j < n ? size_t(next_branch_[j]) : n, first_from(readers_), first_from(writers_)});
        // Only a deleted jump position can be returned here, since first_after already skips
        // deleted readers and writers; the search resumes past it.
        if (k >= n || !removed_ || !(*removed_)[k]) return k;
        j = k + 1;
    }
}

// With read counts given, a temporary counted as never read is dead at once.
bool Liveness::live_after(size_t i, IrOperand x) {
    if (reads_ && x.is(OperandKind::Temp) && (temp_slot(x) >= reads_->size() || (*reads_)[temp_slot(x)] == 0))
        return false;
    if (indexed_ && x.is(OperandKind::Temp)) {
        // A read only at i, or a proof of death, answers dead; a reader further down the straight
        // run answers live. Otherwise the walk decides.
        if (read_only_at(i, temp_slot(x)) || dead_after(i, temp_slot(x))) return false;
        if (read_further_down(i, temp_slot(x))) return true;
    }
    // Raising stamp_ marks every label unvisited at once; the array is cleared only when the
    // counter wraps to 0.
    if (++stamp_ == 0) {
        stamps_.assign(stamps_.size(), 0);
        stamp_ = 1;
    }
    // For arrays by reference and bound values, reaching the end of code, a GOTO or a RETURN
    // answers live.
    const bool memory = x.is(OperandKind::ArgPointer) || x.is(OperandKind::Bound);
    // With the index, a walk for a temporary goes from one place that matters to the next.
    const bool leaps = indexed_ && x.is(OperandKind::Temp);
    const size_t n = c_.code.size();
    pending_.clear();
    // pending_ holds the start of each path still to walk; follow() adds label targets to it.
    pending_.push_back(i + 1);
    while (!pending_.empty()) {
        size_t j = pending_.back();
        pending_.pop_back();
        for (;; ++j) {
            // Coming back to i, the rest of this path was already walked from i + 1.
            if (j == i) break;
            // Below i a leap is capped at i so the walk cannot pass it; at or above i it leaps to
            // the next event.
            if (leaps) j = j < i ? std::min(next_event(j, temp_slot(x)), i) : next_event(j, temp_slot(x));
            else if (j < n && removed_ && (*removed_)[j]) j = next_kept(j);  // never past i: i is kept
            if (j >= n) {
                if (memory) return true;
                break;
            }
            if (j == i) break;
            const IrInstruction& ins = c_.code[j];
            if (ir_reads(c_, ins, x)) return true;
            // A label is queued once per query. IF0 and IF1 also fall through; GOTO's path ends
            // below.
            if (ir_is_jump(ins.opcode)) follow(ins.src1.value());
            if (ins.opcode == IrOpcode::GOTO || ins.opcode == IrOpcode::RETURN) {
                if (memory) return true;
                break;
            }
            // A write ends the path, since the value i left is replaced. Reads are tested first,
            // so an instruction that reads and writes x finds it live.
            if (ir_writes(ins, x)) break;
        }
    }
    return false;
}

void Liveness::follow(uint32_t label) {
    // An unknown label, one with no position (negative) or one already visited in this query is
    // not queued.
    if (label >= positions_.size() || positions_[label] < 0 || stamps_[label] == stamp_) return;
    stamps_[label] = stamp_;
    pending_.push_back(static_cast<size_t>(positions_[label]));
}

std::vector<uint32_t> ir_temp_read_counts(const ScriptCompiler& c) {
    std::vector<uint32_t> reads;
    for (const IrInstruction& ins : c.code) {
        const uint32_t n = ScriptCompiler::operand_count(ins);
        for (uint32_t k = 1; k < n; ++k) {
            const IrOperand& op = c.operand(ins, k);
            if (!op.is(OperandKind::Temp)) continue;
            if (temp_slot(op) >= reads.size()) reads.resize(temp_slot(op) + 1, 0);
            // Every source use counts, so ADD T1, T1 adds 2 to slot 1.
            ++reads[temp_slot(op)];
        }
    }
    return reads;
}

bool ir_live_after(const ScriptCompiler& c, size_t i, IrOperand x) {
    // A new Liveness recomputes the label positions on every call; repeated queries reuse one
    // object instead.
    Liveness liveness(c);
    return liveness.live_after(i, x);
}
