// The optimiser: a fixed set of local rewrites of the instruction list, the constant pool
// and the temporaries, repeated until a whole sweep changes nothing.
#include "script/builtins.h"
#include "script/compiler_internal.h"
#include "script/liveness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

using namespace script_detail;

namespace {

// Copies the double's bit pattern into an integer with memcpy, so two values compare equal only
// when every bit matches: 0.0 and -0.0 differ, while two NaNs with the same bits are equal, unlike
// with ==.
uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Bitwise equality: is_exactly(v, -1.0) holds only for -1.0 itself. Where either zero must match,
// the passes use k == 0.0 instead.
bool is_exactly(double v, double wanted) { return bits_of(v) == bits_of(wanted); }

// How far a copy or a destination is followed to its first reader: farther readers keep
// reading the temporary (correct, only less direct), and huge texts stay linear.
constexpr size_t kCopyScanWindow = 256;

// Each rewrite below works in place on the compiler's instruction list, constant pool, symbols and
// extra operand table. Each one reports whether it changed anything, and run repeats the whole set
// while any did.
class Optimizer {
public:
    explicit Optimizer(ScriptCompiler& c) : c_(c) {}

    // The order inside a sweep lets a pass reuse what an earlier one left. For example,
    // negated_constants, identities and fold may add pool entries that equal existing ones, and
    // merge_constants joins them on the next sweep. A failure such as a full pool ends the loop
    // through failed().
    void run() {
        bool changed = true;
        while (changed && !failed()) {
            changed = false;
            changed |= merge_constants();
            changed |= drop_unused_constants();
            changed |= negated_constants();
            changed |= truth_tests();
            changed |= self_copies();
            changed |= identities();
            changed |= fold();
            changed |= propagate_copies();
            changed |= renumber_temporaries();
            changed |= dead_code();
            changed |= inverted_branches();
            changed |= jumps_to_next();
            changed |= unreachable_code();
            changed |= unused_labels();
        }
    }

private:
    ScriptCompiler& c_;
    // Recomputed at the start of each propagate_copies call, passed to its liveness by address,
    // and adjusted by count_read whenever a source is rewritten.
    std::vector<uint32_t> reads_;  // source reads per temporary slot, during copy propagation

    // ---- helpers ----

    bool is_const(IrOperand op) const { return op.is(OperandKind::Const); }
    // Precondition: op is a Const operand; its index selects the pool entry.
    double value(IrOperand op) const { return c_.pool[const_index(op)]; }

    // Visits operand 0 onward of every instruction; operand_count decides how many each one has.
    // The loops that look only at sources (drop_unused_constants, replace_sources) start at index
    // 1.
    template <class F>
    void for_each_operand(F&& f) {
        for (IrInstruction& ins : c_.code) {
            const uint32_t n = ScriptCompiler::operand_count(ins);
            for (uint32_t k = 0; k < n; ++k) f(c_.operand(ins, k));
        }
    }

    // Stable compaction in one pass: kept instructions move down in order and the list is cut to
    // their number. For example, removed = {0,1,0,1} keeps instructions 0 and 2. removed must have
    // at least as many entries as the code.
    void erase_marked(const std::vector<char>& removed) {
        size_t out = 0;
        for (size_t i = 0; i < c_.code.size(); ++i)
            if (!removed[i]) c_.code[out++] = c_.code[i];
        c_.code.resize(out);
    }

    // Rewrites in place to a one-source form. dest, callee and extra_start are left as they were,
    // so the instruction still writes the same target.
    static void make_unary(IrInstruction& ins, IrOpcode op, IrOperand src) {
        ins.opcode = op;
        ins.src1 = src;
        ins.src2 = kNoOperand;
        ins.arg_count = 1;
    }

    // Same as make_unary with two sources. dest is again left as it was.
    static void make_binary(IrInstruction& ins, IrOpcode op, IrOperand a, IrOperand b) {
        ins.opcode = op;
        ins.src1 = a;
        ins.src2 = b;
        ins.arg_count = 2;
    }

    // ---- 1, 2: the constant pool ----

    // Equal constants (same bits) end in one entry: from the last to the second, an entry
    // with an earlier equal one is replaced by the last entry.
    bool merge_constants() {
        std::vector<double>& pool = c_.pool;
        if (pool.size() < 2) return false;
        // first maps each bit pattern to the lowest pool index holding it; try_emplace keeps the
        // earliest.
        std::unordered_map<uint64_t, size_t> first;
        for (size_t k = 0; k < pool.size(); ++k) first.try_emplace(bits_of(pool[k]), k);
        // Every pattern is distinct, so there is nothing to merge.
        if (first.size() == pool.size()) return false;
        // Operands still carry the old indices and the swaps below move entries, so the old pool
        // is kept to map each operand back to its value.
        const std::vector<double> old = pool;
        // Swap-remove from the top down. With pool {2,5,2}: at k=2 the duplicate 2 is replaced by
        // the last entry (itself) and popped, giving {2,5}; 5 at k=1 is its own first. An entry
        // swapped into k comes from above k and was already kept, so it is never checked twice.
        for (size_t k = pool.size() - 1; k >= 1; --k) {
            if (first[bits_of(pool[k])] < k) {
                pool[k] = pool.back();
                pool.pop_back();
            }
        }
        // After the merge each pattern is unique, so where gives its single final index.
        std::unordered_map<uint64_t, uint32_t> where;
        for (size_t k = 0; k < pool.size(); ++k) where.emplace(bits_of(pool[k]), static_cast<uint32_t>(k));
        // Every Const operand is rewritten through the bits of its old value; in the example, old
        // index 2 becomes index 0.
        for_each_operand([&](IrOperand& op) {
            if (is_const(op)) op = const_operand(where[bits_of(old[const_index(op)])]);
        });
        return true;
    }

    bool drop_unused_constants() {
        std::vector<double>& pool = c_.pool;
        // Only source operands (index 1 onward) count as uses of a constant.
        std::vector<char> used(pool.size(), 0);
        for (IrInstruction& ins : c_.code) {
            const uint32_t n = ScriptCompiler::operand_count(ins);
            for (uint32_t k = 1; k < n; ++k)
                if (is_const(c_.operand(ins, k))) used[const_index(c_.operand(ins, k))] = 1;
        }
        // origin[k] is the original index of the entry now at position k. It follows each swap so
        // the operands can be renumbered afterwards.
        std::vector<uint32_t> origin(pool.size());
        for (size_t k = 0; k < pool.size(); ++k) origin[k] = static_cast<uint32_t>(k);
        bool changed = false;
        // Backward swap-remove. With pool {a,b,c} and only c used: k=2 is kept; k=1 takes c and
        // gives {a,c}; k=0 takes c again and gives {c}, with origin {2}.
        for (size_t k = pool.size(); k-- > 0;) {
            if (used[origin[k]]) continue;
            pool[k] = pool.back();
            origin[k] = origin.back();
            pool.pop_back();
            origin.pop_back();
            changed = true;
        }
        if (!changed) return false;
        // moved_to inverts origin: in the example moved_to[2] = 0, so every operand naming c now
        // names index 0.
        std::vector<uint32_t> moved_to(used.size(), 0);
        for (size_t k = 0; k < origin.size(); ++k) moved_to[origin[k]] = static_cast<uint32_t>(k);
        for_each_operand([&](IrOperand& op) {
            if (is_const(op)) op = const_operand(moved_to[const_index(op)]);
        });
        return true;
    }

    // ---- 3, 4, 5 ----

    bool negated_constants() {
        bool changed = false;
        for (IrInstruction& ins : c_.code) {
            // NEGMOV of a constant becomes a MOV of a new constant holding the negated value, e.g.
            // NEGMOV k(3) → MOV k(-3).
            if (ins.opcode != IrOpcode::NEGMOV || !is_const(ins.src1)) continue;
            const IrOperand k = add_constant(-value(ins.src1));
            // add_constant can fail. The pass then stops without reporting a change, and run ends
            // through failed().
            if (failed()) return false;
            make_unary(ins, IrOpcode::MOV, k);
            changed = true;
        }
        return changed;
    }

    // NEQU0 of a value that is already 0 or 1 is a copy.
    bool truth_tests() {
        bool changed = false;
        for (size_t i = 0; i < c_.code.size(); ++i) {
            IrInstruction& ins = c_.code[i];
            // Constant operands are left to fold.
            if (ins.opcode != IrOpcode::NEQU0 || is_const(ins.src1)) continue;
            // Searches backwards for the nearest instruction that writes the tested operand. A
            // label stops the search, because control can reach the NEQU0 from a jump that
            // bypasses the writers above.
            for (size_t j = i; j-- > 0;) {
                const IrInstruction& w = c_.code[j];
                if (w.opcode == IrOpcode::NUL) break;
                if (!ir_writes(w, ins.src1)) continue;
                // Comparison and logic results are already 0 or 1, so the test is a plain copy: t
                // = a<b; u = NEQU0 t becomes u = t. Any other writer, or none before a label,
                // leaves the test in place.
                if (ir_is_comparison_or_logic(w.opcode)) {
                    make_unary(ins, IrOpcode::MOV, ins.src1);
                    changed = true;
                }
                break;
            }
        }
        return changed;
    }

    // A last self copy stays unless the instruction before it writes the same operand:
    // the last instruction's destination is the script's result.
    bool self_copies() {
        // Removed copies are only marked during the scan, so the indices used for the look-behind
        // at the last instruction stay valid.
        const size_t n = c_.code.size();
        std::vector<char> removed(n, 0);
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            const IrInstruction& ins = c_.code[i];
            if (ins.opcode != IrOpcode::MOV || !(ins.dest == ins.src1)) continue;
            // When the previous instruction is not a label and writes the same operand, removing
            // the last copy leaves that writer last, and the result is unchanged.
            if (i + 1 == n && !(c_.code[i - 1].opcode != IrOpcode::NUL && c_.code[i - 1].dest == ins.dest)) continue;
            removed[i] = 1;
            changed = true;
        }
        if (changed) erase_marked(removed);
        return changed;
    }

    // ---- 6: algebraic identities ----

    bool identities() {
        bool changed = false;
        // The walk runs from the end and stops on failure, because to_constant and the DIV and POW
        // cases add pool entries.
        for (size_t i = c_.code.size(); i-- > 0 && !failed();) changed |= identity(c_.code[i]);
        return changed;
    }

    // Replaces the instruction with a MOV of the constant v. If the pool cannot take v, ins is
    // left untouched and false is returned.
    bool to_constant(IrInstruction& ins, double v) {
        const IrOperand k = add_constant(v);
        if (failed()) return false;
        make_unary(ins, IrOpcode::MOV, k);
        return true;
    }

    bool identity(IrInstruction& ins) {
        const IrOpcode op = ins.opcode;
        // Only opcodes in the enum range MUL..ATAN2, the two-operand operations, are considered;
        // this relies on the order of IrOpcode.
        if (op < IrOpcode::MUL || op > IrOpcode::ATAN2) return false;
        const IrOperand a = ins.src1, b = ins.src2;
        // x - x becomes the constant 0 for a non-constant x. Two constant operands are left to
        // fold.
        if (op == IrOpcode::SUB && a == b && !is_const(a)) return to_constant(ins, 0.0);
        const bool ca = is_const(a), cb = is_const(b);
        // Exactly one side must be constant: x is the other side and k the constant's value.
        if (ca == cb) return false;
        const IrOperand x = ca ? b : a;
        const double k = ca ? value(a) : value(b);
        switch (op) {
        case IrOpcode::MUL:
            // For MUL the constant's side does not matter: -1 gives NEGMOV, either zero gives 0, 1
            // gives a copy, and 2 gives x + x.
            if (is_exactly(k, -1.0)) return make_unary(ins, IrOpcode::NEGMOV, x), true;
            if (k == 0.0) return to_constant(ins, 0.0);
            if (is_exactly(k, 1.0)) return make_unary(ins, IrOpcode::MOV, x), true;
            if (is_exactly(k, 2.0)) return make_binary(ins, IrOpcode::ADD, x, x), true;
            return false;
        case IrOpcode::DIV: {
            // Only a constant divisor is rewritten; k / x stays a division.
            if (ca) return false;
            if (is_exactly(k, -1.0)) return make_unary(ins, IrOpcode::NEGMOV, x), true;
            if (is_exactly(k, 1.0)) return make_unary(ins, IrOpcode::MOV, x), true;
            if (is_exactly(k, 0.5)) return make_binary(ins, IrOpcode::ADD, x, x), true;
            // Any other divisor becomes a multiplication by its reciprocal, e.g. x / 4 becomes x *
            // 0.25, with 0.25 added to the pool.
            const IrOperand r = add_constant(1.0 / k);
            if (failed()) return false;
            return make_binary(ins, IrOpcode::MUL, x, r), true;
        }
        case IrOpcode::ADD:
            // Zero on either side of ADD gives a copy of x.
            if (k == 0.0) return make_unary(ins, IrOpcode::MOV, x), true;
            return false;
        case IrOpcode::SUB:
            if (k != 0.0) return false;
            // cb is true when the constant is the subtrahend: x - 0 gives MOV x, and 0 - x gives
            // NEGMOV x.
            return make_unary(ins, cb ? IrOpcode::MOV : IrOpcode::NEGMOV, x), true;
        case IrOpcode::NE:
            // NE with a zero constant is exactly the truth test NEQU0.
            if (k == 0.0) return make_unary(ins, IrOpcode::NEQU0, x), true;
            return false;
        case IrOpcode::AND:
            // AND with a zero constant is 0; with any other constant the result is the truth value
            // of x.
            if (k == 0.0) return to_constant(ins, 0.0);
            return make_unary(ins, IrOpcode::NEQU0, x), true;
        case IrOpcode::OR:
            // OR with zero is the truth value of x; with any nonzero constant it is always 1.
            if (k == 0.0) return make_unary(ins, IrOpcode::NEQU0, x), true;
            return to_constant(ins, 1.0);
        case IrOpcode::POW:
            // A constant base is rewritten only when it is 1: the result is a copy of that
            // constant.
            if (ca) {
                if (is_exactly(k, 1.0)) return make_unary(ins, IrOpcode::MOV, a), true;
                return false;
            }
            // Constant exponents: 2 gives x * x, 1 a copy, either zero the constant 1, 0.5 SQRT x,
            // and -1 gives 1 / x with a pooled 1.
            if (is_exactly(k, 2.0)) return make_binary(ins, IrOpcode::MUL, x, x), true;
            if (is_exactly(k, 1.0)) return make_unary(ins, IrOpcode::MOV, x), true;
            if (k == 0.0) return to_constant(ins, 1.0);
            if (is_exactly(k, 0.5)) return make_unary(ins, IrOpcode::SQRT, x), true;
            if (is_exactly(k, -1.0)) {
                const IrOperand one = add_constant(1.0);
                if (failed()) return false;
                return make_binary(ins, IrOpcode::DIV, one, x), true;
            }
            return false;
        case IrOpcode::ATAN2:
            // ATAN2(x, 1) is ATAN x; a constant first operand is not rewritten.
            if (cb && is_exactly(k, 1.0)) return make_unary(ins, IrOpcode::ATAN, x), true;
            return false;
        default:
            return false;
        }
    }

    // ---- 7: constant conditions, constant indices, folding ----

    bool fold() {
        bool changed = false;
        // Instructions are marked during the backward walk and erased once at the end, so the
        // indices stay valid while the walk runs.
        std::vector<char> removed(c_.code.size(), 0);
        for (size_t i = c_.code.size(); i-- > 0 && !failed();) {
            IrInstruction& ins = c_.code[i];
            const IrOpcode op = ins.opcode;
            // The condition is in src2 and the target label in src1. If the branch is always taken
            // it becomes a GOTO, otherwise it is dropped. For example, IF0 with constant 0 jumps,
            // and IF1 with constant 0 never does.
            if ((op == IrOpcode::IF0 || op == IrOpcode::IF1) && is_const(ins.src2)) {
                const bool zero = value(ins.src2) == 0.0;
                if (zero == (op == IrOpcode::IF0)) {
                    ins.opcode = IrOpcode::GOTO;
                    ins.src2 = kNoOperand;
                    ins.arg_count = 1;
                } else {
                    removed[i] = 1;
                }
                changed = true;
            } else if ((op == IrOpcode::NEQU0 || ir_is_unary_builtin(op)) && !ins.src2.is_none()) {
                ins.src2 = kNoOperand;
                changed = true;
            } else if ((op == IrOpcode::PEEK || ir_is_poke(op)) && is_const(ins.src2)) {
                // A constant index on PEEK or a POKE variant may become a direct element access.
                changed |= direct_element(ins);
            } else if ((op == IrOpcode::NEQU0 || (op >= IrOpcode::ABS && op <= IrOpcode::LOGB)) &&
                       is_const(ins.src1) && (ins.src2.is_none() || is_const(ins.src2))) {
                // Every operand is constant, so the result is computed now; a missing second
                // operand is passed as 0.0. For example, ADD k(2), k(3) becomes MOV k(5).
                changed |= to_constant(ins, fold_operation(op, value(ins.src1), ins.src2.is_none() ? 0.0 : value(ins.src2)));
            }
        }
        erase_marked(removed);
        return changed;
    }

    // Size of the array behind an ArgPointer or Bound operand (0 when unknown).
    uint32_t array_size(IrOperand array) const {
        // Linear search of the symbol table by the whole operand word; 0 when no symbol matches.
        for (const ScriptSymbol& s : c_.symbols)
            if (s.operand.word == array.word) return s.size;
        return 0;
    }

    // A constant index on an array becomes a direct element access; an index outside
    // the array stays a computed access, which the machine keeps inside the array.
    bool direct_element(IrInstruction& ins) {
        // Only arrays behind ArgPointer or Bound operands have a known size here.
        if (!ins.src1.is(OperandKind::ArgPointer) && !ins.src1.is(OperandKind::Bound)) return false;
        // The index is truncated toward zero, so 2.9 selects element 2.
        const double index = std::trunc(value(ins.src2));
        // !(index >= 0.0) also rejects NaN. A size of 0 rejects every index, so unknown arrays
        // keep the computed access.
        if (!(index >= 0.0) || index >= static_cast<double>(array_size(ins.src1))) return false;
        // The element is the array's own operand with its index field set to the element number.
        IrOperand element = ins.src1;
        element.index = static_cast<uint32_t>(index);
        // A read becomes a copy from the element into the PEEK's own destination.
        if (ins.opcode == IrOpcode::PEEK) {
            make_unary(ins, IrOpcode::MOV, element);
            return true;
        }
        // A poke's value lives in the extra table at extra_start. It is read before the
        // instruction is rewritten, and the element becomes the destination.
        const IrOperand v = c_.extra[ins.extra_start];
        ins.dest = element;
        switch (ins.opcode) {
        case IrOpcode::POKE: make_unary(ins, IrOpcode::MOV, v); break;
        case IrOpcode::POKETIMES: make_binary(ins, IrOpcode::MUL, element, v); break;
        case IrOpcode::POKESLASH: make_binary(ins, IrOpcode::DIV, element, v); break;
        case IrOpcode::POKEPERC: make_binary(ins, IrOpcode::MOD, element, v); break;
        case IrOpcode::POKEPLUS: make_binary(ins, IrOpcode::ADD, element, v); break;
        // The remaining poke opcode becomes element = element - value.
        default: make_binary(ins, IrOpcode::SUB, element, v); break;
        }
        return true;
    }

    // ---- 8: copy propagation and destination forwarding ----

    bool propagate_copies() {
        bool changed = false;
        // The counts are rebuilt for each call, so they match the code as it stands after the
        // passes before this one.
        reads_ = ir_temp_read_counts(c_);
        Liveness liveness(c_);
        liveness.use_read_counts(&reads_);
        liveness.index_temporaries();
        // The walk runs from the end over every non-label instruction that writes a temporary.
        // Rewrites made for later writers are already in place when earlier ones are scanned.
        for (size_t i = c_.code.size(); i-- > 0;) {
            const IrInstruction& ins = c_.code[i];
            if (ins.opcode == IrOpcode::NUL || !ins.dest.is(OperandKind::Temp)) continue;
            changed |= propagate_from(i, liveness);
        }
        return changed;
    }

    static bool stops_scan(const IrInstruction& ins) {
        // A label, a GOTO or an instruction without a destination, such as IF0, IF1 or RETURN,
        // ends the straight-line scan. Past one of them the order of instructions no longer shows
        // what reaches a reader.
        return ins.opcode == IrOpcode::NUL || ins.opcode == IrOpcode::GOTO || ins.dest.is_none();
    }

    // Whether ins may change operand s: writes it, or calls a host that may change a bound
    // variable.
    static bool may_write(const IrInstruction& ins, IrOperand s) {
        return ir_writes(ins, s) || (ins.opcode == IrOpcode::USERFUNC && s.is(OperandKind::Bound));
    }

    // Every matching source (index 1 onward) is rewritten. Each replacement moves one read from
    // `from` to `to`, and the liveness is told afterwards.
    void replace_sources(size_t at, IrOperand from, IrOperand to, Liveness& liveness) {
        IrInstruction& ins = c_.code[at];
        const uint32_t n = ScriptCompiler::operand_count(ins);
        for (uint32_t k = 1; k < n; ++k) {
            if (!(c_.operand(ins, k) == from)) continue;
            c_.operand(ins, k) = to;
            count_read(from, -1);
            count_read(to, +1);
        }
        liveness.replaced(at, from, to);
    }

    void count_read(IrOperand op, int delta) {
        if (!op.is(OperandKind::Temp)) return;
        // A temporary numbered beyond the counted slots grows the table, so the count stays
        // indexable.
        if (temp_slot(op) >= reads_.size()) reads_.resize(temp_slot(op) + 1, 0);
        reads_[temp_slot(op)] += delta;
    }

    bool never_read(IrOperand t) const { return temp_slot(t) >= reads_.size() || reads_[temp_slot(t)] == 0; }

    // `copy` is true for MOV t, s with s different from t. For other writers, s is only used
    // through `copy`, so it has no effect.
    bool propagate_from(size_t i, Liveness& liveness) {
        const IrOperand t = c_.code[i].dest;
        const bool copy = c_.code[i].opcode == IrOpcode::MOV && !(c_.code[i].src1 == t);
        const IrOperand s = c_.code[i].src1;
        // A temporary nobody reads is left to dead_code.
        if (never_read(t)) return false;
        bool s_written = false;  // since i
        bool changed = false;
        // The scan window stops at kCopyScanWindow instructions, or at the end of the code.
        const size_t end = std::min(c_.code.size(), i + 1 + kCopyScanWindow);
        for (size_t j = i + 1; j < end; ++j) {
            IrInstruction& next = c_.code[j];
            if (ir_reads(c_, next, t) && next.opcode != IrOpcode::NUL) {
                // While s has not changed since i, each reader of t can read s instead. For t = a;
                // u = t + 1; v = t * 2, both readers switch to a, and the MOV becomes unread, so
                // dead_code removes it.
                if (copy && !s_written) {
                    // A copy reaches every reader up to the next write of t or s.
                    replace_sources(j, t, s, liveness);
                    changed = true;
                    if (stops_scan(next) || may_write(next, t) || may_write(next, s)) return true;
                    continue;
                }
                // When the first reader cannot take the copy, destination forwarding is tried;
                // after any replacement the scan simply ends.
                return changed ? true : forward(i, j, liveness);
            }
            // Control leaves the straight line, or t is overwritten before any reader, so nothing
            // more can be done.
            if (stops_scan(next) || ir_writes(next, t)) return changed;
            // For a copy, later writes to s, including host calls that may change a Bound s, stop
            // any further replacement.
            s_written |= copy && may_write(next, s);
        }
        return changed;
    }

    // i writes t and j is the first reader of t: i writes j's destination u directly.
    bool forward(size_t i, size_t j, Liveness& liveness) {
        const IrOperand t = c_.code[i].dest;
        const IrOperand u = c_.code[j].dest;
        // Nothing is forwarded when j has no destination, writes t itself, or is a label.
        if (u.is_none() || u == t || c_.code[j].opcode == IrOpcode::NUL) return false;
        if (u.is(OperandKind::Const) || u.is(OperandKind::LabelRef)) return false;
        // A write to u between i and j would overwrite the value that i now puts there.
        for (size_t k = i + 1; k < j; ++k)
            if (may_write(c_.code[k], u)) return false;
        // t must die at j, and u's old value must not be read after i. For example, t = a * b; x =
        // t + c becomes x = a * b; x = x + c.
        if (liveness.live_after(j, t) || liveness.live_after(i, u)) return false;
        c_.code[i].dest = u;
        liveness.retargeted(i, t, u);
        replace_sources(j, t, u, liveness);
        return true;
    }

    // ---- 9: renumbering ----

    // Temporaries whose last write is nearest the end get the lowest numbers (0 to 3 stay
    // in x87 registers).
    bool renumber_temporaries() {
        // slots is one past the highest temporary number in any operand or symbol, so every
        // temporary has an entry.
        uint32_t slots = 0;
        for_each_operand([&](IrOperand& op) {
            if (op.is(OperandKind::Temp)) slots = std::max(slots, temp_slot(op) + 1);
        });
        for (const ScriptSymbol& s : c_.symbols)
            if (s.operand.is(OperandKind::Temp)) slots = std::max(slots, temp_slot(s.operand) + 1);
        // Index of the last non-label write of each slot; -1 for a slot that is never written.
        std::vector<int64_t> last_write(slots, -1);
        for (size_t i = 0; i < c_.code.size(); ++i) {
            const IrInstruction& ins = c_.code[i];
            if (ins.opcode != IrOpcode::NUL && ins.dest.is(OperandKind::Temp))
                last_write[temp_slot(ins.dest)] = static_cast<int64_t>(i);
        }
        // number and holder stay inverse permutations; every swap updates both sides.
        std::vector<uint32_t> number(slots), holder(slots);  // slot -> number, number -> slot
        for (uint32_t s = 0; s < slots; ++s) number[s] = holder[s] = s;
        uint32_t k = 0;
        bool changed = false;
        // Walking backward, each slot reached at its last write takes the next number k from
        // whichever slot held it. With last writes at 5, 9 and 7 for slots 0, 1 and 2, slot 1 gets
        // 0, slot 2 gets 1 and slot 0 keeps 2.
        for (size_t i = c_.code.size(); i-- > 0;) {
            const IrInstruction& ins = c_.code[i];
            if (ins.opcode == IrOpcode::NUL || !ins.dest.is(OperandKind::Temp)) continue;
            const uint32_t slot = temp_slot(ins.dest);
            // number[slot] < k means the slot was already numbered.
            if (last_write[slot] != static_cast<int64_t>(i) || number[slot] < k) continue;
            if (number[slot] != k) {
                const uint32_t other = holder[k];
                std::swap(number[slot], number[other]);
                holder[number[slot]] = slot;
                holder[number[other]] = other;
                changed = true;
            }
            ++k;
        }
        if (!changed) return false;
        // Operands and symbols are rewritten together, so every name still refers to the same
        // storage under its new number.
        for_each_operand([&](IrOperand& op) {
            if (op.is(OperandKind::Temp)) op = temp_operand(number[temp_slot(op)]);
        });
        for (ScriptSymbol& s : c_.symbols)
            if (s.operand.is(OperandKind::Temp)) s.operand = temp_operand(number[temp_slot(s.operand)]);
        return true;
    }

    // ---- 10..14: dead code and jumps ----

    bool dead_code() {
        const size_t n = c_.code.size();
        // The removal range below excludes the first and last instructions, so shorter code has
        // nothing to remove.
        if (n < 3) return false;
        std::vector<char> removed(n, 0);
        const std::vector<uint32_t> reads = ir_temp_read_counts(c_);
        Liveness liveness(c_);
        // The liveness gets the removal marks by address, so instructions removed earlier in this
        // walk no longer count as readers.
        liveness.skip(&removed);
        liveness.use_read_counts(&reads);
        liveness.index_temporaries();
        bool changed = false;
        // The walk goes from the second-to-last instruction down to index 1: index 0 and the last
        // instruction, whose destination is the script's result, stay.
        for (size_t i = n - 1; i-- > 1;) {
            const IrInstruction& ins = c_.code[i];
            // Host calls stay for their effect on bound variables; labels and instructions without
            // a destination are not plain writes.
            if (ins.opcode == IrOpcode::NUL || ins.opcode == IrOpcode::USERFUNC || ins.dest.is_none()) continue;
            // A write whose destination is not live afterwards is dead, for example the first t in
            // t = a + b; t = c. deleted() keeps the liveness current for the earlier instructions
            // still to be checked.
            if (liveness.live_after(i, ins.dest)) continue;
            removed[i] = 1;
            liveness.deleted(i);
            changed = true;
        }
        if (changed) erase_marked(removed);
        return changed;
    }

    bool inverted_branches() {
        bool changed = false;
        std::vector<char> removed(c_.code.size(), 0);
        for (size_t i = 0; i + 2 < c_.code.size(); ++i) {
            IrInstruction& a = c_.code[i];
            const IrInstruction& b = c_.code[i + 1];
            const IrInstruction& l = c_.code[i + 2];
            // The pattern is IF0 L; GOTO M; L:. Jumping to M when the condition holds does the
            // same, so the IF0 becomes IF1 M, keeps its condition in src2, and the GOTO goes. L
            // stays for unused_labels to judge.
            if (removed[i] || a.opcode != IrOpcode::IF0 || b.opcode != IrOpcode::GOTO || l.opcode != IrOpcode::NUL ||
                l.dest.value() != a.src1.value())
                continue;
            a.opcode = IrOpcode::IF1;
            a.src1 = b.src1;
            removed[i + 1] = 1;
            changed = true;
        }
        if (changed) erase_marked(removed);
        return changed;
    }

    bool jumps_to_next() {
        const size_t before = c_.code.size();
        std::vector<char> removed(before, 0);
        for (size_t i = 0; i + 1 < before; ++i) {
            const IrInstruction& g = c_.code[i];
            const IrInstruction& l = c_.code[i + 1];
            // A GOTO to the label directly after it does nothing.
            removed[i] = g.opcode == IrOpcode::GOTO && l.opcode == IrOpcode::NUL && l.dest.value() == g.src1.value();
        }
        // erase_marked runs even when nothing is marked; the size comparison tells whether
        // anything was removed.
        erase_marked(removed);
        return c_.code.size() != before;
    }

    bool unreachable_code() {
        const size_t before = c_.code.size();
        std::vector<char> removed(before, 0);
        for (size_t i = 1; i < before; ++i) {
            // Labels are never removed here, because a jump may reach them; each label also ends a
            // run of unreachable code.
            if (c_.code[i].opcode == IrOpcode::NUL) continue;
            // Follows a GOTO, directly or after code already found unreachable.
            size_t j = i - 1;
            // Marks chain: after GOTO M, every instruction up to the next label is removed.
            removed[i] = c_.code[j].opcode == IrOpcode::GOTO || removed[j];
        }
        erase_marked(removed);
        return c_.code.size() != before;
    }

    bool unused_labels() {
        const uint32_t labels = c_.label_count;
        std::vector<char> targeted(labels, 0);
        for (const IrInstruction& ins : c_.code)
            if (ir_is_jump(ins.opcode) && ins.src1.value() < labels) targeted[ins.src1.value()] = 1;
        std::vector<char> removed(c_.code.size(), 0);
        // count is the number of labels still in use; number and holder are inverse maps, like
        // those in renumber_temporaries.
        std::vector<uint32_t> number(labels), holder(labels);  // label -> number, number -> label
        for (uint32_t l = 0; l < labels; ++l) number[l] = holder[l] = l;
        uint32_t count = labels;
        // Index 0 is never considered, and label 0 is kept below, so the label script_parse emits
        // first survives.
        for (size_t i = c_.code.size(); i-- > 1;) {
            const IrInstruction& ins = c_.code[i];
            if (ins.opcode != IrOpcode::NUL) continue;
            const uint32_t label = ins.dest.value();
            if (label == 0 || label >= labels || targeted[label]) continue;
            removed[i] = 1;
            // The highest label number takes the freed number.
            const uint32_t freed = number[label];
            const uint32_t highest = holder[--count];
            number[highest] = freed;
            holder[freed] = highest;
        }
        if (count == labels) return false;
        erase_marked(removed);
        // Label definitions (dest) and jump targets (src1) are renumbered together, and
        // label_count shrinks to the labels kept.
        for (IrInstruction& ins : c_.code) {
            if (ins.opcode == IrOpcode::NUL) ins.dest = label_operand(number[ins.dest.value()]);
            else if (ir_is_jump(ins.opcode)) ins.src1 = label_operand(number[ins.src1.value()]);
        }
        c_.label_count = count;
        return true;
    }
};

}  // namespace

namespace script_detail {

// Computes an operation on constant operands. Several results are computed in long double and then
// rounded to double; comparisons and logic give 1 or 0; an opcode not listed gives 0.0.
double fold_operation(IrOpcode op, double a, double b) {
    const long double x = a, y = b;
    switch (op) {
    case IrOpcode::NEQU0: return a != 0.0 ? 1.0 : 0.0;
    case IrOpcode::ABS: return std::fabs(a);
    case IrOpcode::SGN: return a > 0.0 ? 1.0 : (a == 0.0 ? 0.0 : -1.0);
    // UNIT is a step function with the value 0.5 at zero: UNIT(-2) = 0, UNIT(0) = 0.5, UNIT(3) =
    // 1.
    case IrOpcode::UNIT: return a > 0.0 ? 1.0 : (a == 0.0 ? 0.5 : 0.0);
    case IrOpcode::FLOOR: return std::floor(a);
    case IrOpcode::CEIL: return std::ceil(a);
    case IrOpcode::ROUND0: return script_truncate(a);
    case IrOpcode::SIN: return static_cast<double>(std::sin(x));
    case IrOpcode::COS: return static_cast<double>(std::cos(x));
    case IrOpcode::TAN: return static_cast<double>(std::tan(x));
    case IrOpcode::ASIN: return std::asin(a);
    case IrOpcode::ACOS: return std::acos(a);
    case IrOpcode::ATAN: return static_cast<double>(std::atan(x));
    case IrOpcode::SQRT: return static_cast<double>(std::sqrt(x));
    case IrOpcode::EXP: return static_cast<double>(std::exp(x));
    case IrOpcode::FACT: return script_gamma(a);
    case IrOpcode::LOG: return static_cast<double>(std::log(x));
    case IrOpcode::MUL: return static_cast<double>(x * y);
    case IrOpcode::DIV: return static_cast<double>(x / y);
    case IrOpcode::MOD: return script_modulo(a, b);
    case IrOpcode::ADD: return static_cast<double>(x + y);
    case IrOpcode::SUB: return static_cast<double>(x - y);
    case IrOpcode::LT: return a < b;
    case IrOpcode::LE: return a <= b;
    case IrOpcode::GT: return a > b;
    case IrOpcode::GE: return a >= b;
    case IrOpcode::EQ: return a == b;
    case IrOpcode::NE: return a != b;
    case IrOpcode::AND: return a != 0.0 && b != 0.0;
    case IrOpcode::OR: return a != 0.0 || b != 0.0;
    case IrOpcode::POW: return std::pow(a, b);
    // On equal operands MIN returns a and MAX returns b.
    case IrOpcode::MIN: return a <= b ? a : b;
    case IrOpcode::MAX: return a > b ? a : b;
    case IrOpcode::FMOD: return std::fmod(a, b);
    case IrOpcode::ATAN2: return static_cast<double>(std::atan2(x, y));
    // Logarithm of a to base b: LOGB(8, 2) is log 8 / log 2, which is 3 up to rounding.
    case IrOpcode::LOGB: return static_cast<double>(std::log(x) / std::log(y));
    default: return 0.0;
    }
}

}  // namespace script_detail

// Works on the shared compiler state that script_parse filled.
void script_optimize() {
    Optimizer(script_compiler()).run();
}
