#include "script/x87_emit.h"

#include "platform/ia32/machine.h"
#include "script/bindings.h"
#include "script/compiler.h"
#include "script/compiler_internal.h"
#include "script/script_runtime.h"

#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint8_t ESP_ = 4, EDX_ = 2, ECX_ = 1;

// Where an operand lives once temporaries have registers and arguments have offsets.
struct Loc {
    enum Kind { None, Reg, Mem, ArgPtr, Abs } kind = None;
    uint8_t base = 0;     // Mem: ESP or EDX
    uint32_t disp = 0;    // Reg: register; Mem, ArgPtr: offset; Abs: address
    uint32_t index = 0;   // ArgPtr: element
};

// x87 opcodes and ModRM reg fields of the operand routine.
struct FpuOp { uint8_t opcode, reg; };
constexpr FpuOp FLD{0xDD, 0}, FST{0xDD, 2}, FSTP{0xDD, 3}, FADD{0xDC, 0}, FMUL{0xDC, 1},
    FCOMP{0xDC, 3}, FSUB{0xDC, 4}, FSUBR{0xDC, 5}, FDIV{0xDC, 6}, FDIVR{0xDC, 7};

void set_error(const char* text) { script_detail::fail("%s", text); }

// The block of the last compile until the caller takes it.
struct PendingCode {
    uint8_t* block = nullptr;
    uint32_t size = 0;
};
PendingCode& pending() {
    static PendingCode p;
    return p;
}

long double call_binding(void* fn, const double* args) {
    return reinterpret_cast<ScriptHostFunction>(fn)(args);
}

// Guest address of host binding b: a trap for a function, a mirror for a variable.
uint32_t binding_address(const ScriptBinding& b) {
    static std::unordered_map<ScriptHostFunction, uint32_t> traps;
    const BindingSignature sig = parse_binding_signature(b.signature);
    ia32::Machine& m = ia32::machine();
    if (sig.arity >= 1) {
        if (!b.function) return 0;
        auto it = traps.find(b.function);
        if (it != traps.end()) return it->second;
        const uint32_t addr = m.add_trap(call_binding, reinterpret_cast<void*>(b.function), sig.arity);
        if (addr) traps.emplace(b.function, addr);
        return addr;
    }
    return m.bind_object(b.object, sig.size ? sig.size : 1);
}

class Emitter {
public:
    explicit Emitter(const ScriptCompiler& c) : c_(c), rt_(script_runtime().addr) {
        fcomi_ = (script_runtime().cpu_features >> 15) & 1;
        assign_registers();
        for (int b = 0; b < c.binding_count; ++b) bound_.push_back(binding_address(c.bindings[b]));
    }

    uint8_t* run(uint32_t& size);

private:
    // ----- output
    void byte(uint8_t b) {
        if (out_ && writing_) out_[pos_] = b;
        ++pos_;
    }
    void bytes(std::initializer_list<uint8_t> list) { for (uint8_t b : list) byte(b); }
    void u16(uint32_t v) { byte(uint8_t(v)); byte(uint8_t(v >> 8)); }
    void u32(uint32_t v) { u16(v); u16(v >> 16); }
    // Length of what f emits, without emitting it.
    template <typename F>
    uint32_t measure(F f) {
        const uint32_t start = pos_;
        const bool w = writing_;
        writing_ = false;
        f();
        writing_ = w;
        const uint32_t len = pos_ - start;
        pos_ = start;
        return len;
    }

    // ----- operands
    void assign_registers();
    Loc loc(IrOperand x) const;
    bool register_case(IrOperand x) const {
        const Loc l = loc(x);
        return l.kind == Loc::Reg || l.kind == Loc::ArgPtr || l.kind == Loc::Abs;
    }
    void mem(uint8_t reg, uint8_t base, uint32_t f);
    void operand(std::initializer_list<uint8_t> opcode, uint8_t reg, const Loc& x, int adj,
                 uint32_t esp_extra = 0, uint32_t add = 0);
    void fpu(FpuOp op, IrOperand x, int adj, uint32_t esp_extra = 0) {
        operand({op.opcode}, op.reg, loc(x), adj, esp_extra);
    }
    void esp_adjust(uint8_t ext, uint32_t amount);  // ADD (ext 0) / SUB (ext 5) ESP, -amount
    void esp_slot(uint8_t opcode, uint8_t reg, uint32_t offset);  // op [ESP + offset]

    // ----- instruction parts
    void ld(size_t i, IrOperand x);
    void tail(size_t i);
    void zero_test(size_t i, IrOperand x, bool& ftst_form);
    void integer_test(IrOperand x);
    void ftst_test() { bytes({0xD9, 0xE4, 0xDF, 0xE0, 0xDD, 0xD8, 0x80, 0xE4, 0x40}); }
    void jump_to_label(std::initializer_list<uint8_t> opcode, IrOperand label);
    void release_and_return();
    void round_down();
    void instruction(size_t i);
    void commutative(size_t i, FpuOp op, uint8_t square);
    void ordered(size_t i, FpuOp op, FpuOp reversed);
    void comparison(size_t i, uint8_t mask, uint8_t jcc);
    void logical(size_t i, bool is_and);
    void min_max(size_t i, bool is_min);
    void peek_poke(size_t i);
    void element(uint8_t opcode, uint8_t reg, IrOperand array);
    void user_call(size_t i);
    bool function_end();
    void pass(bool write);

    const ScriptCompiler& c_;
    const ScriptRuntimeAddresses& rt_;
    bool fcomi_ = false;
    uint32_t O_ = 1, n_ = 0, P_ = 4;
    std::vector<uint32_t> bound_;

    uint8_t* out_ = nullptr;
    bool writing_ = false;
    uint32_t pos_ = 0;
    uint32_t last_tail_ = 0;  // bytes of the previous instruction's tail store
    std::vector<uint32_t> label_offset_;
    std::vector<std::pair<uint32_t, uint32_t>> fixups_;  // (end offset, label)
    uint32_t pool_field_ = 0, pool_offset_ = 0;
};

void Emitter::assign_registers() {
    uint32_t q = 0;
    for (const IrInstruction& ins : c_.code) {
        for (uint32_t k = 0; k < ScriptCompiler::operand_count(ins); ++k) {
            const IrOperand& x = c_.operand(ins, k);
            if (x.is(OperandKind::Temp) && x.value() > q) q = x.value();
        }
    }
    if (q < 32) {
        O_ = q / 8 + 1;
        n_ = 0;
        P_ = 4;
    } else {
        O_ = 4;
        n_ = q / 8 - 3;
        P_ = 8 * n_ + 8;
    }
}

Loc Emitter::loc(IrOperand x) const {
    Loc l;
    if (x.is_none()) return l;
    switch (x.kind()) {
    case OperandKind::Temp:
    case OperandKind::FpuReg: {
        const uint32_t t = x.value() / 8;
        if (t < 4) {
            l.kind = Loc::Reg;
            l.disp = t;
        } else {
            l.kind = Loc::Mem;
            l.base = ESP_;
            l.disp = 8 * (t - 4);
        }
        break;
    }
    case OperandKind::Const:
        l.kind = Loc::Mem;
        l.base = EDX_;
        l.disp = x.value();
        break;
    case OperandKind::StackArg:
        l.kind = Loc::Mem;
        l.base = ESP_;
        l.disp = x.value() + P_;
        break;
    case OperandKind::ArgPointer:
        l.kind = Loc::ArgPtr;
        l.disp = x.value() + P_;
        l.index = x.index;
        break;
    case OperandKind::Bound:
        l.kind = Loc::Abs;
        l.disp = (x.value() < bound_.size() ? bound_[x.value()] : 0) + 8 * x.index;
        break;
    default: break;
    }
    return l;
}

void Emitter::mem(uint8_t reg, uint8_t base, uint32_t f) {
    const uint8_t r = uint8_t(reg << 3);
    if (f > 127) {
        byte(uint8_t(0x80 + r + base));
        if (base == ESP_) byte(0x24);
        u32(f);
    } else if (f > 0) {
        byte(uint8_t(0x40 + r + base));
        if (base == ESP_) byte(0x24);
        byte(uint8_t(f));
    } else {
        byte(uint8_t(r + base));
        if (base == ESP_) byte(0x24);
    }
}

void Emitter::operand(std::initializer_list<uint8_t> opcode, uint8_t reg, const Loc& x, int adj,
                      uint32_t esp_extra, uint32_t add) {
    const uint8_t* op = opcode.begin();
    const size_t len = opcode.size();
    switch (x.kind) {
    case Loc::Reg: {
        for (size_t k = 0; k + 1 < len; ++k) byte(op[k]);
        const uint8_t last = op[len - 1];
        const bool keep = last == 0xDD && (reg == 2 || reg == 3);
        byte(keep ? last : uint8_t(last - 4));
        byte(uint8_t(0xC0 + reg * 8 + ((x.disp + uint32_t(adj)) & 7)));
        return;
    }
    case Loc::Abs:
        for (uint8_t b : opcode) byte(b);
        byte(uint8_t(reg * 8 + 5));
        u32(x.disp + add);
        return;
    case Loc::ArgPtr: {
        const uint32_t d = x.disp + esp_extra;
        if (d >= 128) { bytes({0x8B, 0x8C, 0x24}); u32(d); }
        else bytes({0x8B, 0x4C, 0x24, uint8_t(d)});
        for (uint8_t b : opcode) byte(b);
        mem(reg, ECX_, 8 * x.index + add);
        return;
    }
    case Loc::Mem:
        for (uint8_t b : opcode) byte(b);
        mem(reg, x.base, x.disp + add + (x.base == ESP_ ? esp_extra : 0));
        return;
    case Loc::None: return;
    }
}

void Emitter::esp_adjust(uint8_t ext, uint32_t amount) {
    if (amount <= 128) bytes({0x83, uint8_t(0xC0 | (ext << 3) | ESP_), uint8_t(-int32_t(amount))});
    else { bytes({0x81, uint8_t(0xC0 | (ext << 3) | ESP_)}); u32(uint32_t(-int32_t(amount))); }
}

void Emitter::esp_slot(uint8_t opcode, uint8_t reg, uint32_t offset) {
    byte(opcode);
    mem(reg, ESP_, offset);
}

// LD x: reuse the previous instruction's result when it is still on top of the stack.
void Emitter::ld(size_t i, IrOperand x) {
    const IrInstruction& cur = c_.code[i];
    if (i > 0 && c_.code[i - 1].opcode != IrOpcode::NUL && c_.code[i - 1].dest == x && last_tail_) {
        pos_ -= last_tail_;
        if (cur.src1 == cur.src2 || ir_live_after(c_, i, x)) fpu(FST, x, 1);
        return;
    }
    fpu(FLD, x, 0);
}

void Emitter::tail(size_t i) {
    const IrInstruction& ins = c_.code[i];
    const uint32_t start = pos_;
    fpu(FSTP, ins.dest, 1);
    last_tail_ = pos_ - start;
}

void Emitter::integer_test(IrOperand x) {
    const Loc l = loc(x);
    operand({0x8B}, 0, l, 0);
    operand({0x0B}, 0, l, 0, 0, 4);
}

// Sets ZF for a conditional jump; ftst_form tells which sense ZF has afterwards (FTST:
// set for non-zero; FCOMI and the integer test: set for zero).
void Emitter::zero_test(size_t i, IrOperand x, bool& ftst_form) {
    ftst_form = false;
    if (!register_case(x)) {
        integer_test(x);
        return;
    }
    ld(i, x);
    if (fcomi_) {
        bytes({0xD9, 0xEE, 0xDF, 0xF1, 0xDD, 0xD8});
    } else {
        ftst_test();
        ftst_form = true;
    }
}

void Emitter::jump_to_label(std::initializer_list<uint8_t> opcode, IrOperand label) {
    for (uint8_t b : opcode) byte(b);
    u32(label.value());
    fixups_.push_back({pos_, label.value()});
}

void Emitter::release_and_return() {
    for (uint32_t r = O_; r >= 1; --r) bytes({0xDD, uint8_t(0xC0 + r)});
    if (n_ > 0) esp_adjust(5, 8 * n_ + 4);
    byte(0xC3);
}

void Emitter::round_down() {
    bytes({0x83, 0xEC, 0x08, 0x9B, 0xD9, 0x3C, 0x24, 0x66, 0x8B, 0x04, 0x24, 0x66, 0x25, 0xFF, 0xF0,
           0x66, 0x0D, 0x00, 0x07, 0x66, 0x87, 0x04, 0x24, 0xD9, 0x2C, 0x24, 0xDF, 0x3C, 0x24, 0xDF,
           0x2C, 0x24, 0x66, 0x89, 0x04, 0x24, 0xD9, 0x2C, 0x24, 0x83, 0xC4, 0x08});
}

void Emitter::commutative(size_t i, FpuOp op, uint8_t square) {
    const IrInstruction& ins = c_.code[i];
    if (ins.src1 == ins.src2) {
        ld(i, ins.src1);
        bytes({0xDC, square});
        return;
    }
    const bool first = i > 0 && c_.code[i - 1].dest == ins.src1;
    ld(i, first ? ins.src1 : ins.src2);
    fpu(op, first ? ins.src2 : ins.src1, 1);
}

void Emitter::ordered(size_t i, FpuOp op, FpuOp reversed) {
    const IrInstruction& ins = c_.code[i];
    if (i > 0 && c_.code[i - 1].dest == ins.src2) {
        ld(i, ins.src2);
        fpu(reversed, ins.src1, 1);
    } else {
        ld(i, ins.src1);
        fpu(op, ins.src2, 1);
    }
}

void Emitter::comparison(size_t i, uint8_t mask, uint8_t jcc) {
    const IrInstruction& ins = c_.code[i];
    ld(i, ins.src1);
    fpu(FCOMP, ins.src2, 1);
    bytes({0xDF, 0xE0, 0x80, 0xE4, mask, jcc, 0x04, 0xD9, 0xE8, 0xEB, 0x02, 0xD9, 0xEE});
}

void Emitter::logical(size_t i, bool is_and) {
    const IrInstruction& ins = c_.code[i];
    // Final bytes: "&&" FLD1 then FLDZ (the false result last), "||" the other way round.
    const uint8_t first = is_and ? 0xE8 : 0xEE, second = is_and ? 0xEE : 0xE8;
    if (register_case(ins.src1) || register_case(ins.src2)) {
        ld(i, ins.src1);
        ftst_test();
        const uint32_t skip = measure([&] { fpu(FLD, ins.src2, 0); }) + 15;
        bytes({uint8_t(is_and ? 0x75 : 0x74), uint8_t(skip)});
        fpu(FLD, ins.src2, 0);
        ftst_test();
        bytes({uint8_t(is_and ? 0x75 : 0x74), 0x04, 0xD9, first, 0xEB, 0x02, 0xD9, second});
        return;
    }
    if (is_and) {
        integer_test(ins.src1);
        const uint32_t skip = measure([&] { integer_test(ins.src2); }) + 6;
        bytes({0x74, uint8_t(skip)});
        integer_test(ins.src2);
        bytes({0x74, 0x04, 0xD9, 0xE8, 0xEB, 0x02, 0xD9, 0xEE});
        return;
    }
    const Loc a = loc(ins.src1), b = loc(ins.src2);
    operand({0x8B}, 0, a, 0);
    operand({0x0B}, 0, a, 0, 0, 4);
    operand({0x0B}, 0, b, 0);
    operand({0x0B}, 0, b, 0, 0, 4);
    bytes({0x75, 0x04, 0xD9, 0xEE, 0xEB, 0x02, 0xD9, 0xE8});
}

void Emitter::min_max(size_t i, bool is_min) {
    const IrInstruction& ins = c_.code[i];
    fpu(FLD, ins.src1, 0);
    fpu(FCOMP, ins.src2, 1);
    bytes({0xDF, 0xE0, 0x80, 0xE4, 0x41});
    const uint32_t load2 = measure([&] { fpu(FLD, ins.src2, 0); });
    const uint32_t load1 = measure([&] { fpu(FLD, ins.src1, 0); });
    bytes({uint8_t(is_min ? 0x75 : 0x74), uint8_t(load2 + 2)});
    fpu(FLD, ins.src2, 0);
    bytes({0xEB, uint8_t(load1)});
    fpu(FLD, ins.src1, 0);
}

// An element [EAX·8 + address] of a bound array, or [ECX + EAX·8] after LEA ECX, array.
void Emitter::element(uint8_t opcode, uint8_t reg, IrOperand array) {
    const Loc a = loc(array);
    byte(opcode);
    byte(uint8_t(reg * 8 + 4));
    if (a.kind == Loc::Abs) {
        byte(0xC5);
        u32(a.disp);
    } else {
        byte(0xC1);
    }
}

void Emitter::peek_poke(size_t i) {
    const IrInstruction& ins = c_.code[i];
    const bool bound = loc(ins.src1).kind == Loc::Abs;
    ld(i, ins.src2);
    bytes({0x83, 0xEC, 0x04, 0xDB, 0x1C, 0x24, 0x58});
    if (ins.opcode != IrOpcode::PEEK) fpu(FLD, c_.operand(ins, 3), 0);
    if (!bound) operand({0x8D}, 1, loc(ins.src1), 0);
    switch (ins.opcode) {
    case IrOpcode::PEEK: element(0xDD, 0, ins.src1); return;
    case IrOpcode::POKETIMES: element(0xDC, 1, ins.src1); break;
    case IrOpcode::POKESLASH: element(0xDC, 7, ins.src1); break;
    case IrOpcode::POKEPLUS: element(0xDC, 0, ins.src1); break;
    case IrOpcode::POKEMINUS: element(0xDC, 5, ins.src1); break;
    case IrOpcode::POKEPERC:
        element(0xDD, 0, ins.src1);
        bytes({0xD9, 0xF8, 0xD9, 0xE4, 0x50, 0xDF, 0xE0, 0x80, 0xE4, 0x01, 0x58, 0x74, 0x06, 0xD9,
               0xC1, 0xD9, 0xE1, 0xDE, 0xC1, 0xDD, 0xD9});
        break;
    default: break;
    }
    element(0xDD, 3, ins.src1);
}

void Emitter::user_call(size_t i) {
    const IrInstruction& ins = c_.code[i];
    const uint32_t A = ins.arg_count, frame = 8 * (O_ + A), extra = frame + 4;
    ld(i, ins.src1);
    if (A > 1) fpu(FLD, ins.src2, 1);
    byte(0x52);
    esp_adjust(0, frame);
    if (A > 1) esp_slot(0xDD, 3, 8);
    esp_slot(0xDD, 3, 0);
    for (uint32_t k = 3; k <= A; ++k) {
        fpu(FLD, c_.operand(ins, k), 0, extra);
        esp_slot(0xDD, 3, 8 * (k - 1));
    }
    for (uint32_t j = 0; j < O_; ++j) esp_slot(0xDD, 3, 8 * (A + j));
    const IrOperand callee{ins.callee, 0};
    if (callee.is(OperandKind::Bound)) {
        byte(0xB8);
        u32(loc(callee).disp);
    } else {
        esp_slot(0x8B, 0, callee.value() + P_ + extra);
    }
    bytes({0xFF, 0xD0});
    for (uint32_t j = O_; j-- > 0;) esp_slot(0xDD, 0, 8 * (A + j));
    bytes({0xD9, uint8_t(0xC0 + O_), 0xDD, uint8_t(0xC1 + O_)});
    esp_adjust(5, frame);
    byte(0x5A);
}

void Emitter::instruction(size_t i) {
    const IrInstruction& ins = c_.code[i];
    const IrOperand s1 = ins.src1, s2 = ins.src2;
    bool ftst = false;
    switch (ins.opcode) {
    case IrOpcode::NUL:
        if (ins.dest.value() < label_offset_.size()) label_offset_[ins.dest.value()] = pos_;
        last_tail_ = 0;
        return;
    case IrOpcode::GOTO: jump_to_label({0xE9}, s1); break;
    case IrOpcode::RETURN:
        ld(i, s1);
        release_and_return();
        break;
    case IrOpcode::RND:
        byte(0xA1); u32(rt_.rng_seed);
        bytes({0x69, 0xC0, 0xFD, 0x43, 0x03, 0x00, 0x05, 0x86, 0x3D, 0x4D, 0x00, 0xA3});
        u32(rt_.rng_seed);
        bytes({0xC1, 0xE8, 0x11, 0x83, 0xEC, 0x04, 0x89, 0x04, 0x24, 0xDB, 0x04, 0x24, 0x83, 0xC4,
               0x04, 0xD8, 0x0D});
        u32(rt_.float_2_pow_minus_15);
        break;
    case IrOpcode::NRND:
        bytes({0x52, 0xB8});
        u32(rt_.gauss);
        bytes({0xFF, 0xD0, 0x5A});
        break;
    case IrOpcode::MOV: ld(i, s1); break;
    case IrOpcode::NEGMOV: ld(i, s1); bytes({0xD9, 0xE0}); break;
    case IrOpcode::NEQU0:
        zero_test(i, s1, ftst);
        bytes({uint8_t(ftst ? 0x75 : 0x74), 0x04, 0xD9, 0xE8, 0xEB, 0x02, 0xD9, 0xEE});
        break;
    case IrOpcode::IF0:
    case IrOpcode::IF1: {
        zero_test(i, s2, ftst);
        const bool on_zero = ins.opcode == IrOpcode::IF0;
        jump_to_label({0x0F, uint8_t(on_zero != ftst ? 0x84 : 0x85)}, s1);
        break;
    }
    case IrOpcode::ABS: ld(i, s1); bytes({0xD9, 0xE1}); break;
    case IrOpcode::SGN:
        ld(i, s1);
        bytes({0xD9, 0xE4, 0xDF, 0xE0, 0xDD, 0xD8, 0x66, 0xA9, 0x00, 0x01, 0x74, 0x08, 0xD9, 0x05});
        u32(rt_.float_minus_one);
        bytes({0xEB, 0x0C, 0x66, 0xA9, 0x00, 0x40, 0x74, 0x04, 0xD9, 0xEE, 0xEB, 0x02, 0xD9, 0xE8});
        break;
    case IrOpcode::UNIT:
        ld(i, s1);
        bytes({0xD9, 0xE4, 0xDF, 0xE0, 0xDD, 0xD8, 0x66, 0xA9, 0x00, 0x01, 0x74, 0x04, 0xD9, 0xEE,
               0xEB, 0x10, 0x66, 0xA9, 0x00, 0x40, 0x74, 0x08, 0xD9, 0x05});
        u32(rt_.float_half);
        bytes({0xEB, 0x02, 0xD9, 0xE8});
        break;
    case IrOpcode::FLOOR: ld(i, s1); round_down(); break;
    case IrOpcode::CEIL:
        ld(i, s1);
        bytes({0xD9, 0xE0});
        round_down();
        bytes({0xD9, 0xE0});
        break;
    case IrOpcode::ROUND0:
        ld(i, s1);
        bytes({0x83, 0xEC, 0x08, 0xDD, 0x1C, 0x24, 0x8B, 0x44, 0x24, 0x04, 0x52, 0x8B, 0xD0, 0x25, 0x00,
               0x00, 0xF0, 0x7F, 0xC1, 0xE8, 0x11, 0x23, 0x90});
        u32(rt_.trunc_masks + 4);
        bytes({0x89, 0x54, 0x24, 0x08, 0x8B, 0x54, 0x24, 0x04, 0x23, 0x90});
        u32(rt_.trunc_masks);
        bytes({0x89, 0x54, 0x24, 0x04, 0x5A, 0xDD, 0x04, 0x24, 0x83, 0xC4, 0x08});
        break;
    case IrOpcode::SIN: ld(i, s1); bytes({0xD9, 0xFE}); break;
    case IrOpcode::COS: ld(i, s1); bytes({0xD9, 0xFF}); break;
    case IrOpcode::TAN: ld(i, s1); bytes({0xD9, 0xF2, 0xDD, 0xD8}); break;
    case IrOpcode::ASIN:
        ld(i, s1);
        bytes({0xD9, 0xE8, 0xD9, 0xC1, 0xD8, 0xCA, 0xDE, 0xE9, 0xD9, 0xFA, 0xD9, 0xF3});
        break;
    case IrOpcode::ACOS:
        bytes({0xD9, 0xE8});
        fpu(FLD, s1, 1);
        bytes({0xDC, 0xC8, 0xDE, 0xE9, 0xD9, 0xFA});
        fpu(FLD, s1, 1);
        bytes({0xD9, 0xF3});
        break;
    case IrOpcode::ATAN: ld(i, s1); bytes({0xD9, 0xE8, 0xD9, 0xF3}); break;
    case IrOpcode::SQRT: ld(i, s1); bytes({0xD9, 0xFA}); break;
    case IrOpcode::EXP:
        bytes({0xD9, 0xEA});
        fpu(FMUL, s1, 1);
        bytes({0x83, 0xEC, 0x08, 0xDB, 0x14, 0x24, 0xDA, 0x24, 0x24, 0x81, 0x04, 0x24, 0xFF, 0x3F, 0x00,
               0x00, 0xD9, 0xF0, 0xD8, 0x05});
        u32(rt_.float_one);
        bytes({0x68, 0x00, 0x00, 0x00, 0x80, 0x6A, 0x00, 0xDB, 0x2C, 0x24, 0xDE, 0xC9, 0x83, 0xC4, 0x10});
        break;
    case IrOpcode::FACT:
        ld(i, s1);
        bytes({0x83, 0xEC, 0x08, 0xDD, 0x1C, 0x24, 0xB8});
        u32(rt_.gamma);
        bytes({0xFF, 0xD0, 0x83, 0xC4, 0x08});
        break;
    case IrOpcode::LOG:
        bytes({0xD9, 0xED});
        fpu(FLD, s1, 1);
        bytes({0xD9, 0xF1});
        break;
    case IrOpcode::MUL: commutative(i, FMUL, 0xC8); break;
    case IrOpcode::ADD: commutative(i, FADD, 0xC0); break;
    case IrOpcode::DIV: ordered(i, FDIV, FDIVR); break;
    case IrOpcode::SUB: ordered(i, FSUB, FSUBR); break;
    case IrOpcode::MOD:
        fpu(FLD, s2, 0);
        fpu(FLD, s1, 1);
        bytes({0xD9, 0xF8, 0xD9, 0xE4, 0xDF, 0xE0, 0x80, 0xE4, 0x01, 0x74, 0x06, 0xD9, 0xC1, 0xD9, 0xE1,
               0xDE, 0xC1, 0xDD, 0xD9});
        break;
    case IrOpcode::LT: comparison(i, 0x01, 0x74); break;
    case IrOpcode::LE: comparison(i, 0x41, 0x74); break;
    case IrOpcode::GT: comparison(i, 0x41, 0x75); break;
    case IrOpcode::GE: comparison(i, 0x01, 0x75); break;
    case IrOpcode::EQ: comparison(i, 0x40, 0x74); break;
    case IrOpcode::NE: comparison(i, 0x40, 0x75); break;
    case IrOpcode::AND: logical(i, true); break;
    case IrOpcode::OR: logical(i, false); break;
    case IrOpcode::POW:
        ld(i, s2);
        fpu(FLD, s1, 1);
        bytes({0x83, 0xEC, 0x10, 0xDD, 0x1C, 0x24, 0xDD, 0x5C, 0x24, 0x08, 0xB8});
        u32(rt_.pow);
        bytes({0xFF, 0xD0, 0x83, 0xC4, 0x10});
        break;
    case IrOpcode::MIN: min_max(i, true); break;
    case IrOpcode::MAX: min_max(i, false); break;
    case IrOpcode::FMOD:
        ld(i, s2);
        fpu(FLD, s1, 1);
        bytes({0xD9, 0xF8, 0xDD, 0xD9});
        break;
    case IrOpcode::ATAN2:
        ld(i, s1);
        fpu(FLD, s2, 1);
        bytes({0xD9, 0xF3});
        break;
    case IrOpcode::LOGB:
        bytes({0xD9, 0xE8});
        fpu(FLD, s1, 1);
        bytes({0xD9, 0xF1, 0xD9, 0xE8});
        fpu(FLD, s2, 2);
        bytes({0xD9, 0xF1, 0xDE, 0xF9});
        break;
    case IrOpcode::PEEK:
    case IrOpcode::POKE:
    case IrOpcode::POKETIMES:
    case IrOpcode::POKESLASH:
    case IrOpcode::POKEPERC:
    case IrOpcode::POKEPLUS:
    case IrOpcode::POKEMINUS: peek_poke(i); break;
    case IrOpcode::USERFUNC: user_call(i); break;
    default:  // NOP and unused numbers produce nothing
        last_tail_ = 0;
        return;
    }
    last_tail_ = 0;
    if (!ins.dest.is_none()) tail(i);
}

bool Emitter::function_end() {
    if (c_.code.empty()) return true;
    const IrInstruction& last = c_.code.back();
    if (last.opcode == IrOpcode::NUL) {
        set_error("ERROR: missing return value");
        return false;
    }
    if (last.opcode == IrOpcode::GOTO || last.opcode == IrOpcode::RETURN) return true;
    const OperandKind k = last.dest.kind();
    if (last.dest.is_none() || k == OperandKind::ArgPointer || k == OperandKind::Bound || !last_tail_)
        bytes({0xD9, 0xEE});
    else
        pos_ -= last_tail_;
    release_and_return();
    return true;
}

void Emitter::pass(bool write) {
    writing_ = write;
    pos_ = 0;
    last_tail_ = 0;
    fixups_.clear();
    if (!c_.pool.empty()) {
        byte(0xBA);
        pool_field_ = pos_;
        u32(0);
    }
    if (n_ > 0) esp_adjust(0, 8 * n_ + 4);
    for (uint32_t k = 0; k < O_; ++k) bytes({0xD9, 0xEE});
    for (size_t i = 0; i < c_.code.size(); ++i) instruction(i);
}

uint8_t* Emitter::run(uint32_t& size) {
    label_offset_.assign(c_.label_count, 0);
    pass(false);
    if (!function_end()) return nullptr;
    bytes({0x0F, 0x0B});
    if (!c_.pool.empty()) {
        while (pos_ % 8) byte(0x90);
        pool_offset_ = pos_;
        pos_ += uint32_t(8 * c_.pool.size());
    }
    size = pos_ == 16 ? 17 : pos_;

    out_ = script_code_alloc(size);
    if (!out_) {
        set_error("ERROR: malloc failed");
        return nullptr;
    }
    std::memset(out_, 0, size);
    pass(true);
    function_end();
    bytes({0x0F, 0x0B});
    if (!c_.pool.empty()) {
        while (pos_ % 8) byte(0x90);
        std::memcpy(out_ + pos_, c_.pool.data(), 8 * c_.pool.size());
        const uint32_t pool_addr = script_code_address(out_) + pool_offset_;
        std::memcpy(out_ + pool_field_, &pool_addr, 4);
    }
    for (const auto& [end, label] : fixups_) {
        const uint32_t target = label < label_offset_.size() ? label_offset_[label] : end;
        const uint32_t rel = target - end;
        std::memcpy(out_ + end - 4, &rel, 4);
    }
    return out_;
}

}  // namespace

uint8_t* script_emit(uint32_t& size) {
    size = 0;
    if (!script_runtime_init()) {
        set_error("ERROR: malloc failed");
        return nullptr;
    }
    Emitter e(script_compiler());
    uint8_t* block = e.run(size);
    // The bytes are final: translate them now rather than in the first call.
    if (block) ia32::machine().prepare(script_code_address(block));
    return block;
}

bool script_emit_code() {
    PendingCode& p = pending();
    script_code_free(p.block);
    p = PendingCode{};
    p.block = script_emit(p.size);
    return p.block != nullptr;
}

uint8_t* script_take_code(uint32_t& size) {
    PendingCode& p = pending();
    uint8_t* block = p.block;
    size = p.size;
    p = PendingCode{};
    return block;
}

uint8_t* script_code_alloc(uint32_t size) { return ia32::machine().code_alloc(size); }

void script_code_free(const uint8_t* block) { ia32::machine().code_free(block); }

uint32_t script_code_address(const uint8_t* block) { return ia32::machine().guest(block); }

uint8_t* script_code_relocate(const uint8_t* block, uint32_t size) {
    uint8_t* copy = script_code_alloc(size);
    if (!copy) return nullptr;
    std::memcpy(copy, block, size);
    if (size >= 5 && copy[0] == 0xBA) {
        uint32_t pool;
        std::memcpy(&pool, copy + 1, 4);
        pool += script_code_address(copy) - script_code_address(block);
        std::memcpy(copy + 1, &pool, 4);
    }
    ia32::machine().prepare(script_code_address(copy));
    return copy;
}
