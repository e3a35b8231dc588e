// The x86-64 instructions translated code is made of, as rows of (bytes, assembly, what the
// row does): the translator picks rows and supplies only their operands (registers, a
// memory operand, an immediate, a label). A test assembles every row with sample operands
// and checks that objdump reads its bytes as its assembly says.
//
// A row's assembly names its operands in braces: {reg} the register in ModRM's reg field
// (or added to the last opcode byte), {rm} the register or memory operand in its r/m field,
// both as wide as the row's operand; {rm32} an r/m operand 32 bits wide whatever the row's
// width; {m} a memory operand without a size (an address, for LEA), {m16} {m64} {m80} one
// of that size; {imm} the immediate; {label} a jump's target. A row copied from the guest
// (x87 instructions run as themselves) reads "{guest}": the guest instruction's own
// assembly, its memory operand replaced by the host's.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace host_patterns {

enum HostReg : uint8_t { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };
constexpr uint8_t kNone = 0xFF;

// [base + index << scale + disp]; either register may be kNone.
struct Mem {
    uint8_t base = kNone, index = kNone, scale = 0;
    int32_t disp = 0;
};

// What one written row is given: registers for {reg} and {rm} (rm kNone: the memory
// operand m), the immediate, and for a row copied from the guest the guest's two bytes.
struct Operands {
    uint8_t reg = 0, rm = kNone;
    Mem m;
    uint64_t imm = 0;
    uint8_t guest[2] = {};
};

// How a row's operands follow its opcode bytes.
enum class Form : uint8_t {
    Fixed,    // nothing but the bytes and the immediate
    PlusReg,  // a register added to the last opcode byte
    RegRm,    // ModRM: a register in reg, a register or memory in r/m
    ExtRm,    // ModRM: reg holds the opcode extension, a register or memory in r/m
    Rel32,    // a 32-bit distance to a label
    Guest,    // the guest's own two bytes of an x87 register form
    GuestRm,  // the guest's opcode and extension of an x87 memory form
};
enum class Width : uint8_t { Dword, Qword, Word };  // no prefix, REX.W, 0x66
enum class Imm : uint8_t { None, Byte, Word, Dword, Qword };

inline constexpr uint8_t imm_size(Imm i) {
    constexpr uint8_t sizes[] = {0, 1, 2, 4, 8};
    return sizes[uint8_t(i)];
}

struct Row {
    uint8_t bytes[4] = {};
    uint8_t size = 0;
    Form form = Form::Fixed;
    uint8_t ext = 0;
    Width width = Width::Dword;
    Imm imm = Imm::None;
    const char* assembly = "";
    const char* does = "";
};

// Whole instructions (a REX prefix among their bytes), maybe with an immediate.
constexpr Row fixed(std::initializer_list<uint8_t> bytes, const char* text, const char* does = "",
                    Imm imm = Imm::None) {
    Row r;
    for (uint8_t b : bytes) r.bytes[r.size++] = b;
    r.imm = imm;
    r.assembly = text;
    r.does = does;
    return r;
}
constexpr Row with_form(Row r, Form form, Width width, uint8_t ext = 0) {
    r.form = form;
    r.width = width;
    r.ext = ext;
    return r;
}
constexpr Row reg_rm(std::initializer_list<uint8_t> opcode, Width width, const char* text, const char* does = "",
                     Imm imm = Imm::None) {
    return with_form(fixed(opcode, text, does, imm), Form::RegRm, width);
}
constexpr Row ext_rm(std::initializer_list<uint8_t> opcode, uint8_t ext, Width width, const char* text,
                     const char* does = "", Imm imm = Imm::None) {
    return with_form(fixed(opcode, text, does, imm), Form::ExtRm, width, ext);
}
constexpr Row jump(std::initializer_list<uint8_t> opcode, const char* text) {
    return with_form(fixed(opcode, text), Form::Rel32, Width::Dword);
}

using enum Width;

// ----- moves and addresses
constexpr Row kMov = reg_rm({0x89}, Dword, "mov {rm}, {reg}");
constexpr Row kMov64 = reg_rm({0x89}, Qword, "mov {rm}, {reg}");
constexpr Row kMov16 = reg_rm({0x89}, Word, "mov {rm}, {reg}");
constexpr Row kLoad = reg_rm({0x8B}, Dword, "mov {reg}, {rm}");
constexpr Row kLoad64 = reg_rm({0x8B}, Qword, "mov {reg}, {rm}");
constexpr Row kLoad16 = reg_rm({0x8B}, Word, "mov {reg}, {rm}");
constexpr Row kLoadZeroExtended16 = reg_rm({0x0F, 0xB7}, Dword, "movzx {reg}, {m16}");
constexpr Row kSignExtend = reg_rm({0x63}, Qword, "movsxd {reg}, {rm32}");
constexpr Row kMovImm = with_form(fixed({0xB8}, "mov {reg}, {imm}", "", Imm::Dword), Form::PlusReg, Dword);
constexpr Row kStoreImm = ext_rm({0xC7}, 0, Dword, "mov {rm}, {imm}", "", Imm::Dword);
constexpr Row kMovR10Imm64 = fixed({0x49, 0xBA}, "movabs r10, {imm}", "R10 = the hand-over site", Imm::Qword);
constexpr Row kLea = reg_rm({0x8D}, Dword, "lea {reg}, {m}");
constexpr Row kLea64 = reg_rm({0x8D}, Qword, "lea {reg}, {m}");

// ----- arithmetic; the 32-bit immediate and memory forms in the guest's order of
// operations (add, or, and, sub)
constexpr Row kAddImm = ext_rm({0x81}, 0, Dword, "add {rm}, {imm}", "", Imm::Dword);
constexpr Row kOrImm = ext_rm({0x81}, 1, Dword, "or {rm}, {imm}", "", Imm::Dword);
constexpr Row kAndImm = ext_rm({0x81}, 4, Dword, "and {rm}, {imm}", "", Imm::Dword);
constexpr Row kSubImm = ext_rm({0x81}, 5, Dword, "sub {rm}, {imm}", "", Imm::Dword);
constexpr Row kCmpImm = ext_rm({0x81}, 7, Dword, "cmp {rm}, {imm}", "", Imm::Dword);
constexpr Row kAluImm[4] = {kAddImm, kOrImm, kAndImm, kSubImm};
constexpr Row kAluLoad[4] = {
    reg_rm({0x03}, Dword, "add {reg}, {rm}"),
    reg_rm({0x0B}, Dword, "or {reg}, {rm}"),
    reg_rm({0x23}, Dword, "and {reg}, {rm}"),
    reg_rm({0x2B}, Dword, "sub {reg}, {rm}"),
};
constexpr Row kSubLoad = kAluLoad[3];
constexpr Row kOr = reg_rm({0x09}, Dword, "or {rm}, {reg}");
constexpr Row kOrImm8 = ext_rm({0x83}, 1, Dword, "or {rm}, {imm}", "", Imm::Byte);
constexpr Row kAddImm64 = ext_rm({0x81}, 0, Qword, "add {rm}, {imm}", "", Imm::Dword);
constexpr Row kSubImm64 = ext_rm({0x81}, 5, Qword, "sub {rm}, {imm}", "", Imm::Dword);
constexpr Row kCmpImm64 = ext_rm({0x81}, 7, Qword, "cmp {rm}, {imm}", "", Imm::Dword);
constexpr Row kAdd64 = reg_rm({0x01}, Qword, "add {rm}, {reg}");
constexpr Row kCmpLoad = reg_rm({0x3B}, Dword, "cmp {reg}, {rm}");
constexpr Row kCmpLoad64 = reg_rm({0x3B}, Qword, "cmp {reg}, {rm}");
constexpr Row kCmpLoad16 = reg_rm({0x3B}, Word, "cmp {reg}, {rm}");
constexpr Row kTestImm16 = ext_rm({0xF7}, 0, Word, "test {rm}, {imm}", "", Imm::Word);
constexpr Row kShlImm64 = ext_rm({0xC1}, 4, Qword, "shl {rm}, {imm}", "", Imm::Byte);
constexpr Row kShrImm = ext_rm({0xC1}, 5, Dword, "shr {rm}, {imm}", "", Imm::Byte);
constexpr Row kImulImm = reg_rm({0x69}, Dword, "imul {reg}, {rm}, {imm}", "", Imm::Dword);
constexpr Row kAndAxImm = fixed({0x66, 0x25}, "and ax, {imm}", "", Imm::Word);
constexpr Row kOrAxImm = fixed({0x66, 0x0D}, "or ax, {imm}", "", Imm::Word);
constexpr Row kTestAxImm = fixed({0x66, 0xA9}, "test ax, {imm}", "", Imm::Word);
constexpr Row kAndAhImm = fixed({0x80, 0xE4}, "and ah, {imm}", "", Imm::Byte);
constexpr Row kTestR11bImm = fixed({0x41, 0xF6, 0xC3}, "test r11b, {imm}", "", Imm::Byte);
constexpr Row kDecR10 = fixed({0x49, 0xFF, 0xCA}, "dec r10");

// ----- the guest's ZF, kept in R14B between instructions
constexpr Row kSetZf = fixed({0x41, 0x0F, 0x94, 0xC6}, "sete r14b", "R14B = the guest's ZF");
constexpr Row kTestZf = fixed({0x45, 0x84, 0xF6}, "test r14b, r14b", "host ZF = not the guest's");
constexpr Row kClearZf = fixed({0x45, 0x31, 0xF6}, "xor r14d, r14d", "the guest's ZF clear");

// ----- x87 instructions of the translator's own
constexpr Row kFldSt0 = fixed({0xD9, 0xC0}, "fld st0");
constexpr Row kFcomipSt1 = fixed({0xDF, 0xF1}, "fcomip st0, st1");
constexpr Row kFstpSt0 = fixed({0xDD, 0xD8}, "fstp st0");
constexpr Row kFincstp = fixed({0xD9, 0xF7}, "fincstp", "step over a register FFREE emptied");
constexpr Row kFnstswAx = fixed({0xDF, 0xE0}, "fnstsw ax");
constexpr Row kFnstsw = ext_rm({0xDD}, 7, Dword, "fnstsw {m16}");
constexpr Row kFldcw = ext_rm({0xD9}, 5, Dword, "fldcw {m16}");
constexpr Row kFisttp64 = ext_rm({0xDD}, 1, Dword, "fisttp {m64}");
constexpr Row kFild64 = ext_rm({0xDF}, 5, Dword, "fild {m64}");
constexpr Row kFstp80 = ext_rm({0xDB}, 7, Dword, "fstp {m80}");

// ----- x87 instructions copied from the guest
constexpr Row kGuestX87 = with_form(fixed({}, "{guest}"), Form::Guest, Dword);
constexpr Row kGuestX87Memory = with_form(fixed({}, "{guest}"), Form::GuestRm, Dword);

// ----- control
constexpr Row kCallM64 = ext_rm({0xFF}, 2, Dword, "call {m64}", "a stub that returns here");
constexpr Row kJmpM64 = ext_rm({0xFF}, 4, Dword, "jmp {m64}", "a stub that leaves the code");
constexpr Row kJmp = jump({0xE9}, "jmp {label}");
constexpr Row kJb = jump({0x0F, 0x82}, "jb {label}");
constexpr Row kJae = jump({0x0F, 0x83}, "jae {label}");
constexpr Row kJe = jump({0x0F, 0x84}, "je {label}");
constexpr Row kJne = jump({0x0F, 0x85}, "jne {label}");
constexpr Row kJbe = jump({0x0F, 0x86}, "jbe {label}");
constexpr Row kJa = jump({0x0F, 0x87}, "ja {label}");
constexpr Row kJs = jump({0x0F, 0x88}, "js {label}");
constexpr Row kJo = jump({0x0F, 0x80}, "jo {label}");

// Every row the translator writes, but the guest's own, for the test.
constexpr const Row* kAllRows[] = {
    &kMov, &kMov64, &kMov16, &kLoad, &kLoad64, &kLoad16, &kLoadZeroExtended16, &kSignExtend, &kMovImm,
    &kStoreImm, &kMovR10Imm64, &kLea, &kLea64, &kAddImm, &kOrImm, &kAndImm, &kSubImm, &kCmpImm,
    &kAluLoad[0], &kAluLoad[1], &kAluLoad[2], &kAluLoad[3], &kOr, &kOrImm8, &kAddImm64, &kSubImm64,
    &kCmpImm64, &kAdd64, &kCmpLoad, &kCmpLoad64, &kCmpLoad16, &kTestImm16, &kShlImm64, &kShrImm, &kImulImm,
    &kAndAxImm, &kOrAxImm, &kTestAxImm, &kAndAhImm, &kTestR11bImm, &kDecR10, &kSetZf, &kTestZf, &kClearZf,
    &kFldSt0, &kFcomipSt1, &kFstpSt0, &kFincstp, &kFnstswAx, &kFnstsw, &kFldcw, &kFisttp64, &kFild64,
    &kFstp80, &kCallM64, &kJmpM64, &kJmp, &kJb, &kJae, &kJe, &kJne, &kJbe, &kJa, &kJs, &kJo,
};

}  // namespace host_patterns
