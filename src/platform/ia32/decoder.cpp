/*
 * Turns a run of guest bytes into a Sequence of Ops, one per instruction, in rising address order.
 * decode calls decode_one at each offset with a fresh Reader bounded by the bytes left. decode_one
 * dispatches on the first byte to the x87 forms (decode_x87), the operand-size forms (decode_66)
 * and the one-byte forms, reading ModRM and SIB through read_modrm. Any form not listed becomes
 * Invalid with reason Bytes, and the first Invalid op ends the sequence. A last pass turns each
 * jump's target address into an op index.
 */
#include "platform/ia32/decoder.h"

#include <algorithm>

namespace ia32 {

namespace {

// Little-endian reads from at most limit bytes. A read past the limit returns 0 and clears ok for
// good, so callers can decode on and test ok once at the end.
class Reader {
public:
    Reader(const uint8_t* p, uint32_t limit) : p_(p), limit_(limit) {}
    bool ok() const { return ok_; }
    uint32_t pos() const { return pos_; }
    uint8_t u8() {
        if (pos_ >= limit_) { ok_ = false; return 0; }
        return p_[pos_++];
    }
    // Low byte first: bytes 34 12 give 0x1234. The first read is stored before the second runs,
    // because the two operands of | are unsequenced.
    uint32_t u16() { uint32_t v = u8(); return v | (uint32_t(u8()) << 8); }
    uint32_t u32() { uint32_t v = u16(); return v | (u16() << 16); }
    // Sign-extends: byte 0xF0 gives -16.
    int32_t s8() { return int8_t(u8()); }

private:
    const uint8_t* p_;
    uint32_t limit_;
    uint32_t pos_ = 0;
    bool ok_ = true;
};

struct ModRM {
    uint8_t mod, reg, rm;
    MemOperand m;
    bool is_reg() const { return mod == 3; }
};

// Reads ModRM, then a SIB byte when rm is 4, then whatever displacement mod calls for. base and
// index stay kNoReg unless set here.
ModRM read_modrm(Reader& in) {
    const uint8_t b = in.u8();
    ModRM x{uint8_t(b >> 6), uint8_t((b >> 3) & 7), uint8_t(b & 7), {}};
    if (x.is_reg()) return x;
    // rm 4 means a SIB byte follows. In it, index 4 means no index, and base 5 with mod 0 means a
    // disp32 with no base.
    if (x.rm == 4) {
        const uint8_t sib = in.u8();
        x.m.scale = sib >> 6;
        const uint8_t index = (sib >> 3) & 7;
        x.m.index = index == 4 ? uint8_t(kNoReg) : index;
        const uint8_t base = sib & 7;
        if (base == 5 && x.mod == 0) x.m.disp = int32_t(in.u32());
        else x.m.base = base;
    } else if (x.rm == 5 && x.mod == 0) {
        x.m.disp = int32_t(in.u32());
    } else {
        x.m.base = x.rm;
    }
    // mod 1 adds a signed disp8 and mod 2 a disp32, both read after any SIB byte: 44 24 08 gives
    // [ESP + 8].
    if (x.mod == 1) x.m.disp = in.s8();
    else if (x.mod == 2) x.m.disp = int32_t(in.u32());
    return x;
}

Op invalid(InvalidWhy why) {
    Op op;
    op.r = uint8_t(why);
    return op;
}

Op make(OpKind k, uint8_t r = 0, uint8_t r2 = 0) {
    Op op;
    op.kind = k;
    op.r = r;
    op.r2 = r2;
    return op;
}

Op mem_op(OpKind k, const ModRM& x, uint8_t r = 0, uint8_t r2 = 0) {
    Op op = make(k, r, r2);
    op.m = x.m;
    return op;
}

// Reverses the subtract and divide directions: DC/DE register forms name them from the
// other operand's side.
FOp reversed(FOp f) {
    switch (f) {
    case FOp::Sub: return FOp::SubR;
    case FOp::SubR: return FOp::Sub;
    case FOp::Div: return FOp::DivR;
    case FOp::DivR: return FOp::Div;
    default: return f;
    }
}

// Maps the ModRM reg field to an FOp. Every caller deals with reg 2 and 3 (the compare slots)
// first, so their Add entries are not reached.
FOp fop_of(uint8_t reg) {
    static constexpr FOp table[8] = {FOp::Add, FOp::Mul, FOp::Add, FOp::Add,
                                     FOp::Sub, FOp::SubR, FOp::Div, FOp::DivR};
    return table[reg];
}

// b is the whole ModRM byte of a D9 register form. C0+i loads ST(i), and each other listed byte is
// a single instruction, e.g. E8 pushes 1.0.
Op decode_d9_reg(uint8_t b) {
    if (b >= 0xC0 && b <= 0xC7) return make(OpKind::FLdSt, b - 0xC0);
    switch (b) {
    case 0xE0: return make(OpKind::FChs);
    case 0xE1: return make(OpKind::FAbs);
    case 0xE4: return make(OpKind::FTst);
    case 0xE8: return make(OpKind::FLdConst, uint8_t(FConst::One));
    case 0xEA: return make(OpKind::FLdConst, uint8_t(FConst::L2e));
    case 0xED: return make(OpKind::FLdConst, uint8_t(FConst::Ln2));
    case 0xEE: return make(OpKind::FLdConst, uint8_t(FConst::Zero));
    case 0xF0: return make(OpKind::F2xm1);
    case 0xF1: return make(OpKind::FYl2x);
    case 0xF2: return make(OpKind::FPtan);
    case 0xF3: return make(OpKind::FPatan);
    case 0xF8: return make(OpKind::FPrem);
    case 0xFA: return make(OpKind::FSqrt);
    case 0xFE: return make(OpKind::FSin);
    case 0xFF: return make(OpKind::FCos);
    default: return invalid(InvalidWhy::Bytes);
    }
}

Op decode_x87(uint8_t opc, Reader& in) {
    const ModRM x = read_modrm(in);
    const uint8_t i = x.rm;
    if (x.is_reg()) {
        // Rebuilds the full ModRM byte for the forms matched whole (D9 xx, DF E0).
        const uint8_t modrm = uint8_t(0xC0 | (x.reg << 3) | x.rm);
        switch (opc) {
        case 0xD8:
            // reg 3 is the popping compare, so r2 carries the pop flag.
            if (x.reg == 2 || x.reg == 3) return make(OpKind::FCom, i, x.reg == 3);
            return make(OpKind::FArithSt0, i, uint8_t(fop_of(x.reg)));
        case 0xD9: return decode_d9_reg(modrm);
        case 0xDB:
            // F0+i compares ST(0) with ST(i) and sets flags. r2 is 1 for the DF form, which pops.
            if (x.reg == 6) return make(OpKind::FComi, i, 0);
            break;
        case 0xDC:
        case 0xDE:
            if (x.reg == 2 || x.reg == 3) break;
            // These forms name sub and div from ST(i)'s side, hence reversed. DE also pops, which
            // bit 7 of r2 records: DE E9 (reg 5, i 1) gives FArithSti with r 1 and r2 Sub | 0x80.
            return make(OpKind::FArithSti, i, uint8_t(reversed(fop_of(x.reg))) | (opc == 0xDE ? 0x80 : 0));
        case 0xDD:
            if (x.reg == 0) return make(OpKind::FFree, i);
            if (x.reg == 2) return make(OpKind::FStSt, i);
            if (x.reg == 3) return make(OpKind::FStpSt, i);
            break;
        case 0xDF:
            if (modrm == 0xE0) return make(OpKind::FNStswAx);
            if (x.reg == 6) return make(OpKind::FComi, i, 1);
            break;
        }
        return invalid(InvalidWhy::Bytes);
    }
    // In memory forms the opcode picks the operand type: D8 and D9 /0 a 32-bit float, DC and DD a
    // 64-bit float, DA and DB /0 to /3 a 32-bit integer, DB /5 an 80-bit float, DF /5 and /7 a
    // 64-bit integer.
    switch (opc) {
    case 0xD8:
        if (x.reg == 2 || x.reg == 3) return mem_op(OpKind::FComM32, x, 0, x.reg == 3);
        return mem_op(OpKind::FArithM32, x, 0, uint8_t(fop_of(x.reg)));
    case 0xD9:
        if (x.reg == 0) return mem_op(OpKind::FLdM32, x);
        if (x.reg == 5) return mem_op(OpKind::FLdcw, x);
        if (x.reg == 7) return mem_op(OpKind::FNStcw, x);
        break;
    case 0xDA:
        if (x.reg == 2 || x.reg == 3) break;
        return mem_op(OpKind::FArithI32, x, 0, uint8_t(fop_of(x.reg)));
    case 0xDB:
        if (x.reg == 0) return mem_op(OpKind::FIldM32, x);
        if (x.reg == 2) return mem_op(OpKind::FIstM32, x);
        if (x.reg == 3) return mem_op(OpKind::FIstpM32, x);
        if (x.reg == 5) return mem_op(OpKind::FLdM80, x);
        break;
    case 0xDC:
        if (x.reg == 2 || x.reg == 3) return mem_op(OpKind::FComM64, x, 0, x.reg == 3);
        return mem_op(OpKind::FArithM64, x, 0, uint8_t(fop_of(x.reg)));
    case 0xDD:
        if (x.reg == 0) return mem_op(OpKind::FLdM64, x);
        if (x.reg == 2) return mem_op(OpKind::FStM64, x);
        if (x.reg == 3) return mem_op(OpKind::FStpM64, x);
        break;
    case 0xDF:
        if (x.reg == 5) return mem_op(OpKind::FIldM64, x);
        if (x.reg == 7) return mem_op(OpKind::FIstpM64, x);
        break;
    }
    return invalid(InvalidWhy::Bytes);
}

Op jump(OpKind k, uint32_t target) {
    Op op = make(k);
    op.imm = target;
    return op;
}

Op with_imm(Op op, uint32_t imm) {
    op.imm = imm;
    return op;
}

// 16-bit forms (operand-size prefix).
Op decode_66(Reader& in) {
    const uint8_t b = in.u8();
    switch (b) {
    case 0x25: return with_imm(make(OpKind::Alu16RI, EAX, uint8_t(Alu::And)), in.u16());
    case 0x0D: return with_imm(make(OpKind::Alu16RI, EAX, uint8_t(Alu::Or)), in.u16());
    case 0xA9: return with_imm(make(OpKind::Test16RI, EAX), in.u16());
    case 0x8B:
    case 0x89:
    case 0x87: {
        const ModRM x = read_modrm(in);
        // Register forms of 8B, 89 and 87 are not among the known 16-bit forms.
        if (x.is_reg()) break;
        const OpKind k = b == 0x8B ? OpKind::Mov16RM : b == 0x89 ? OpKind::Mov16MR : OpKind::Xchg16MR;
        return mem_op(k, x, x.reg);
    }
    }
    return invalid(InvalidWhy::Bytes);
}

Op decode_one(Reader& in, uint32_t addr) {
    const uint8_t b = in.u8();
    if (b >= 0xD8 && b <= 0xDF) {
        Op op = decode_x87(b, in);
        // Set on every x87 op, invalid ones included.
        op.x87 = 1;
        return op;
    }
    // The register is in the low three bits of the opcode: 53 pushes EBX.
    if (b >= 0x50 && b <= 0x57) return make(OpKind::PushR, b - 0x50);
    if (b >= 0x58 && b <= 0x5F) return make(OpKind::PopR, b - 0x58);
    if (b >= 0xB8 && b <= 0xBF) return with_imm(make(OpKind::MovRI, b - 0xB8), in.u32());
    switch (b) {
    case 0x05: return with_imm(make(OpKind::AluRI, EAX, uint8_t(Alu::Add)), in.u32());
    case 0x0D: return with_imm(make(OpKind::AluRI, EAX, uint8_t(Alu::Or)), in.u32());
    case 0x25: return with_imm(make(OpKind::AluRI, EAX, uint8_t(Alu::And)), in.u32());
    case 0x03:
    case 0x0B:
    case 0x23:
    case 0x2B: {
        const ModRM x = read_modrm(in);
        if (x.is_reg()) break;
        const Alu alu = b == 0x03 ? Alu::Add : b == 0x0B ? Alu::Or : b == 0x23 ? Alu::And : Alu::Sub;
        return mem_op(OpKind::AluRM, x, x.reg, uint8_t(alu));
    }
    case 0x0F: {
        const uint8_t b2 = in.u8();
        if (b2 == 0x0B) return invalid(InvalidWhy::Ud2);
        if (b2 == 0x84 || b2 == 0x85) {
            const int32_t rel = int32_t(in.u32());
            // Relative jumps count from the end of the instruction, and in.pos() is its length
            // because the displacement is read last: 0F 84 10 00 00 00 at 0x1000 targets 0x1000 +
            // 6 + 0x10 = 0x1016.
            return jump(b2 == 0x84 ? OpKind::Jz : OpKind::Jnz, addr + in.pos() + rel);
        }
        break;
    }
    case 0x66: return decode_66(in);
    case 0x68: return with_imm(make(OpKind::PushI), in.u32());
    // The imm8 is sign-extended: 6A FF pushes 0xFFFFFFFF.
    case 0x6A: return with_imm(make(OpKind::PushI), uint32_t(in.s8()));
    case 0x69: {
        const ModRM x = read_modrm(in);
        if (!x.is_reg()) break;
        // Only the register-source form: r is the destination, r2 the source and imm the
        // multiplier.
        return with_imm(make(OpKind::ImulRRI, x.reg, x.rm), in.u32());
    }
    case 0x74:
    case 0x75: {
        const int32_t rel = in.s8();
        return jump(b == 0x74 ? OpKind::Jz : OpKind::Jnz, addr + in.pos() + rel);
    }
    case 0x80: {
        const ModRM x = read_modrm(in);
        if (!x.is_reg() || x.reg != 4 || x.rm != 4) break;  // AND AH, imm8
        return with_imm(make(OpKind::AndAhI), in.u8());
    }
    case 0x81:
    case 0x83: {
        const ModRM x = read_modrm(in);
        // Only /0 (add) and /5 (sub) are known. 83 sign-extends its imm8, so 83 E8 01 subtracts 1
        // from EAX, and 83 C0 FF adds 0xFFFFFFFF.
        if (x.reg != 0 && x.reg != 5) break;
        const Alu alu = x.reg == 0 ? Alu::Add : Alu::Sub;
        const uint32_t imm = b == 0x81 ? in.u32() : uint32_t(in.s8());
        if (x.is_reg()) return with_imm(make(OpKind::AluRI, x.rm, uint8_t(alu)), imm);
        return with_imm(mem_op(OpKind::AluMI, x, 0, uint8_t(alu)), imm);
    }
    case 0x89:
    case 0x8B: {
        const ModRM x = read_modrm(in);
        if (x.is_reg()) {
            // MovRR is always (destination, source): 8B loads reg from rm, while 89 stores reg
            // into rm.
            return b == 0x8B ? make(OpKind::MovRR, x.reg, x.rm) : make(OpKind::MovRR, x.rm, x.reg);
        }
        return mem_op(b == 0x8B ? OpKind::MovRM : OpKind::MovMR, x, x.reg);
    }
    case 0x8D: {
        const ModRM x = read_modrm(in);
        if (x.is_reg()) break;
        return mem_op(OpKind::Lea, x, x.reg);
    }
    case 0x90:
    // 9B decodes as Nop alongside 90.
    case 0x9B: return make(OpKind::Nop);
    case 0xA1:
    case 0xA3: {
        // A1 and A3 move EAX from and to a bare 32-bit address. Their ModRM is built by hand as
        // mod 0, rm 5, which matches what read_modrm gives for a disp32-only operand.
        ModRM x{0, EAX, 5, {}};
        x.m.disp = int32_t(in.u32());
        return mem_op(b == 0xA1 ? OpKind::MovRM : OpKind::MovMR, x, EAX);
    }
    case 0xC1: {
        const ModRM x = read_modrm(in);
        if (!x.is_reg() || x.reg != 5) break;
        // The count is masked to 5 bits, as the processor does for 32-bit shifts.
        return with_imm(make(OpKind::ShrRI, x.rm), in.u8() & 31);
    }
    case 0xC3: return make(OpKind::Ret);
    case 0xE9: {
        const int32_t rel = int32_t(in.u32());
        return jump(OpKind::Jmp, addr + in.pos() + rel);
    }
    case 0xEB: {
        const int32_t rel = in.s8();
        return jump(OpKind::Jmp, addr + in.pos() + rel);
    }
    case 0xFF: {
        const ModRM x = read_modrm(in);
        if (!x.is_reg() || x.reg != 2) break;
        return make(OpKind::CallR, x.rm);
    }
    }
    return invalid(InvalidWhy::Bytes);
}

}  // namespace

// Binary search, which works because ops rise in address order: each op starts where the previous
// one ended. An address between instructions or outside the sequence gives -1.
int Sequence::index_of(uint32_t addr) const {
    auto it = std::lower_bound(ops.begin(), ops.end(), addr,
                               [](const Op& op, uint32_t a) { return op.addr < a; });
    if (it == ops.end() || it->addr != addr) return -1;
    return int(it - ops.begin());
}

std::shared_ptr<Sequence> decode(const uint8_t* bytes, uint32_t start, uint32_t limit) {
    auto seq = std::make_shared<Sequence>();
    seq->start = start;
    uint32_t pos = 0;
    // Runs until the first Invalid op, which is kept as the last op. At or past limit that op is
    // Invalid End with len 0.
    for (;;) {
        Op op;
        if (pos >= limit) {
            op = invalid(InvalidWhy::End);
        } else {
            // A fresh Reader each time, bounded to the bytes left, so a truncated instruction
            // fails its read instead of running past limit.
            Reader in(bytes + pos, limit - pos);
            op = decode_one(in, start + pos);
            // A failed read overrides whatever decode_one chose, so a cut-off instruction reads as
            // End, not Bytes.
            if (!in.ok()) op = invalid(InvalidWhy::End);
            // len counts every byte consumed, prefixes included, Invalid ops too.
            op.len = uint8_t(in.pos());
        }
        op.addr = start + pos;
        seq->ops.push_back(op);
        if (op.kind == OpKind::Invalid) break;
        pos += op.len;
    }
    // Runs only once the whole sequence exists, since forward jumps point at ops decoded later. A
    // target outside the sequence, or in the middle of an instruction, stays -1.
    for (Op& op : seq->ops) {
        if (op.kind == OpKind::Jmp || op.kind == OpKind::Jz || op.kind == OpKind::Jnz)
            op.target = seq->index_of(op.imm);
    }
    return seq;
}

}  // namespace ia32
