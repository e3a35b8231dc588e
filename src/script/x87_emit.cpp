// Machine code for the optimised instruction list. Every instruction comes from a row of
// x87_patterns.h (bytes beside assembly); this file chooses rows, fills in their open
// values and encodes operand addresses (ModRM, SIB, displacement) in one place.
//
// Frame: temporaries 0..3 live in x87 registers (pushed as zeros at entry, so temporary t
// is ST(t) plus whatever the current instruction has pushed); further temporaries live
// in an ESP frame below the return address; arguments follow the return address.
#include "script/x87_emit.h"

#include "platform/ia32/decoder.h"
#include "platform/ia32/machine.h"
#include "script/bindings.h"
#include "script/block_calls.h"
#include "script/compiler.h"
#include "script/compiler_internal.h"
#include "script/liveness.h"
#include "script/script_call.h"
#include "script/script_runtime.h"
#include "script/x87_patterns.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

using namespace x87_patterns;

// Where an operand lives once temporaries have registers and arguments have offsets.
struct Place {
    enum Kind { None, StackRegister, Memory, ThroughArgument, Absolute } kind = None;
    uint8_t base = 0;      // Memory: ESP (frame, arguments) or EDX (constant pool)
    uint32_t at = 0;       // StackRegister: ST index; Memory, ThroughArgument: displacement;
                           // Absolute: address
    uint32_t element = 0;  // ThroughArgument: element of the array or reference
};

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
    explicit Emitter(const ScriptCompiler& c) : c_(c), rt_(script_runtime().addr), liveness_(c) {
        liveness_.index_temporaries();
        has_fcomi_ = (script_runtime().cpu_features >> 15) & 1;
        lay_out_frame();
        for (int b = 0; b < c.binding_count; ++b) bound_.push_back(binding_address(c.bindings[b]));
    }

    uint8_t* run(uint32_t& size);

private:
    // ----- output
    void byte(uint8_t b) {
        if (out_ && writing_) out_[pos_] = b;
        ++pos_;
    }
    void u32(uint32_t v) {
        for (int k = 0; k < 4; ++k) byte(uint8_t(v >> (8 * k)));
    }
    void emit(const Row& row, uint32_t value = 0);
    // A pattern's open values, in row order.
    void emit(Pattern rows, std::initializer_list<uint32_t> values = {});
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
    void lay_out_frame();
    Place place(IrOperand x) const;
    bool needs_x87_test(IrOperand x) const {
        const Place p = place(x);
        return p.kind == Place::StackRegister || p.kind == Place::ThroughArgument || p.kind == Place::Absolute;
    }
    void address(uint8_t reg, uint8_t base, uint32_t displacement);
    // `form` on operand x; `pushed` values sit above the temporaries on the x87 stack,
    // `esp_extra` bytes were pushed on the stack, `add` addresses a later dword of x.
    void with_operand(const OperandForm& form, const Place& x, int pushed, uint32_t esp_extra = 0,
                      uint32_t add = 0);
    void x87(const OperandForm& form, IrOperand x, int pushed, uint32_t esp_extra = 0) {
        with_operand(form, place(x), pushed, esp_extra);
    }
    void at_esp(const OperandForm& form, uint32_t offset) {
        byte(form.opcode);
        address(form.reg, ia32::ESP, offset);
    }
    void adjust_esp(const Row& short_form, const Row& long_form, uint32_t size);
    void reserve_stack(uint32_t size) { adjust_esp(kAddEspByte, kAddEspDword, size); }
    void release_stack(uint32_t size) { adjust_esp(kSubEspByte, kSubEspDword, size); }
    uint32_t frame_size() const { return 8 * frame_temporaries_ + 4; }

    // ----- instruction parts
    void load(size_t i, IrOperand x);
    void store_result(size_t i);
    void zero_test(size_t i, IrOperand x, bool& ftst_form);
    void integer_test(IrOperand x);
    void jump_to_label(const Row& jump, IrOperand label);
    void release_and_return();
    void instruction(size_t i);
    void commutative(size_t i, const OperandForm& form, const Row& same_operand);
    void ordered(size_t i, const OperandForm& form, const OperandForm& reversed);
    void comparison(size_t i, uint8_t condition_mask, const Row& jump_to_zero);
    void logical(size_t i, bool is_and);
    void min_max(size_t i, bool is_min);
    void peek_poke(size_t i);
    void element(const OperandForm& form, IrOperand array);
    void user_call(size_t i);
    bool function_end();
    void pass(bool write);

    const ScriptCompiler& c_;
    const ScriptRuntimeAddresses& rt_;
    Liveness liveness_;  // the code is final: one index serves every question
    bool has_fcomi_ = false;
    uint32_t register_temporaries_ = 1;  // ST registers holding temporaries (1..4)
    uint32_t frame_temporaries_ = 0;     // 8-byte frame slots for the temporaries beyond
    uint32_t first_argument_ = 4;        // ESP offset of the arguments: frame + return address
    std::vector<uint32_t> bound_;

    uint8_t* out_ = nullptr;
    bool writing_ = false;
    uint32_t pos_ = 0;
    uint32_t last_store_ = 0;  // bytes of the previous instruction's result store
    std::vector<uint32_t> label_offset_;
    std::vector<std::pair<uint32_t, uint32_t>> fixups_;  // (end offset, label)
    uint32_t pool_field_ = 0, pool_offset_ = 0;
};

void Emitter::emit(const Row& row, uint32_t value) {
    for (uint8_t k = 0; k + 1 < row.size; ++k) byte(row.bytes[k]);
    const uint8_t last = row.bytes[row.size - 1];
    byte(row.open == Open::StackRegister ? uint8_t(last + value) : last);
    if (row.open == Open::Byte) byte(uint8_t(value));
    if (row.open == Open::Dword) u32(value);
}

void Emitter::emit(Pattern rows, std::initializer_list<uint32_t> values) {
    const uint32_t* next = values.begin();
    for (const Row& row : rows) emit(row, row.open == Open::None || next == values.end() ? 0 : *next++);
}

void Emitter::lay_out_frame() {
    uint32_t highest = 0;
    for (const IrInstruction& ins : c_.code) {
        for (uint32_t k = 0; k < ScriptCompiler::operand_count(ins); ++k) {
            const IrOperand& x = c_.operand(ins, k);
            if (x.is(OperandKind::Temp) && x.value() > highest) highest = x.value();
        }
    }
    if (highest < 32) {
        register_temporaries_ = highest / 8 + 1;
        frame_temporaries_ = 0;
        first_argument_ = 4;
    } else {
        register_temporaries_ = 4;
        frame_temporaries_ = highest / 8 - 3;
        first_argument_ = 8 * frame_temporaries_ + 8;
    }
}

Place Emitter::place(IrOperand x) const {
    Place p;
    if (x.is_none()) return p;
    switch (x.kind()) {
    case OperandKind::Temp:
    case OperandKind::FpuReg: {
        const uint32_t t = x.value() / 8;
        if (t < 4) {
            p.kind = Place::StackRegister;
            p.at = t;
        } else {
            p.kind = Place::Memory;
            p.base = ia32::ESP;
            p.at = 8 * (t - 4);
        }
        break;
    }
    case OperandKind::Const:
        p.kind = Place::Memory;
        p.base = ia32::EDX;
        p.at = x.value();
        break;
    case OperandKind::StackArg:
        p.kind = Place::Memory;
        p.base = ia32::ESP;
        p.at = x.value() + first_argument_;
        break;
    case OperandKind::ArgPointer:
        p.kind = Place::ThroughArgument;
        p.at = x.value() + first_argument_;
        p.element = x.index;
        break;
    case OperandKind::Bound:
        p.kind = Place::Absolute;
        p.at = (x.value() < bound_.size() ? bound_[x.value()] : 0) + 8 * x.index;
        break;
    default: break;
    }
    return p;
}

// ModRM (with the SIB byte ESP needs) and the shortest displacement:
// [base], [base+disp8] up to 127, [base+disp32] beyond.
void Emitter::address(uint8_t reg, uint8_t base, uint32_t displacement) {
    const uint8_t r = uint8_t(reg << 3);
    const uint8_t mod = displacement > 127 ? 0x80 : displacement > 0 ? 0x40 : 0x00;
    byte(uint8_t(mod + r + base));
    if (base == ia32::ESP) byte(0x24);
    if (mod == 0x80) u32(displacement);
    else if (mod == 0x40) byte(uint8_t(displacement));
}

void Emitter::with_operand(const OperandForm& form, const Place& x, int pushed, uint32_t esp_extra,
                           uint32_t add) {
    switch (x.kind) {
    case Place::StackRegister:  // "fld st(i)", "fadd st0, st(i)", "fstp st(i)"
        byte(keeps_opcode_in_register(form) ? form.opcode : uint8_t(form.opcode - 4));
        byte(uint8_t(0xC0 + form.reg * 8 + ((x.at + uint32_t(pushed)) & 7)));
        return;
    case Place::Absolute:  // "op [address]"
        byte(form.opcode);
        byte(uint8_t(form.reg * 8 + 5));
        u32(x.at + add);
        return;
    case Place::ThroughArgument:  // "mov ecx, [esp+argument]", then "op [ecx+8·element]"
        at_esp(kMovEcxOperand, x.at + esp_extra);
        byte(form.opcode);
        address(form.reg, ia32::ECX, 8 * x.element + add);
        return;
    case Place::Memory:  // "op [esp+offset]" or "op [edx+constant]"
        byte(form.opcode);
        address(form.reg, x.base, x.at + add + (x.base == ia32::ESP ? esp_extra : 0));
        return;
    case Place::None: return;
    }
}

void Emitter::adjust_esp(const Row& short_form, const Row& long_form, uint32_t size) {
    const uint32_t negated = uint32_t(-int32_t(size));
    if (size <= 128) emit(short_form, negated & 0xFF);
    else emit(long_form, negated);
}

// Loads x, or reuses the previous instruction's result when it is still on top of the
// stack: its store is taken back (and kept as FST when x is needed again).
void Emitter::load(size_t i, IrOperand x) {
    const IrInstruction& cur = c_.code[i];
    if (i > 0 && c_.code[i - 1].opcode != IrOpcode::NUL && c_.code[i - 1].dest == x && last_store_) {
        pos_ -= last_store_;
        if (cur.src1 == cur.src2 || liveness_.live_after(i, x)) x87(kFstOperand, x, 1);
        return;
    }
    x87(kFldOperand, x, 0);
}

void Emitter::store_result(size_t i) {
    const uint32_t start = pos_;
    x87(kFstpOperand, c_.code[i].dest, 1);
    last_store_ = pos_ - start;
}

// ZF clear when the double x is non-zero, from its two dwords ("mov eax; or eax").
void Emitter::integer_test(IrOperand x) {
    const Place p = place(x);
    with_operand(kMovEaxOperand, p, 0);
    with_operand(kOrEaxOperand, p, 0, 0, 4);
}

// Sets ZF for a conditional jump; ftst_form tells which sense ZF has afterwards (FTST:
// set for non-zero; FCOMI and the integer test: set for zero).
void Emitter::zero_test(size_t i, IrOperand x, bool& ftst_form) {
    ftst_form = false;
    if (!needs_x87_test(x)) {
        integer_test(x);
        return;
    }
    load(i, x);
    if (has_fcomi_) {
        emit(kFcomiTest);
    } else {
        emit(kFtstTest);
        ftst_form = true;
    }
}

void Emitter::jump_to_label(const Row& jump, IrOperand label) {
    emit(jump, label.value());
    fixups_.push_back({pos_, label.value()});
}

void Emitter::release_and_return() {
    for (uint32_t r = register_temporaries_; r >= 1; --r) emit(kFfree, r);
    if (frame_temporaries_ > 0) release_stack(frame_size());
    emit(kRet);
}

void Emitter::commutative(size_t i, const OperandForm& form, const Row& same_operand) {
    const IrInstruction& ins = c_.code[i];
    if (ins.src1 == ins.src2) {
        load(i, ins.src1);
        emit(same_operand);
        return;
    }
    const bool first = i > 0 && c_.code[i - 1].dest == ins.src1;
    load(i, first ? ins.src1 : ins.src2);
    x87(form, first ? ins.src2 : ins.src1, 1);
}

void Emitter::ordered(size_t i, const OperandForm& form, const OperandForm& reversed) {
    const IrInstruction& ins = c_.code[i];
    if (i > 0 && c_.code[i - 1].dest == ins.src2) {
        load(i, ins.src2);
        x87(reversed, ins.src1, 1);
    } else {
        load(i, ins.src1);
        x87(form, ins.src2, 1);
    }
}

void Emitter::comparison(size_t i, uint8_t condition_mask, const Row& jump_to_zero) {
    const IrInstruction& ins = c_.code[i];
    load(i, ins.src1);
    x87(kFcompOperand, ins.src2, 1);
    emit(kFnstswAx);
    emit(kAndAh, condition_mask);
    emit(jump_to_zero, 4);
    emit(kOneElseZero);
}

void Emitter::logical(size_t i, bool is_and) {
    const IrInstruction& ins = c_.code[i];
    // "&&" jumps to 0 on the first zero operand, "||" to 1 on the first non-zero one.
    const Pattern result = is_and ? Pattern(kOneElseZero) : Pattern(kZeroElseOne);
    if (needs_x87_test(ins.src1) || needs_x87_test(ins.src2)) {
        const Row& jump = is_and ? kJnzShort : kJzShort;  // after FTST: ZF set for non-zero
        load(i, ins.src1);
        emit(kFtstTest);
        const uint32_t skip = measure([&] { x87(kFldOperand, ins.src2, 0); }) + 15;
        emit(jump, skip);
        x87(kFldOperand, ins.src2, 0);
        emit(kFtstTest);
        emit(jump, 4);
        emit(result);
        return;
    }
    if (is_and) {
        integer_test(ins.src1);
        const uint32_t skip = measure([&] { integer_test(ins.src2); }) + 6;
        emit(kJzShort, skip);
        integer_test(ins.src2);
        emit(kJzShort, 4);
        emit(result);
        return;
    }
    // "||" of two doubles in memory: the OR of all four dwords.
    const Place a = place(ins.src1), b = place(ins.src2);
    with_operand(kMovEaxOperand, a, 0);
    with_operand(kOrEaxOperand, a, 0, 0, 4);
    with_operand(kOrEaxOperand, b, 0);
    with_operand(kOrEaxOperand, b, 0, 0, 4);
    emit(kJnzShort, 4);
    emit(result);
}

void Emitter::min_max(size_t i, bool is_min) {
    const IrInstruction& ins = c_.code[i];
    x87(kFldOperand, ins.src1, 0);
    x87(kFcompOperand, ins.src2, 1);
    emit(kFnstswAx);
    emit(kAndAh, 0x41);  // C0 or C3: src1 <= src2 (or unordered)
    const uint32_t load2 = measure([&] { x87(kFldOperand, ins.src2, 0); });
    const uint32_t load1 = measure([&] { x87(kFldOperand, ins.src1, 0); });
    emit(is_min ? kJnzShort : kJzShort, load2 + 2);
    x87(kFldOperand, ins.src2, 0);
    emit(kJmpShort, load1);
    x87(kFldOperand, ins.src1, 0);
}

// An element "[eax*8+address]" of a bound array, or "[ecx+eax*8]" after "lea ecx, array".
void Emitter::element(const OperandForm& form, IrOperand array) {
    const Place a = place(array);
    byte(form.opcode);
    byte(uint8_t(form.reg * 8 + 4));
    if (a.kind == Place::Absolute) {
        byte(0xC5);
        u32(a.at);
    } else {
        byte(0xC1);
    }
}

void Emitter::peek_poke(size_t i) {
    const IrInstruction& ins = c_.code[i];
    const bool bound = place(ins.src1).kind == Place::Absolute;
    load(i, ins.src2);
    emit(kIndexToEax);
    if (ins.opcode != IrOpcode::PEEK) x87(kFldOperand, c_.operand(ins, 3), 0);
    if (!bound) with_operand(kLeaEcxOperand, place(ins.src1), 0);
    switch (ins.opcode) {
    case IrOpcode::PEEK: element(kFldOperand, ins.src1); return;
    case IrOpcode::POKETIMES: element(kFmulOperand, ins.src1); break;
    case IrOpcode::POKESLASH: element(kFdivrOperand, ins.src1); break;
    case IrOpcode::POKEPLUS: element(kFaddOperand, ins.src1); break;
    case IrOpcode::POKEMINUS: element(kFsubrOperand, ins.src1); break;
    case IrOpcode::POKEPERC:
        element(kFldOperand, ins.src1);
        emit(kModuloKeepingEax);
        break;
    default: break;
    }
    element(kFstpOperand, ins.src1);
}

// A call of a script function argument or a bound function: arguments and the register
// temporaries go to a stack frame, the callee returns in ST0.
void Emitter::user_call(size_t i) {
    const IrInstruction& ins = c_.code[i];
    const uint32_t arguments = ins.arg_count, saved = register_temporaries_;
    const uint32_t frame = 8 * (saved + arguments), pushed_bytes = frame + 4;
    load(i, ins.src1);
    if (arguments > 1) x87(kFldOperand, ins.src2, 1);
    emit(kPushEdx);
    reserve_stack(frame);
    if (arguments > 1) at_esp(kFstpOperand, 8);
    at_esp(kFstpOperand, 0);
    for (uint32_t k = 3; k <= arguments; ++k) {
        x87(kFldOperand, c_.operand(ins, k), 0, pushed_bytes);
        at_esp(kFstpOperand, 8 * (k - 1));
    }
    for (uint32_t j = 0; j < saved; ++j) at_esp(kFstpOperand, 8 * (arguments + j));
    const IrOperand callee{ins.callee, 0};
    if (callee.is(OperandKind::Bound)) emit(kMovEaxAddress, place(callee).at);
    else at_esp(kMovEaxOperand, callee.value() + first_argument_ + pushed_bytes);
    emit(kCallEax);
    for (uint32_t j = saved; j-- > 0;) at_esp(kFldOperand, 8 * (arguments + j));
    emit(kFldSt, saved);       // the result back on top
    emit(kFfree, saved + 1);
    release_stack(frame);
    emit(kPopEdx);
}

void Emitter::instruction(size_t i) {
    const IrInstruction& ins = c_.code[i];
    const IrOperand s1 = ins.src1, s2 = ins.src2;
    bool ftst = false;
    switch (ins.opcode) {
    case IrOpcode::NUL:
        if (ins.dest.value() < label_offset_.size()) label_offset_[ins.dest.value()] = pos_;
        last_store_ = 0;
        return;
    case IrOpcode::GOTO: jump_to_label(kJmp, s1); break;
    case IrOpcode::RETURN:
        load(i, s1);
        release_and_return();
        break;
    case IrOpcode::RND: emit(kRandom, {rt_.rng_seed, rt_.rng_seed, rt_.float_2_pow_minus_15}); break;
    case IrOpcode::NRND: emit(kNormalRandom, {rt_.gauss}); break;
    case IrOpcode::MOV: load(i, s1); break;
    case IrOpcode::NEGMOV: load(i, s1); emit(kFchs); break;
    case IrOpcode::NEQU0:
        zero_test(i, s1, ftst);
        emit(ftst ? kJnzShort : kJzShort, 4);
        emit(kOneElseZero);
        break;
    case IrOpcode::IF0:
    case IrOpcode::IF1: {
        zero_test(i, s2, ftst);
        const bool on_zero = ins.opcode == IrOpcode::IF0;
        jump_to_label(on_zero != ftst ? kJz : kJnz, s1);
        break;
    }
    case IrOpcode::ABS: load(i, s1); emit(kFabs); break;
    case IrOpcode::SGN: load(i, s1); emit(kSign, {rt_.float_minus_one}); break;
    case IrOpcode::UNIT: load(i, s1); emit(kUnitStep, {rt_.float_half}); break;
    case IrOpcode::FLOOR: load(i, s1); emit(kRoundDown); break;
    case IrOpcode::CEIL:  // -floor(-x)
        load(i, s1);
        emit(kFchs);
        emit(kRoundDown);
        emit(kFchs);
        break;
    case IrOpcode::ROUND0: load(i, s1); emit(kTruncate, {rt_.trunc_masks + 4, rt_.trunc_masks}); break;
    case IrOpcode::SIN: load(i, s1); emit(kFsin); break;
    case IrOpcode::COS: load(i, s1); emit(kFcos); break;
    case IrOpcode::TAN: load(i, s1); emit(kTan); break;
    case IrOpcode::ASIN: load(i, s1); emit(kArcSine); break;
    case IrOpcode::ACOS:  // atan(sqrt(1 - x²) / x)
        emit(kFld1);
        x87(kFldOperand, s1, 1);
        emit(kOneMinusSquareRoot);
        x87(kFldOperand, s1, 1);
        emit(kFpatan);
        break;
    case IrOpcode::ATAN: load(i, s1); emit(kArcTangent); break;
    case IrOpcode::SQRT: load(i, s1); emit(kFsqrt); break;
    case IrOpcode::EXP:  // 2^(x·log2(e))
        emit(kFldl2e);
        x87(kFmulOperand, s1, 1);
        emit(kPowerOfTwo, {rt_.float_one});
        break;
    case IrOpcode::FACT: load(i, s1); emit(kFactorial, {rt_.gamma}); break;
    case IrOpcode::LOG:  // ln(2)·log2(x)
        emit(kFldln2);
        x87(kFldOperand, s1, 1);
        emit(kFyl2x);
        break;
    case IrOpcode::MUL: commutative(i, kFmulOperand, kSquare); break;
    case IrOpcode::ADD: commutative(i, kFaddOperand, kDouble); break;
    case IrOpcode::DIV: ordered(i, kFdivOperand, kFdivrOperand); break;
    case IrOpcode::SUB: ordered(i, kFsubOperand, kFsubrOperand); break;
    case IrOpcode::MOD:
        x87(kFldOperand, s2, 0);
        x87(kFldOperand, s1, 1);
        emit(kModulo);
        break;
    // Condition codes after FCOMP: C0 (0x01) below, C3 (0x40) equal, both when unordered.
    case IrOpcode::LT: comparison(i, 0x01, kJzShort); break;
    case IrOpcode::LE: comparison(i, 0x41, kJzShort); break;
    case IrOpcode::GT: comparison(i, 0x41, kJnzShort); break;
    case IrOpcode::GE: comparison(i, 0x01, kJnzShort); break;
    case IrOpcode::EQ: comparison(i, 0x40, kJzShort); break;
    case IrOpcode::NE: comparison(i, 0x40, kJnzShort); break;
    case IrOpcode::AND: logical(i, true); break;
    case IrOpcode::OR: logical(i, false); break;
    case IrOpcode::POW:
        load(i, s2);
        x87(kFldOperand, s1, 1);
        emit(kPower, {rt_.pow});
        break;
    case IrOpcode::MIN: min_max(i, true); break;
    case IrOpcode::MAX: min_max(i, false); break;
    case IrOpcode::FMOD:
        load(i, s2);
        x87(kFldOperand, s1, 1);
        emit(kRemainder);
        break;
    case IrOpcode::ATAN2:
        load(i, s1);
        x87(kFldOperand, s2, 1);
        emit(kFpatan);
        break;
    case IrOpcode::LOGB:  // log2(x) / log2(base)
        emit(kFld1);
        x87(kFldOperand, s1, 1);
        emit(kFyl2x);
        emit(kFld1);
        x87(kFldOperand, s2, 2);
        emit(kLogRatio);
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
        last_store_ = 0;
        return;
    }
    last_store_ = 0;
    if (!ins.dest.is_none()) store_result(i);
}

bool Emitter::function_end() {
    if (c_.code.empty()) return true;
    const IrInstruction& last = c_.code.back();
    if (last.opcode == IrOpcode::NUL) {
        set_error("ERROR: missing return value");
        return false;
    }
    if (last.opcode == IrOpcode::GOTO || last.opcode == IrOpcode::RETURN) return true;
    // The last result is the return value: its store is taken back; a store through a
    // reference or into a bound variable stays, and the function returns 0.
    const OperandKind k = last.dest.kind();
    if (last.dest.is_none() || k == OperandKind::ArgPointer || k == OperandKind::Bound || !last_store_)
        emit(kFldz);
    else
        pos_ -= last_store_;
    release_and_return();
    return true;
}

void Emitter::pass(bool write) {
    writing_ = write;
    pos_ = 0;
    last_store_ = 0;
    fixups_.clear();
    if (!c_.pool.empty()) {
        emit(kMovEdxPool, 0);
        pool_field_ = pos_ - 4;
    }
    if (frame_temporaries_ > 0) reserve_stack(frame_size());
    for (uint32_t k = 0; k < register_temporaries_; ++k) emit(kFldz);
    for (size_t i = 0; i < c_.code.size(); ++i) instruction(i);
}

uint8_t* Emitter::run(uint32_t& size) {
    label_offset_.assign(c_.label_count, 0);
    pass(false);
    if (!function_end()) return nullptr;
    emit(kUd2);
    if (!c_.pool.empty()) {
        while (pos_ % 8) emit(kNop);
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
    emit(kUd2);
    if (!c_.pool.empty()) {
        while (pos_ % 8) emit(kNop);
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

uint8_t* script_code_alloc(uint32_t size) {
    // What makes blocks says how they run and go (script_call's overload for blocks).
    if (!script_block_calls().run) {
        ia32::CallResult (*run)(const uint8_t*, std::span<const ia32::CallArg>) = script_call;
        install_script_block_calls({run, script_code_free});
    }
    return ia32::machine().code_alloc(size);
}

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
