/*
 * Turns decoded guest code back into Intel-syntax text, one string per instruction. listing
 * decodes a whole range once, then hands each Op to disassemble together with a pointer to its own
 * first byte. disassemble handles invalid ops itself and sends the rest to x87 or integer by the
 * op's x87 flag. An Op does not record which of several equal encodings was used, so the helpers
 * read the raw bytes for that: the operand-size prefix, the ModRM mod field, and the opcodes of
 * the wide-immediate, short-jump and fwait forms.
 */
#include "platform/ia32/listing.h"

#include <cstdio>

namespace ia32 {

namespace {

// Register names are indexed by the 3-bit register number. kAlu is indexed by op.r2 & 3, and kFOp
// by op.r2 with the pop flag 0x80 masked off.
const char* const kReg32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const kReg16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char* const kAlu[4] = {"add", "or", "and", "sub"};
const char* const kFOp[6] = {"add", "mul", "sub", "subr", "div", "divr"};

// Prints lowercase hex with no padding, so 255 gives "0xff".
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// Small negative values (stack adjustments, displacements) read better signed.
std::string signed_hex(uint32_t v) {
    // Only values from -0xFFFF to -1 print as a minus sign and a magnitude. For example,
    // 0xFFFFFFFC gives "-0x4", but 0xFFFF0000 (-65536) is outside that range and prints as
    // "0xffff0000".
    const int32_t s = int32_t(v);
    if (s < 0 && s > -0x10000) return "-" + hex(uint32_t(-s));
    return hex(v);
}

// Tells whether v survives a sign-extended byte encoding. 0xFFFFFF80 (-128) fits, but 0x80 (128)
// does not.
bool fits_in_byte(uint32_t v) { return int32_t(v) >= -128 && int32_t(v) <= 127; }

std::string st(uint8_t i) { return "st" + std::to_string(i); }

// The ModRM byte of a memory form: after the operand-size prefix or the opcode.
uint8_t modrm_of(const uint8_t* raw) { return raw[0] == 0x66 ? raw[2] : raw[1]; }

// Opcodes A1 and A3 (mov with an absolute offset) have no ModRM byte, so mod is taken as 0 for
// them. Mod 2 means a 32-bit displacement: when that displacement would have fitted a byte,
// "dword" shows the wide encoding, as in "[dword esp+0x4]". Mod 1 with displacement 0 shows
// "byte", for an explicit zero byte.
std::string memory(const Op& op, const uint8_t* raw) {
    const MemOperand& m = op.m;
    std::string s = "[";
    const bool has_modrm = raw[0] != 0xA1 && raw[0] != 0xA3;
    const uint8_t mod = has_modrm ? modrm_of(raw) >> 6 : 0;
    if (mod == 2 && fits_in_byte(uint32_t(m.disp))) s += "dword ";
    if (mod == 1 && m.disp == 0) s += "byte ";
    if (m.base != kNoReg) s += kReg32[m.base];
    if (m.index != kNoReg) {
        if (m.base != kNoReg) s += "+";
        s += kReg32[m.index];
        // The scale is stored as a shift count, so scale 2 prints "*4".
        if (m.scale) s += "*" + std::to_string(1 << m.scale);
    }
    // With no register the displacement is an absolute address. Otherwise it is printed when
    // positive or when it is encoded at all (mod 1 or 2), so an encoded zero still shows "+0x0". A
    // negative value is negated in 64 bits, so INT32_MIN keeps its magnitude.
    if (m.base == kNoReg && m.index == kNoReg) s += hex(uint32_t(m.disp));
    else if (m.disp > 0 || mod == 1 || mod == 2) s += (m.disp < 0 ? "-" : "+") + hex(m.disp < 0 ? uint32_t(-int64_t(m.disp)) : uint32_t(m.disp));
    return s + "]";
}

// An immediate of an instruction that also has a sign-extended byte form.
std::string extendable(const Op& op, const uint8_t* raw) {
    // Opcode 0x81 (ALU with an imm32) and opcode 0x68 (push imm32) are the wide forms. When their
    // immediate would fit a byte they print "dword", for example "add esp, dword -0x4".
    const bool wide = raw[0] == 0x81 || raw[0] == 0x68;
    return (wide && fits_in_byte(op.imm) ? "dword " : "") + signed_hex(op.imm);
}

std::string jump(const char* name, const Op& op, const uint8_t* raw) {
    // EB, 74 and 75 are the rel8 forms of jmp, jz and jnz. The target printed is the absolute
    // address held in op.imm.
    const bool short_form = raw[0] == 0xEB || raw[0] == 0x74 || raw[0] == 0x75;
    return std::string(name) + (short_form ? " short " : " ") + hex(op.imm);
}

std::string fop(const Op& op) { return kFOp[op.r2 & 0x7F]; }

// The memory text is built before the switch for every x87 op, including the register-only forms
// that never use it.
std::string x87(const Op& op, const uint8_t* raw) {
    const std::string m = memory(op, raw);
    switch (op.kind) {
    case OpKind::FLdConst: {
        static const char* const names[] = {"fldz", "fld1", "fldl2e", "fldln2"};
        return names[op.r];
    }
    case OpKind::FLdSt: return "fld " + st(op.r);
    case OpKind::FLdM32: return "fld dword " + m;
    case OpKind::FLdM64: return "fld qword " + m;
    case OpKind::FLdM80: return "fld tword " + m;
    case OpKind::FIldM32: return "fild dword " + m;
    case OpKind::FIldM64: return "fild qword " + m;
    case OpKind::FStSt: return "fst " + st(op.r);
    case OpKind::FStpSt: return "fstp " + st(op.r);
    case OpKind::FStM64: return "fst qword " + m;
    case OpKind::FStpM64: return "fstp qword " + m;
    case OpKind::FIstM32: return "fist dword " + m;
    case OpKind::FIstpM32: return "fistp dword " + m;
    case OpKind::FIstpM64: return "fistp qword " + m;
    case OpKind::FArithSt0: return "f" + fop(op) + " st0, " + st(op.r);
    // Bit 0x80 of r2 selects the popping form, giving "faddp st3, st0" instead of "fadd st3, st0".
    case OpKind::FArithSti: return "f" + fop(op) + (op.r2 & 0x80 ? "p " : " ") + st(op.r) + ", st0";
    case OpKind::FArithM32: return "f" + fop(op) + " dword " + m;
    case OpKind::FArithM64: return "f" + fop(op) + " qword " + m;
    case OpKind::FArithI32: return "fi" + fop(op) + " dword " + m;
    // For the compare forms, a nonzero r2 means the popping variant.
    case OpKind::FCom: return (op.r2 ? "fcomp " : "fcom ") + st(op.r);
    case OpKind::FComM32: return (op.r2 ? "fcomp dword " : "fcom dword ") + m;
    case OpKind::FComM64: return (op.r2 ? "fcomp qword " : "fcom qword ") + m;
    case OpKind::FComi: return (op.r2 ? "fcomip st0, " : "fcomi st0, ") + st(op.r);
    case OpKind::FTst: return "ftst";
    case OpKind::FChs: return "fchs";
    case OpKind::FAbs: return "fabs";
    case OpKind::FSqrt: return "fsqrt";
    case OpKind::FSin: return "fsin";
    case OpKind::FCos: return "fcos";
    case OpKind::F2xm1: return "f2xm1";
    case OpKind::FPtan: return "fptan";
    case OpKind::FPatan: return "fpatan";
    case OpKind::FYl2x: return "fyl2x";
    case OpKind::FPrem: return "fprem";
    case OpKind::FFree: return "ffree " + st(op.r);
    case OpKind::FNStswAx: return "fnstsw ax";
    case OpKind::FNStcw: return "fnstcw " + m;
    case OpKind::FLdcw: return "fldcw " + m;
    default: return "(bad)";
    }
}

std::string integer(const Op& op, const uint8_t* raw) {
    // Only the low three bits of op.r are used to index the register table.
    const char* r = kReg32[op.r & 7];
    switch (op.kind) {
    // Byte 0x9B is decoded as a Nop but is listed as fwait, so the listing still shows it.
    case OpKind::Nop: return raw[0] == 0x9B ? "fwait" : "nop";
    case OpKind::MovRI: return std::string("mov ") + r + ", " + hex(op.imm);
    case OpKind::MovRM: return std::string("mov ") + r + ", " + memory(op, raw);
    case OpKind::MovMR: return "mov " + memory(op, raw) + ", " + r;
    case OpKind::MovRR: return std::string("mov ") + r + ", " + kReg32[op.r2 & 7];
    case OpKind::AluRI: return std::string(kAlu[op.r2 & 3]) + " " + r + ", " + extendable(op, raw);
    case OpKind::AluRM: return std::string(kAlu[op.r2 & 3]) + " " + r + ", " + memory(op, raw);
    case OpKind::AluMI: return std::string(kAlu[op.r2 & 3]) + " dword " + memory(op, raw) + ", " + extendable(op, raw);
    case OpKind::ShrRI: return std::string("shr ") + r + ", " + hex(op.imm);
    case OpKind::ImulRRI: return std::string("imul ") + r + ", " + kReg32[op.r2 & 7] + ", " + hex(op.imm);
    case OpKind::PushR: return std::string("push ") + r;
    case OpKind::PopR: return std::string("pop ") + r;
    case OpKind::PushI: return "push " + extendable(op, raw);
    case OpKind::Lea: return std::string("lea ") + r + ", " + memory(op, raw);
    case OpKind::Mov16RM: return std::string("mov ") + kReg16[op.r & 7] + ", " + memory(op, raw);
    case OpKind::Mov16MR: return "mov " + memory(op, raw) + ", " + kReg16[op.r & 7];
    case OpKind::Alu16RI: return std::string(kAlu[op.r2 & 3]) + " ax, " + hex(op.imm);
    case OpKind::Test16RI: return "test ax, " + hex(op.imm);
    case OpKind::Xchg16MR: return "xchg " + memory(op, raw) + ", " + kReg16[op.r & 7];
    case OpKind::AndAhI: return "and ah, " + hex(op.imm);
    case OpKind::CallR: return std::string("call ") + r;
    case OpKind::Ret: return "ret";
    case OpKind::Jmp: return jump("jmp", op, raw);
    case OpKind::Jz: return jump("jz", op, raw);
    case OpKind::Jnz: return jump("jnz", op, raw);
    default: return "(bad)";
    }
}

}  // namespace

// For an Invalid op, op.r holds the reason. For bad bytes, only the first byte is shown.
std::string disassemble(const Op& op, const uint8_t* raw) {
    if (op.kind == OpKind::Invalid) {
        switch (InvalidWhy(op.r)) {
        case InvalidWhy::Ud2: return "ud2";
        case InvalidWhy::End: return "(truncated)";
        case InvalidWhy::Bytes: return "(bad) " + hex(raw[0]);
        }
    }
    return op.x87 ? x87(op, raw) : integer(op, raw);
}

// The guest address of each op maps back into the buffer as bytes + (op.addr - start). An End op
// of length zero only marks the point where decoding reached the limit, so the loop stops there. A
// nonzero-length End op is a cut-off instruction and is still listed, as "(truncated)".
std::vector<std::string> listing(const uint8_t* bytes, uint32_t start, uint32_t limit) {
    std::vector<std::string> lines;
    const std::shared_ptr<Sequence> code = decode(bytes, start, limit);
    for (const Op& op : code->ops) {
        const bool at_end = op.kind == OpKind::Invalid && InvalidWhy(op.r) == InvalidWhy::End && op.len == 0;
        if (at_end) break;
        lines.push_back(disassemble(op, bytes + (op.addr - start)));
    }
    return lines;
}

}  // namespace ia32
