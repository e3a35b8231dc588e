#include "platform/ia32/native_translate.h"

#include "platform/ia32/guest_memory.h"
#include "platform/ia32/host_assembly.h"
#include "platform/ia32/layout.h"
#include "platform/ia32/listing.h"
#include "platform/ia32/x87.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

namespace ia32 {

NativeBlock::~NativeBlock() {
    if (code_) munmap(code_, mapped_);
}

namespace {

using namespace host_patterns;
enum Cc : uint8_t { B, AE, E, NE, BE, A, S, O };
constexpr const Row* kJcc[] = {&kJb, &kJae, &kJe, &kJne, &kJbe, &kJa, &kJs, &kJo};

constexpr Mem kGuest{R15, R11, 0, 0};  // the checked guest operand: base + R11
constexpr Mem ctx(int offset) { return Mem{R9, kNone, 0, offset}; }

uint8_t host(uint8_t guest_reg) { return kHostReg[guest_reg & 7]; }

// One written row, kept for a listing; a row of null marks the guest instruction that the
// rows after it translate.
struct Written {
    const Row* row;
    Operands o;
    uint8_t buf;
    size_t at;
    unsigned size;
    std::string guest;
};

// Translated code as it is written: rows with their operands, and a listing of them when
// asked for. Room is made once per guest instruction (reserve), not per row.
struct Code {
    std::unique_ptr<uint8_t[]> b;  // left unset: only the bytes below n are ever read
    size_t size = 0, n = 0;
    uint8_t id = 0;
    std::vector<Written>* trace = nullptr;

    void reserve(size_t k) {
        if (n + k <= size) return;
        const size_t grown = std::max(2 * size, n + k);
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[grown]);
        if (n) std::memcpy(bigger.get(), b.get(), n);
        b = std::move(bigger);
        size = grown;
    }
    void put(const Row& row, const Operands& o, const char* guest = nullptr) {
        const unsigned k = encode(b.get() + n, row, o);
        if (trace) [[unlikely]]
            trace->push_back({&row, o, id, n, k, guest ? guest : ""});
        n += k;
    }
    void op(const Row& row, uint64_t imm = 0) { put(row, {0, kNone, {}, imm}); }
    void rr(const Row& row, uint8_t reg, uint8_t rm, uint64_t imm = 0) { put(row, {reg, rm, {}, imm}); }
    void rm(const Row& row, uint8_t reg, Mem m, uint64_t imm = 0) { put(row, {reg, kNone, m, imm}); }
    // Rows whose reg field is their opcode's extension.
    void ext(const Row& row, uint8_t rm, uint64_t imm = 0) { put(row, {0, rm, {}, imm}); }
    void ext(const Row& row, Mem m, uint64_t imm = 0) { put(row, {0, kNone, m, imm}); }
    void setz_zf() { op(kSetZf); }
    void test_zf() { op(kTestZf); }
    void mov_r32(uint8_t dst, uint8_t src) { rr(kMov, src, dst); }
    void lea32(uint8_t dst, Mem m) { rm(kLea, dst, m); }
    void mov_imm32(uint8_t dst, uint32_t v) { put(kMovImm, {dst, kNone, {}, v}); }
    void cmp_imm32(uint8_t reg, uint32_t v) { ext(kCmpImm, reg, v); }
    void fnstsw_cond() { ext(kFnstsw, ctx(native_offset::cond)); }
    void site(const NativeSite* s) { op(kMovR10Imm64, reinterpret_cast<uint64_t>(s)); }
};

// Per-op rights and size of the memory operand.
struct Access { uint8_t size, need; };
__attribute__((always_inline)) inline Access access_of(OpKind k) {
    switch (k) {
    case OpKind::MovRM: case OpKind::AluRM: case OpKind::FLdM32: case OpKind::FIldM32:
    case OpKind::FArithM32: case OpKind::FArithI32: case OpKind::FComM32: return {4, kRead};
    case OpKind::MovMR: case OpKind::FIstM32: case OpKind::FIstpM32: return {4, kWrite};
    case OpKind::AluMI: return {4, kRead | kWrite};
    case OpKind::Mov16RM: case OpKind::FLdcw: return {2, kRead};
    case OpKind::Mov16MR: case OpKind::FNStcw: return {2, kWrite};
    case OpKind::Xchg16MR: return {2, kRead | kWrite};
    case OpKind::FLdM64: case OpKind::FIldM64: case OpKind::FArithM64: case OpKind::FComM64: return {8, kRead};
    case OpKind::FStM64: case OpKind::FStpM64: case OpKind::FIstpM64: return {8, kWrite};
    case OpKind::FLdM80: return {10, kRead};
    default: return {0, 0};
    }
}

// x87 stack depth after op, given the depth before; false when a register it reads may be
// empty or a push may overflow.
bool depth_after(const Op& op, int d, int& out) {
    const int i = op.r;
    const bool pop = op.r2 & 1;
    out = d;
    switch (op.kind) {
    case OpKind::FLdConst: case OpKind::FLdM32: case OpKind::FLdM64: case OpKind::FLdM80:
    case OpKind::FIldM32: case OpKind::FIldM64: case OpKind::CallR:
        out = d + 1;
        return d < 8;
    case OpKind::FLdSt: out = d + 1; return i < d && d < 8;
    case OpKind::FStSt: case OpKind::FArithSt0: return i < d;
    case OpKind::FStpSt: out = d - 1; return i < d;
    case OpKind::FArithSti: out = (op.r2 & 0x80) ? d - 1 : d; return i < d;
    case OpKind::FCom: case OpKind::FComi: out = pop ? d - 1 : d; return i < d;
    case OpKind::FComM32: case OpKind::FComM64: out = pop ? d - 1 : d; return d >= 1;
    case OpKind::FStpM64: case OpKind::FIstpM32: case OpKind::FIstpM64: out = d - 1; return d >= 1;
    case OpKind::FStM64: case OpKind::FIstM32: case OpKind::FArithM32: case OpKind::FArithM64:
    case OpKind::FArithI32: case OpKind::FTst: case OpKind::FChs: case OpKind::FAbs: case OpKind::FSqrt:
    case OpKind::FSin: case OpKind::FCos: case OpKind::F2xm1:
        return d >= 1;
    case OpKind::FPtan: out = d + 1; return d >= 1 && d < 8;
    case OpKind::FPatan: case OpKind::FYl2x: out = d - 1; return d >= 2;
    case OpKind::FPrem: return d >= 2;
    case OpKind::FFree:
        if (i == d - 1) out = d - 1;
        return i >= d - 1;
    default: return true;
    }
}

// The guest register op writes, other than ESP by pushes and returns (kNoReg for none).
__attribute__((always_inline)) inline uint8_t written(const Op& op) {
    switch (op.kind) {
    case OpKind::MovRI: case OpKind::MovRM: case OpKind::MovRR: case OpKind::AluRI: case OpKind::AluRM:
    case OpKind::ShrRI: case OpKind::ImulRRI: case OpKind::Lea: case OpKind::PopR:
        return op.r;
    case OpKind::Mov16RM: case OpKind::Alu16RI: case OpKind::Xchg16MR: case OpKind::AndAhI: case OpKind::FNStswAx:
        return EAX;
    default: return kNoReg;
    }
}

// ESP after op, given ESP before as an offset from its value at entry; false when op sets
// ESP to something other than a known offset.
bool esp_after(const Op& op, int64_t before, int64_t& after) {
    after = before;
    switch (op.kind) {
    case OpKind::PushR: case OpKind::PushI: after = before - 4; return true;
    case OpKind::PopR: after = before + 4; return op.r != ESP;
    case OpKind::AluRI:
        if (op.r != ESP) return true;
        if (Alu(op.r2) == Alu::Add) after = before + int32_t(op.imm);
        else if (Alu(op.r2) == Alu::Sub) after = before - int32_t(op.imm);
        else return false;
        return true;
    default: return written(op) != ESP;
    }
}

// The ESP-relative bytes op reads or writes, [first, first + size) from ESP before it;
// size 0 for none.
void stack_bytes(const Op& op, int64_t& first, uint32_t& size) {
    first = 0;
    size = 0;
    switch (op.kind) {
    case OpKind::PushR: case OpKind::PushI: first = -4; size = 4; return;
    case OpKind::PopR: case OpKind::Ret: size = 4; return;
    case OpKind::Lea: return;
    default:
        if (op.m.base == ESP && op.m.index == kNoReg) {
            first = op.m.disp;
            size = access_of(op.kind).size;
        }
    }
}

bool ends_block(OpKind k) {
    return k == OpKind::Jmp || k == OpKind::Jz || k == OpKind::Jnz || k == OpKind::CallR || k == OpKind::Ret ||
           k == OpKind::Invalid;
}

bool sets_cond(OpKind k) {
    return k == OpKind::FCom || k == OpKind::FComM32 || k == OpKind::FComM64 || k == OpKind::FTst ||
           k == OpKind::FSin || k == OpKind::FCos || k == OpKind::FPrem;
}

}  // namespace

class Translator {
public:
    Translator(const Sequence& seq, const uint8_t* bytes, const FixedAccess& fixed, std::vector<std::string>* listing)
        : seq_(seq), ops_(seq.ops), bytes_(bytes), fixed_(fixed), listing_(listing) {
        cold_.id = 1;
        if (listing_) main_.trace = cold_.trace = &written_;
    }

    std::unique_ptr<NativeBlock> run();

private:
    struct Fixup { int buf; size_t at; int label; };
    struct Label { int buf = -1; size_t at = 0; };

    bool analyse();
    void stack_range();
    void stack_entry_check();
    int new_label() { labels_.push_back({}); return int(labels_.size() - 1); }
    void bind(int buf, int label) { labels_[size_t(label)] = {buf, code(buf).n}; }
    Code& code(int buf) { return buf ? cold_ : main_; }
    void jump(int buf, int label) { rel(buf, kJmp, label); }
    void jcc(int buf, Cc cc, int label) { rel(buf, *kJcc[cc], label); }
    // A jump whose distance is set once the label is placed: the last 4 bytes of the row.
    void rel(int buf, const Row& row, int label) {
        code(buf).op(row);
        fixups_.push_back({buf, code(buf).n - 4, label});
    }
    void copy_guest(size_t i, bool memory);
    void list_guest(size_t i);
    void write_listing(const uint8_t* out) const;

    const NativeSite* site(size_t from, size_t at, const MemOperand& m = {}, Access a = {0, 0});
    int bail(const NativeSite* s);
    void head(size_t i);
    void access(size_t i, const MemOperand& m, Access a);
    void plain(const NativeSite* s, const MemOperand& m, Access a);
    void stack_test(int buf, Access a, bool inside, int to);
    void argument_test(int buf, Access a, bool inside, int to);
    void stub_call(const NativeSite* s, int back);
    void indexed(const NativeSite* s, const MemOperand& m, Access a);
    void op(size_t i);
    bool round_down_at(size_t i) const;
    void round_down();
    void status(size_t i);
    bool status_from_previous(size_t i) const;
    bool zf_in_host_flags(size_t i) const;
    void x87_memory(size_t i);
    void integer(size_t i);

    const Sequence& seq_;
    const std::vector<Op>& ops_;
    const uint8_t* bytes_;
    const FixedAccess& fixed_;
    std::vector<std::string>* listing_;
    std::vector<Written> written_;
    std::unique_ptr<NativeBlock> block_;
    std::vector<int> depth_;
    // Registers pushed and not popped before each op, counting those FFREE emptied: how far
    // TOP has moved since entry (mod 8), when every path agrees on it.
    bool phys_known_ = true;
    std::vector<int> phys_;
    std::vector<size_t> block_end_;  // first op of the next basic block
    std::vector<uint32_t> x87_before_;  // x87 instructions before each op
    // ESP at each op as an offset from its value at entry, when every path agrees on it;
    // then every ESP-relative access lies in [stack_low_, stack_high_) from the entry value,
    // which one check at entry keeps inside the stack for the whole call.
    bool stack_known_ = true;
    std::vector<int64_t> esp_;
    int64_t stack_low_ = 0, stack_high_ = 0;
    // A register set by the first instruction and never written again (the constant
    // pool's base): accesses through it are at fixed addresses.
    uint8_t fixed_reg_ = kNoReg;
    uint32_t fixed_value_ = 0;
    std::vector<int> op_label_;
    std::vector<Label> labels_;
    std::vector<Fixup> fixups_;
    Code main_, cold_;
};

bool Translator::analyse() {
    const size_t n = ops_.size();
    std::vector<uint8_t> leader(n, 0);  // bytes: a bit vector costs more to read here
    leader[0] = true;
    for (size_t i = 0; i < n; ++i) {
        if (ops_[i].target >= 0) leader[size_t(ops_[i].target)] = true;
        if (ends_block(ops_[i].kind) && i + 1 < n) leader[i + 1] = true;
    }
    x87_before_.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) x87_before_[i + 1] = x87_before_[i] + ops_[i].x87;
    block_end_.assign(n, n);
    for (size_t i = n; i-- > 0;) block_end_[i] = i + 1 < n && !leader[i + 1] ? block_end_[i + 1] : i + 1;
    op_label_.assign(n, -1);
    for (size_t i = 0; i < n; ++i)
        if (leader[i]) op_label_[i] = new_label();

    depth_.assign(n, -1);
    depth_[0] = 0;
    phys_.assign(n, 0);
    esp_.assign(n, 0);
    std::vector<size_t> work{0};
    while (!work.empty()) {
        const size_t i = work.back();
        work.pop_back();
        const Op& op = ops_[i];
        int out;
        if (!depth_after(op, depth_[i], out)) return false;
        int64_t esp_out = 0;
        if (!esp_after(op, esp_[i], esp_out)) stack_known_ = false;
        const int phys_out = op.kind == OpKind::FFree ? phys_[i] : phys_[i] + out - depth_[i];
        size_t next[2];
        int count = 0;
        if (op.kind == OpKind::Jmp || op.kind == OpKind::Jz || op.kind == OpKind::Jnz) {
            if (op.target >= 0) next[count++] = size_t(op.target);
            if (op.kind != OpKind::Jmp) next[count++] = i + 1;
        } else if (op.kind != OpKind::Ret && op.kind != OpKind::Invalid) {
            next[count++] = i + 1;
        }
        for (int k = 0; k < count; ++k) {
            const size_t s = next[k];
            if (s >= n) continue;
            if (depth_[s] < 0) {
                depth_[s] = out;
                phys_[s] = phys_out;
                esp_[s] = esp_out;
                work.push_back(s);
                continue;
            }
            if (depth_[s] != out) return false;
            if (esp_[s] != esp_out) stack_known_ = false;
            if (phys_[s] != phys_out) phys_known_ = false;
        }
    }
    if (ops_[0].kind == OpKind::MovRI && ops_[0].r != ESP) {
        fixed_reg_ = ops_[0].r;
        fixed_value_ = ops_[0].imm;
        for (size_t i = 1; i < n; ++i) {
            if (depth_[i] >= 0 && written(ops_[i]) == fixed_reg_) fixed_reg_ = kNoReg;
        }
    }
    return true;
}

void Translator::stack_range() {
    bool any = false;
    for (size_t i = 0; i < ops_.size() && stack_known_; ++i) {
        int64_t first;
        uint32_t size;
        stack_bytes(ops_[i], first, size);
        if (depth_[i] < 0 || !size) continue;
        const int64_t low = esp_[i] + first, high = low + size;
        stack_low_ = any ? std::min(stack_low_, low) : low;
        stack_high_ = any ? std::max(stack_high_, high) : high;
        any = true;
    }
    // Beyond the stack's size, or too far for a 32-bit displacement: every access checks.
    const int64_t disp = stack_low_ - int64_t(kStackBase);
    if (!any || stack_high_ - stack_low_ > int64_t(kStackSize) || disp < INT32_MIN || disp > INT32_MAX)
        stack_known_ = false;
}

// Hands the whole call to the interpreter unless [ESP + low, ESP + high) lies in the stack.
void Translator::stack_entry_check() {
    NativeSite* s = const_cast<NativeSite*>(site(0, 0));
    s->refund = 0;  // nothing charged yet
    s->refund_x87 = 0;
    main_.rm(kLea64, R10, Mem{R12, kNone, 0, int32_t(stack_low_ - int64_t(kStackBase))});
    main_.ext(kCmpImm64, R10, uint32_t(int64_t(kStackSize) - (stack_high_ - stack_low_)));
    jcc(0, A, bail(s));
}

// A hand-over point for the instruction at index `at`, charged from `from` (the start of
// the range already paid for that is given back).
const NativeSite* Translator::site(size_t from, size_t at, const MemOperand& m, Access a) {
    NativeSite s;
    s.addr = ops_[at].addr;
    s.index = uint32_t(at);
    const size_t end = block_end_[from];
    s.refund = uint32_t(end - at);
    s.refund_x87 = x87_before_[end] - x87_before_[at];
    s.m = m;
    s.size = a.size;
    s.need = a.need;
    block_->sites_.push_back(s);
    return &block_->sites_.back();
}

int Translator::bail(const NativeSite* s) {
    const int label = new_label();
    bind(1, label);
    cold_.site(s);
    cold_.ext(kJmpM64, ctx(native_offset::exit_stub));
    return label;
}

void Translator::head(size_t i) {
    const size_t end = block_end_[i];
    const uint32_t x87 = x87_before_[end] - x87_before_[i];
    NativeSite* s = const_cast<NativeSite*>(site(i, i));
    s->refund_x87 = 0;  // the x87 count is added after the budget check
    main_.ext(kSubImm64, R13, uint32_t(end - i));
    jcc(0, B, bail(s));
    if (x87) main_.ext(kAddImm64, R8, x87);
}

// Leaves in R11 the offset from R15 of the operand's host bytes.
void Translator::access(size_t i, const MemOperand& m, Access a) {
    if (stack_known_ && m.base == ESP && m.index == kNoReg) {
        main_.lea32(R11, Mem{R12, kNone, 0, m.disp});  // checked at entry
        return;
    }
    const NativeSite* s = site(i, i, m, a);
    if (m.index != kNoReg) return indexed(s, m, a);
    if (m.base == kNoReg || m.base == fixed_reg_) {
        const uint32_t addr = uint32_t(m.disp) + (m.base == kNoReg ? 0 : fixed_value_);
        main_.mov_imm32(R11, addr);
        if (fixed_(addr, a.size, a.need)) return;
        main_.site(s);
        main_.ext(kCallM64, ctx(native_offset::access_stub));
        return;
    }
    plain(s, m, a);
}

// Inside the stack: jumps to `to` when the operand (in R11) is (inside) or is not (!inside).
void Translator::stack_test(int buf, Access a, bool inside, int to) {
    code(buf).lea32(R10, Mem{R11, kNone, 0, -int32_t(kStackBase)});
    code(buf).cmp_imm32(R10, kStackSize - a.size);
    jcc(buf, inside ? BE : A, to);
}

// Inside argument copies that lie back to back at multiples of 8 bytes, each a multiple of 8
// long: an aligned access of 2, 4 or 8 bytes there lies inside one of them.
static bool argument_test_fits(Access a) { return a.size == 2 || a.size == 4 || a.size == 8; }
void Translator::argument_test(int buf, Access a, bool inside, int to) {
    static_assert(native_offset::args_lo < 128 && native_offset::args_span < 128);
    const int outside = inside ? new_label() : to;
    code(buf).mov_r32(R10, R11);
    code(buf).rm(kSubLoad, R10, ctx(native_offset::args_lo));
    code(buf).rm(kCmpLoad, R10, ctx(native_offset::args_span));
    jcc(buf, AE, outside);
    code(buf).op(kTestR11bImm, a.size - 1u);
    jcc(buf, inside ? E : NE, to);
    if (inside) bind(buf, outside);
}

void Translator::plain(const NativeSite* s, const MemOperand& m, Access a) {
    const int back = new_label(), cold = new_label();
    // Inline, the likelier place: the stack through ESP, argument copies (references and
    // arrays) through other registers.
    const bool arguments_first = m.base != ESP && argument_test_fits(a);
    main_.lea32(R11, Mem{host(m.base), kNone, 0, m.disp});
    if (arguments_first) argument_test(0, a, false, cold);
    else stack_test(0, a, false, cold);
    bind(0, back);
    // Out of line: the other of the two, the object reached last (ESP only: other registers
    // reach objects in the argument copies), then the shared check (one page with the rights
    // needed and no objects, the argument objects, then the interpreter's own rules).
    bind(1, cold);
    if (arguments_first) {
        stack_test(1, a, true, back);
        return stub_call(s, back);
    }
    cold_.mov_r32(R10, R11);
    cold_.rm(kSubLoad, R10, ctx(native_offset::obj_start));
    cold_.ext(kAddImm64, R10, a.size);
    cold_.rm(kCmpLoad64, R10, ctx(native_offset::obj_size));
    jcc(1, BE, back);  // inside the object reached last
    if (argument_test_fits(a)) argument_test(1, a, true, back);
    stub_call(s, back);
}

void Translator::stub_call(const NativeSite* s, int back) {
    cold_.site(s);
    cold_.ext(kCallM64, ctx(native_offset::check_stub));
    jump(1, back);
}

// base[index << scale] stays inside the object the base lies in.
void Translator::indexed(const NativeSite* s, const MemOperand& m, Access a) {
    const int back = new_label(), helper = new_label();
    if (m.base != kNoReg) main_.lea32(R11, Mem{host(m.base), kNone, 0, m.disp});
    else main_.mov_imm32(R11, uint32_t(m.disp));
    main_.mov_r32(R10, R11);
    main_.rm(kSubLoad, R10, ctx(native_offset::obj_start));
    main_.rm(kCmpLoad, R10, ctx(native_offset::obj_size));
    jcc(0, AE, helper);
    main_.rr(kSignExtend, R11, host(m.index));
    if (m.scale) main_.ext(kShlImm64, R11, m.scale);
    main_.rr(kAdd64, R11, R10);  // the offset in the object
    jcc(0, S, helper);
    main_.rm(kLea64, R11, Mem{R10, kNone, 0, a.size});
    main_.rm(kCmpLoad64, R11, ctx(native_offset::obj_size));
    jcc(0, A, helper);
    main_.rm(kLoad, R11, ctx(native_offset::obj_start));
    main_.rr(kAdd64, R10, R11);
    bind(0, back);
    bind(1, helper);
    cold_.site(s);
    cold_.ext(kCallM64, ctx(native_offset::access_stub));
    jump(1, back);
}

// x87 instructions run as themselves: the guest's bytes, a memory operand becoming the
// checked one.
void Translator::copy_guest(size_t i, bool memory) {
    const Op& o = ops_[i];
    const uint8_t* b = bytes_ + (o.addr - seq_.start);
    Operands ops;
    ops.guest[0] = b[0];
    ops.guest[1] = b[1];
    if (memory) ops.m = kGuest;
    if (!listing_) return main_.put(memory ? kGuestX87Memory : kGuestX87, ops);
    main_.put(memory ? kGuestX87Memory : kGuestX87, ops, disassemble(o, b).c_str());
}

void Translator::x87_memory(size_t i) {
    const Op& o = ops_[i];
    const Access a = access_of(o.kind);
    access(i, o.m, a);
    switch (o.kind) {
    case OpKind::FLdcw: {
        // The guest sees its own word; the host keeps exceptions masked and is only
        // reloaded when the word changes.
        const int same = new_label();
        main_.rm(kLoadZeroExtended16, R10, kGuest);
        main_.rm(kMov16, R10, ctx(native_offset::guest_cw));
        main_.ext(kOrImm8, R10, 0x3F);
        main_.rm(kCmpLoad16, R10, ctx(native_offset::host_cw_now));
        jcc(0, E, same);
        main_.rm(kMov16, R10, ctx(native_offset::host_cw_now));
        main_.ext(kFldcw, ctx(native_offset::host_cw_now));
        bind(0, same);
        return;
    }
    case OpKind::FNStcw:
        main_.rm(kLoadZeroExtended16, R10, ctx(native_offset::guest_cw));
        main_.rm(kMov16, R10, kGuest);
        return;
    default:
        copy_guest(i, true);
        if (sets_cond(o.kind)) status(i);
    }
}

void Translator::integer(size_t i) {
    const Op& o = ops_[i];
    const uint8_t r = host(o.r), r2 = host(o.r2);
    MemOperand stack;
    stack.base = ESP;
    switch (o.kind) {
    case OpKind::Nop: return;
    case OpKind::MovRI: main_.mov_imm32(r, o.imm); return;
    case OpKind::MovRR: main_.mov_r32(r, r2); return;
    case OpKind::MovRM: access(i, o.m, {4, kRead}); main_.rm(kLoad, r, kGuest); return;
    case OpKind::MovMR: access(i, o.m, {4, kWrite}); main_.rm(kMov, r, kGuest); return;
    case OpKind::AluRI: main_.ext(kAluImm[o.r2 & 3], r, o.imm); main_.setz_zf(); return;
    case OpKind::AluRM: access(i, o.m, {4, kRead}); main_.rm(kAluLoad[o.r2 & 3], r, kGuest); main_.setz_zf(); return;
    case OpKind::AluMI:
        access(i, o.m, {4, kRead | kWrite});
        main_.ext(kAluImm[o.r2 & 3], kGuest, o.imm);
        main_.setz_zf();
        return;
    case OpKind::ShrRI:
        if (!o.imm) return;
        main_.ext(kShrImm, r, uint8_t(o.imm));
        main_.setz_zf();
        return;
    case OpKind::ImulRRI: main_.rr(kImulImm, r, r2, o.imm); return;
    case OpKind::PushR:
    case OpKind::PushI:
        stack.disp = -4;
        access(i, stack, {4, kWrite});
        if (o.kind == OpKind::PushR) main_.rm(kMov, r, kGuest);
        else main_.ext(kStoreImm, kGuest, o.imm);
        main_.lea32(R12, Mem{R12, kNone, 0, -4});
        return;
    case OpKind::PopR:
        access(i, stack, {4, kRead});
        main_.rm(kLoad, R10, kGuest);
        main_.lea32(R12, Mem{R12, kNone, 0, 4});
        main_.mov_r32(r, R10);
        return;
    case OpKind::Lea:
        if (o.m.base == kNoReg && o.m.index == kNoReg) {
            main_.mov_imm32(r, uint32_t(o.m.disp));
            return;
        }
        main_.lea32(r, Mem{o.m.base == kNoReg ? kNone : host(o.m.base), o.m.index == kNoReg ? kNone : host(o.m.index),
                           o.m.scale, o.m.disp});
        return;
    // The 16-bit forms always work on AX, whatever register the bytes name.
    case OpKind::Mov16RM: access(i, o.m, {2, kRead}); main_.rm(kLoad16, RAX, kGuest); return;
    case OpKind::Mov16MR: access(i, o.m, {2, kWrite}); main_.rm(kMov16, RAX, kGuest); return;
    case OpKind::Alu16RI:
        main_.op(Alu(o.r2) == Alu::And ? kAndAxImm : kOrAxImm, uint16_t(o.imm));
        main_.setz_zf();
        return;
    case OpKind::Test16RI:
        main_.op(kTestAxImm, uint16_t(o.imm));
        main_.setz_zf();
        return;
    case OpKind::Xchg16MR:
        access(i, o.m, {2, kRead | kWrite});
        main_.rm(kLoad16, R10, kGuest);
        main_.rm(kMov16, RAX, kGuest);
        main_.rr(kMov16, R10, RAX);
        return;
    case OpKind::AndAhI:
        main_.op(kAndAhImm, uint8_t(o.imm));
        main_.setz_zf();
        return;
    default: return;
    }
}

// The compiled form of rounding ST(0) down to an integer: the caller's control word saved
// in AX, a word rounding down loaded, FISTP/FILD through [ESP], the caller's word stored
// back and loaded again. With ESP's accesses checked at entry and no jump into it, it can
// run without the two control word loads.
constexpr size_t kRoundDownOps = 10;
bool Translator::round_down_at(size_t i) const {
    static constexpr OpKind kinds[kRoundDownOps] = {
        OpKind::FNStcw, OpKind::Mov16RM,  OpKind::Alu16RI, OpKind::Alu16RI, OpKind::Xchg16MR,
        OpKind::FLdcw,  OpKind::FIstpM64, OpKind::FIldM64, OpKind::Mov16MR, OpKind::FLdcw,
    };
    if (!stack_known_ || i + kRoundDownOps > ops_.size()) return false;
    for (size_t k = 0; k < kRoundDownOps; ++k) {
        const Op& o = ops_[i + k];
        if (o.kind != kinds[k] || (k && op_label_[i + k] >= 0)) return false;
        if (o.kind != OpKind::Alu16RI && (o.m.base != ESP || o.m.index != kNoReg || o.m.disp != 0)) return false;
    }
    const Op& mask = ops_[i + 2];
    const Op& mode = ops_[i + 3];
    // Room for a copy of ST(0) beside it.
    return Alu(mask.r2) == Alu::And && mask.imm == 0xF0FF && Alu(mode.r2) == Alu::Or && mode.imm == 0x700 &&
           depth_[i] >= 1 && depth_[i] < 8;
}

// The same effects: ST(0) replaced by its value rounded down (the 64-bit integer
// indefinite when out of range, as FISTP gives), that integer at [ESP] under the caller's
// control word, AX the caller's word, ZF clear. FISTTP truncates; one is taken off where
// truncation went up, unless the result is the indefinite.
void Translator::round_down() {
    main_.rm(kLoad16, RAX, ctx(native_offset::guest_cw));
    main_.lea32(R11, Mem{R12, kNone, 0, 0});
    main_.op(kFldSt0);
    main_.ext(kFisttp64, kGuest);
    main_.ext(kFild64, kGuest);
    main_.op(kFcomipSt1);
    main_.op(kFstpSt0);
    const int done = new_label();
    jcc(0, BE, done);  // truncated down, equal or NaN
    main_.rm(kLoad64, R10, kGuest);
    main_.op(kDecR10);
    jcc(0, O, done);  // the indefinite stays
    main_.rm(kMov64, R10, kGuest);
    bind(0, done);
    main_.ext(kFild64, kGuest);
    main_.rm(kMov16, RAX, kGuest);
    main_.op(kClearZf);
}

// True when op i directly follows, in the same basic block, an instruction whose
// translation ends with SETZ from the host's ZF (so that the flag is still there).
bool Translator::zf_in_host_flags(size_t i) const {
    if (i == 0 || op_label_[i] >= 0) return false;
    const Op& o = ops_[i - 1];
    switch (o.kind) {
    case OpKind::AluRI: case OpKind::AluRM: case OpKind::AluMI: case OpKind::Alu16RI: case OpKind::Test16RI:
    case OpKind::AndAhI: case OpKind::FComi:
        return true;
    case OpKind::ShrRI: return o.imm != 0;
    default: return false;
    }
}

// True when the FNSTSW AX at i directly follows, in the same basic block, the instruction
// that set C0..C3: that instruction then left the host's status word in AX.
bool Translator::status_from_previous(size_t i) const {
    return ops_[i].kind == OpKind::FNStswAx && i > 0 && op_label_[i] < 0 && sets_cond(ops_[i - 1].kind);
}

// Keeps the status word after an instruction that sets C0..C3; straight in AX when the next
// instruction reads it there.
void Translator::status(size_t i) {
    if (i + 1 < ops_.size() && status_from_previous(i + 1)) {
        main_.op(kFnstswAx);
        main_.rm(kMov16, RAX, ctx(native_offset::cond));
        return;
    }
    main_.fnstsw_cond();
}

void Translator::op(size_t i) {
    const Op& o = ops_[i];
    if (o.x87 && access_of(o.kind).size) return x87_memory(i);
    switch (o.kind) {
    case OpKind::Invalid: jump(0, bail(site(i, i))); return;
    case OpKind::Jmp:
        jump(0, o.target >= 0 ? op_label_[size_t(o.target)] : bail(site(i, i)));
        return;
    case OpKind::Jz:
    case OpKind::Jnz: {
        // Right after the instruction that set ZF the host's own flag still holds it.
        const bool flags = zf_in_host_flags(i);
        if (!flags) main_.test_zf();
        jcc(0, (o.kind == OpKind::Jz) == flags ? E : NE, o.target >= 0 ? op_label_[size_t(o.target)] : bail(site(i, i)));
        return;
    }
    case OpKind::CallR: {
        // Host functions only; a call into guest code goes to the interpreter.
        const NativeSite* s = site(i, i);
        main_.mov_r32(R11, host(o.r));
        main_.lea32(R10, Mem{R11, kNone, 0, -int32_t(kTrapBase)});
        main_.cmp_imm32(R10, kTrapEnd - kTrapBase);
        jcc(0, AE, bail(s));
        main_.site(s);
        main_.ext(kCallM64, ctx(native_offset::trap_stub));
        return;
    }
    case OpKind::Ret: {
        MemOperand stack;
        stack.base = ESP;
        access(i, stack, {4, kRead});
        main_.rm(kLoad, R10, kGuest);
        main_.cmp_imm32(R10, kHostReturn);
        jcc(0, NE, bail(site(i, i)));
        main_.lea32(R12, Mem{R12, kNone, 0, 4});
        // ST(0) for the host (the indefinite when empty), and the x87 stack emptied with TOP
        // back where it was at entry (registers FFREE emptied are stepped over), so that the
        // next entry finds the FPU as the host leaves it.
        main_.ext(kFstp80, ctx(native_offset::trap_result));
        for (int k = 1; k < depth_[i]; ++k) main_.op(kFstpSt0);
        if (phys_known_) {
            for (int k = (phys_[i] - std::max(depth_[i], 1)) & 7; k > 0; --k) main_.op(kFincstp);
        }
        main_.ext(kJmpM64, ctx(native_offset::return_stub));
        return;
    }
    case OpKind::FNStswAx:
        // Right after the instruction that set C0..C3 the host's word is the whole answer.
        if (status_from_previous(i)) {
            main_.op(kAndAxImm, 0x7F00);  // TOP and C0..C3
            return;
        }
        // TOP from the host, C0..C3 as the last condition-setting instruction left them.
        main_.op(kFnstswAx);
        main_.op(kAndAxImm, 0x3800);
        main_.rm(kLoadZeroExtended16, R10, ctx(native_offset::cond));
        main_.ext(kAndImm, R10, kCondMask);
        main_.rr(kOr, R10, RAX);
        return;
    case OpKind::FPtan:
        // Out of range operands leave nothing pushed: the interpreter takes over after it.
        copy_guest(i, false);
        main_.fnstsw_cond();
        main_.ext(kTestImm16, ctx(native_offset::cond), kC2);
        jcc(0, NE, bail(site(i, i + 1)));
        return;
    default:
        if (o.x87) {
            copy_guest(i, false);
            if (sets_cond(o.kind)) status(i);
            if (o.kind == OpKind::FComi) main_.setz_zf();
            return;
        }
        integer(i);
    }
}

// Marks in a listing where the translation of guest instruction i begins.
void Translator::list_guest(size_t i) {
    if (!listing_) return;
    const Op& o = ops_[i];
    written_.push_back({nullptr, {}, 0, main_.n, 0, disassemble(o, bytes_ + (o.addr - seq_.start))});
    char at[16];
    std::snprintf(at, sizeof at, "%08x  ", o.addr);
    written_.back().guest.insert(0, at);
}

// One line per written row: its offset in the block, its bytes and its assembly; each guest
// instruction before its translation, the out-of-line code after the rest.
void Translator::write_listing(const uint8_t* out) const {
    for (uint8_t buf = 0; buf < 2; ++buf) {
        if (buf) listing_->push_back("; out of line");
        for (const Written& w : written_) {
            if (w.buf != buf) continue;
            if (!w.row) {
                listing_->push_back("; " + w.guest);
                continue;
            }
            const size_t at = buf ? main_.n + w.at : w.at;
            uint64_t target = 0;
            if (w.row->form == Form::Rel32) {
                int32_t rel;
                std::memcpy(&rel, out + at + w.size - 4, 4);
                target = uint64_t(int64_t(at + w.size) + rel);
            }
            char line[64];
            int k = std::snprintf(line, sizeof line, "%6zx ", at);
            for (unsigned b = 0; b < w.size && k < 48; ++b) k += std::snprintf(line + k, sizeof line - size_t(k), " %02x", out[at + b]);
            listing_->push_back(std::string(line) + std::string(size_t(std::max(0, 40 - k)), ' ') + "  " +
                                assembly(*w.row, w.o, target, w.guest));
        }
    }
}

std::unique_ptr<NativeBlock> Translator::run() {
    block_ = std::make_unique<NativeBlock>();
    if (ops_.empty() || !analyse()) return nullptr;
    main_.reserve(64 * ops_.size());
    cold_.reserve(32 * ops_.size());
    labels_.reserve(4 * ops_.size());
    fixups_.reserve(4 * ops_.size());
    stack_range();
    if (stack_known_) stack_entry_check();
    for (size_t i = 0; i < ops_.size(); ++i) {
        if (depth_[i] < 0) continue;  // never reached
        main_.reserve(256);  // the longest translation of one instruction, with its head
        cold_.reserve(256);
        if (op_label_[i] >= 0) {
            bind(0, op_label_[i]);
            head(i);
        }
        if (ops_[i].kind == OpKind::FNStcw && round_down_at(i)) {
            for (size_t k = 0; k < kRoundDownOps; ++k) list_guest(i + k);
            round_down();
            i += kRoundDownOps - 1;
            continue;
        }
        list_guest(i);
        op(i);
    }
    const size_t total = main_.n + cold_.n;
    main_.reserve(cold_.n);
    uint8_t* out = main_.b.get();
    std::memcpy(out + main_.n, cold_.b.get(), cold_.n);
    auto final_of = [&](int buf, size_t at) { return buf ? main_.n + at : at; };
    for (const Fixup& f : fixups_) {
        const Label& l = labels_[size_t(f.label)];
        const size_t at = final_of(f.buf, f.at);
        const int32_t rel = int32_t(int64_t(final_of(l.buf, l.at)) - int64_t(at + 4));
        std::memcpy(out + at, &rel, 4);
    }
    if (listing_) write_listing(out);
    const size_t mapped = (total + kPageSize - 1) / kPageSize * kPageSize;
    // Populated at once: one call instead of a page fault per page written.
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    std::memcpy(p, out, total);
    if (mprotect(p, mapped, PROT_READ | PROT_EXEC) != 0) {
        munmap(p, mapped);
        return nullptr;
    }
    block_->code_ = static_cast<uint8_t*>(p);
    block_->mapped_ = mapped;
    block_->size_ = total;
    return std::move(block_);
}

std::unique_ptr<NativeBlock> translate(const Sequence& seq, const uint8_t* bytes, const FixedAccess& fixed,
                                       std::vector<std::string>* listing) {
    return Translator(seq, bytes, fixed, listing).run();
}

}  // namespace ia32
