// The instructions compiled scripts are made of, as rows of (bytes, assembly, what the
// row does): the emitter strings rows together and computes nothing but operand bytes
// (ModRM, SIB, displacement) and the values a row leaves open. A test decodes every row
// with the machine's decoder and checks that its bytes say what its assembly says.
//
// A row's open value follows its fixed bytes: a byte, a dword (an address or a distance),
// or a stack register added to the last byte. Its assembly names the value in braces
// ("fld dword [{float_minus_one}]", "ffree st{i}"). "$" in a jump is the jump's own
// address: "jz short $+0x6" skips the 4 bytes after the jump.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

namespace x87_patterns {

enum class Open : uint8_t { None, Byte, Dword, StackRegister };

struct Row {
    uint8_t bytes[8] = {};
    uint8_t size = 0;
    Open open = Open::None;
    const char* assembly = "";
    const char* does = "";
    constexpr Row(std::initializer_list<uint8_t> fixed, const char* text, const char* what = "",
                  Open value = Open::None)
        : open(value), assembly(text), does(what) {
        for (uint8_t b : fixed) bytes[size++] = b;
    }
};

// A sequence of rows emitted together; its open values are given in row order.
using Pattern = std::span<const Row>;

// ----- single instructions
constexpr Row kFldz{{0xD9, 0xEE}, "fldz", "push +0.0"};
constexpr Row kFld1{{0xD9, 0xE8}, "fld1", "push 1.0"};
constexpr Row kFldl2e{{0xD9, 0xEA}, "fldl2e", "push log2(e)"};
constexpr Row kFldln2{{0xD9, 0xED}, "fldln2", "push ln(2)"};
constexpr Row kFchs{{0xD9, 0xE0}, "fchs", "negate ST0"};
constexpr Row kFabs{{0xD9, 0xE1}, "fabs", "ST0 without its sign"};
constexpr Row kFsin{{0xD9, 0xFE}, "fsin"};
constexpr Row kFcos{{0xD9, 0xFF}, "fcos"};
constexpr Row kFsqrt{{0xD9, 0xFA}, "fsqrt"};
constexpr Row kFpatan{{0xD9, 0xF3}, "fpatan", "ST1 = atan(ST1 / ST0), pop"};
constexpr Row kFyl2x{{0xD9, 0xF1}, "fyl2x", "ST1 = ST1 * log2(ST0), pop"};
constexpr Row kFprem{{0xD9, 0xF8}, "fprem", "ST0 = remainder of ST0 / ST1, truncating"};
constexpr Row kSquare{{0xDC, 0xC8}, "fmul st0, st0", "ST0 squared"};
constexpr Row kDouble{{0xDC, 0xC0}, "fadd st0, st0", "ST0 doubled"};
constexpr Row kFdivp{{0xDE, 0xF9}, "fdivp st1, st0", "ST1 = ST1 / ST0, pop"};
constexpr Row kFstpSt1{{0xDD, 0xD9}, "fstp st1", "drop ST1, keeping ST0"};
constexpr Row kFstpSt0{{0xDD, 0xD8}, "fstp st0", "drop ST0"};
constexpr Row kFldSt{{0xD9, 0xC0}, "fld st{i}", "push a copy of ST(i)", Open::StackRegister};
constexpr Row kFstpSt{{0xDD, 0xD8}, "fstp st{i}", "ST(i) = ST0, pop", Open::StackRegister};
constexpr Row kFfree{{0xDD, 0xC0}, "ffree st{i}", "mark ST(i) empty", Open::StackRegister};
constexpr Row kPushEdx{{0x52}, "push edx", "keep the constant-pool pointer"};
constexpr Row kPopEdx{{0x5A}, "pop edx"};
constexpr Row kPopEax{{0x58}, "pop eax"};
constexpr Row kCallEax{{0xFF, 0xD0}, "call eax"};
constexpr Row kRet{{0xC3}, "ret"};
constexpr Row kUd2{{0x0F, 0x0B}, "ud2", "end of the code"};
constexpr Row kNop{{0x90}, "nop", "aligns the constant pool"};
constexpr Row kMovEdxPool{{0xBA}, "mov edx, {pool}", "EDX addresses the constant pool", Open::Dword};
constexpr Row kMovEaxAddress{{0xB8}, "mov eax, {address}", "", Open::Dword};
constexpr Row kJmp{{0xE9}, "jmp {label}", "", Open::Dword};
constexpr Row kJz{{0x0F, 0x84}, "jz {label}", "", Open::Dword};
constexpr Row kJnz{{0x0F, 0x85}, "jnz {label}", "", Open::Dword};
constexpr Row kJmpShort{{0xEB}, "jmp short {distance}", "", Open::Byte};
constexpr Row kJzShort{{0x74}, "jz short {distance}", "", Open::Byte};
constexpr Row kJnzShort{{0x75}, "jnz short {distance}", "", Open::Byte};
constexpr Row kFnstswAx{{0xDF, 0xE0}, "fnstsw ax", "x87 condition codes to AH (C0 0x01, C2 0x04, C3 0x40)"};
constexpr Row kAndAh{{0x80, 0xE4}, "and ah, {mask}", "ZF = none of the masked condition codes", Open::Byte};
// ADD ESP, -size reserves stack; SUB ESP, -size releases it.
constexpr Row kAddEspByte{{0x83, 0xC4}, "add esp, {-size}", "", Open::Byte};
constexpr Row kAddEspDword{{0x81, 0xC4}, "add esp, {-size}", "", Open::Dword};
constexpr Row kSubEspByte{{0x83, 0xEC}, "sub esp, {-size}", "", Open::Byte};
constexpr Row kSubEspDword{{0x81, 0xEC}, "sub esp, {-size}", "", Open::Dword};

// ----- sequences
// ZF set when ST0 is non-zero (FTST; C3 clear), ST0 consumed.
constexpr Row kFtstTest[] = {
    {{0xD9, 0xE4}, "ftst", "compare ST0 with 0"},
    {{0xDF, 0xE0}, "fnstsw ax"},
    {{0xDD, 0xD8}, "fstp st0"},
    {{0x80, 0xE4, 0x40}, "and ah, 0x40", "C3: equal"},
};
// ZF set when ST0 is zero (or NaN), ST0 consumed; for processors with FCOMI.
constexpr Row kFcomiTest[] = {
    {{0xD9, 0xEE}, "fldz"},
    {{0xDF, 0xF1}, "fcomip st0, st1", "ZF = ST0 equals 0, pop"},
    {{0xDD, 0xD8}, "fstp st0"},
};
// After a conditional jump here: 1.0 when it was not taken, 0.0 when it was.
constexpr Row kOneElseZero[] = {
    {{0xD9, 0xE8}, "fld1"},
    {{0xEB, 0x02}, "jmp short $+0x4", "over the fldz"},
    {{0xD9, 0xEE}, "fldz", "the jump's target"},
};
constexpr Row kZeroElseOne[] = {
    {{0xD9, 0xEE}, "fldz"},
    {{0xEB, 0x02}, "jmp short $+0x4", "over the fld1"},
    {{0xD9, 0xE8}, "fld1", "the jump's target"},
};
// FLOOR: rounds ST0 towards minus infinity with the control word's rounding mode.
constexpr Row kRoundDown[] = {
    {{0x83, 0xEC, 0x08}, "sub esp, 0x8"},
    {{0x9B}, "fwait"},
    {{0xD9, 0x3C, 0x24}, "fnstcw [esp]", "the caller's control word"},
    {{0x66, 0x8B, 0x04, 0x24}, "mov ax, [esp]"},
    {{0x66, 0x25, 0xFF, 0xF0}, "and ax, 0xf0ff", "clear rounding and precision"},
    {{0x66, 0x0D, 0x00, 0x07}, "or ax, 0x700", "round down, 64-bit precision"},
    {{0x66, 0x87, 0x04, 0x24}, "xchg [esp], ax", "keep the caller's word in AX"},
    {{0xD9, 0x2C, 0x24}, "fldcw [esp]"},
    {{0xDF, 0x3C, 0x24}, "fistp qword [esp]", "round"},
    {{0xDF, 0x2C, 0x24}, "fild qword [esp]"},
    {{0x66, 0x89, 0x04, 0x24}, "mov [esp], ax"},
    {{0xD9, 0x2C, 0x24}, "fldcw [esp]", "the caller's control word again"},
    {{0x83, 0xC4, 0x08}, "add esp, 0x8"},
};
// INT: truncates ST0 towards zero by masking the fraction bits below the binary point
// (masks chosen by the exponent), without touching the control word.
constexpr Row kTruncate[] = {
    {{0x83, 0xEC, 0x08}, "sub esp, 0x8"},
    {{0xDD, 0x1C, 0x24}, "fstp qword [esp]"},
    {{0x8B, 0x44, 0x24, 0x04}, "mov eax, [esp+0x4]", "high word: sign, exponent"},
    {{0x52}, "push edx"},
    {{0x8B, 0xD0}, "mov edx, eax"},
    {{0x25, 0x00, 0x00, 0xF0, 0x7F}, "and eax, 0x7ff00000", "the exponent..."},
    {{0xC1, 0xE8, 0x11}, "shr eax, 0x11", "...as an offset of its mask pair"},
    {{0x23, 0x90}, "and edx, [eax+{trunc_masks+4}]", "", Open::Dword},
    {{0x89, 0x54, 0x24, 0x08}, "mov [esp+0x8], edx"},
    {{0x8B, 0x54, 0x24, 0x04}, "mov edx, [esp+0x4]", "low word"},
    {{0x23, 0x90}, "and edx, [eax+{trunc_masks}]", "", Open::Dword},
    {{0x89, 0x54, 0x24, 0x04}, "mov [esp+0x4], edx"},
    {{0x5A}, "pop edx"},
    {{0xDD, 0x04, 0x24}, "fld qword [esp]"},
    {{0x83, 0xC4, 0x08}, "add esp, 0x8"},
};
// SGN: -1, 0 or 1 by the sign of ST0.
constexpr Row kSign[] = {
    {{0xD9, 0xE4}, "ftst"},
    {{0xDF, 0xE0}, "fnstsw ax"},
    {{0xDD, 0xD8}, "fstp st0"},
    {{0x66, 0xA9, 0x00, 0x01}, "test ax, 0x100", "C0: below zero"},
    {{0x74, 0x08}, "jz short $+0xa"},
    {{0xD9, 0x05}, "fld dword [{float_minus_one}]", "", Open::Dword},
    {{0xEB, 0x0C}, "jmp short $+0xe", "to the end"},
    {{0x66, 0xA9, 0x00, 0x40}, "test ax, 0x4000", "C3: zero"},
    {{0x74, 0x04}, "jz short $+0x6"},
    {{0xD9, 0xEE}, "fldz"},
    {{0xEB, 0x02}, "jmp short $+0x4"},
    {{0xD9, 0xE8}, "fld1"},
};
// UNIT: 0 below zero, 0.5 at zero, 1 above.
constexpr Row kUnitStep[] = {
    {{0xD9, 0xE4}, "ftst"},
    {{0xDF, 0xE0}, "fnstsw ax"},
    {{0xDD, 0xD8}, "fstp st0"},
    {{0x66, 0xA9, 0x00, 0x01}, "test ax, 0x100", "C0: below zero"},
    {{0x74, 0x04}, "jz short $+0x6"},
    {{0xD9, 0xEE}, "fldz"},
    {{0xEB, 0x10}, "jmp short $+0x12", "to the end"},
    {{0x66, 0xA9, 0x00, 0x40}, "test ax, 0x4000", "C3: zero"},
    {{0x74, 0x08}, "jz short $+0xa"},
    {{0xD9, 0x05}, "fld dword [{float_half}]", "", Open::Dword},
    {{0xEB, 0x02}, "jmp short $+0x4"},
    {{0xD9, 0xE8}, "fld1"},
};
constexpr Row kTan[] = {
    {{0xD9, 0xF2}, "fptan", "ST0 = tan, then pushes 1.0"},
    {{0xDD, 0xD8}, "fstp st0", "drop the 1.0"},
};
// ASIN: atan(x / sqrt(1 - x²)).
constexpr Row kArcSine[] = {
    {{0xD9, 0xE8}, "fld1"},
    {{0xD9, 0xC1}, "fld st1"},
    {{0xD8, 0xCA}, "fmul st0, st2", "x²"},
    {{0xDE, 0xE9}, "fsubp st1, st0", "1 - x²"},
    {{0xD9, 0xFA}, "fsqrt"},
    {{0xD9, 0xF3}, "fpatan"},
};
// ACOS's middle, between two loads of x: 1 - x² under the root.
constexpr Row kOneMinusSquareRoot[] = {
    {{0xDC, 0xC8}, "fmul st0, st0"},
    {{0xDE, 0xE9}, "fsubp st1, st0"},
    {{0xD9, 0xFA}, "fsqrt"},
};
constexpr Row kArcTangent[] = {
    {{0xD9, 0xE8}, "fld1"},
    {{0xD9, 0xF3}, "fpatan", "atan(x / 1)"},
};
// EXP's end: ST0 = x·log2(e) split into integer and fraction, 2^fraction scaled by
// 2^integer through an extended-precision power of two built on the stack.
constexpr Row kPowerOfTwo[] = {
    {{0x83, 0xEC, 0x08}, "sub esp, 0x8"},
    {{0xDB, 0x14, 0x24}, "fist dword [esp]", "integer part (rounded)"},
    {{0xDA, 0x24, 0x24}, "fisub dword [esp]", "fraction in [-0.5, 0.5]"},
    {{0x81, 0x04, 0x24, 0xFF, 0x3F, 0x00, 0x00}, "add dword [esp], 0x3fff", "biased exponent"},
    {{0xD9, 0xF0}, "f2xm1"},
    {{0xD8, 0x05}, "fadd dword [{float_one}]", "2^fraction", Open::Dword},
    {{0x68, 0x00, 0x00, 0x00, 0x80}, "push 0x80000000", "mantissa of the power of two"},
    {{0x6A, 0x00}, "push 0x0"},
    {{0xDB, 0x2C, 0x24}, "fld tword [esp]", "2^integer"},
    {{0xDE, 0xC9}, "fmulp st1, st0"},
    {{0x83, 0xC4, 0x10}, "add esp, 0x10"},
};
// FACT: the gamma helper takes x + 1 as a double on the stack.
constexpr Row kFactorial[] = {
    {{0x83, 0xEC, 0x08}, "sub esp, 0x8"},
    {{0xDD, 0x1C, 0x24}, "fstp qword [esp]", "the argument"},
    {{0xB8}, "mov eax, {gamma}", "", Open::Dword},
    {{0xFF, 0xD0}, "call eax"},
    {{0x83, 0xC4, 0x08}, "add esp, 0x8"},
};
// POW: the helper takes (ST0, ST1) as two doubles.
constexpr Row kPower[] = {
    {{0x83, 0xEC, 0x10}, "sub esp, 0x10"},
    {{0xDD, 0x1C, 0x24}, "fstp qword [esp]", "base"},
    {{0xDD, 0x5C, 0x24, 0x08}, "fstp qword [esp+0x8]", "exponent"},
    {{0xB8}, "mov eax, {pow}", "", Open::Dword},
    {{0xFF, 0xD0}, "call eax"},
    {{0x83, 0xC4, 0x10}, "add esp, 0x10"},
};
// '%': a remainder below zero gets |divisor| added, so the result is never negative.
constexpr Row kModulo[] = {
    {{0xD9, 0xF8}, "fprem"},
    {{0xD9, 0xE4}, "ftst"},
    {{0xDF, 0xE0}, "fnstsw ax"},
    {{0x80, 0xE4, 0x01}, "and ah, 0x1", "C0: remainder below zero"},
    {{0x74, 0x06}, "jz short $+0x8"},
    {{0xD9, 0xC1}, "fld st1"},
    {{0xD9, 0xE1}, "fabs"},
    {{0xDE, 0xC1}, "faddp st1, st0", "remainder + |divisor|"},
    {{0xDD, 0xD9}, "fstp st1", "drop the divisor"},
};
// '%=' on an array element: the same with EAX (the element index) kept.
constexpr Row kModuloKeepingEax[] = {
    {{0xD9, 0xF8}, "fprem"},
    {{0xD9, 0xE4}, "ftst"},
    {{0x50}, "push eax"},
    {{0xDF, 0xE0}, "fnstsw ax"},
    {{0x80, 0xE4, 0x01}, "and ah, 0x1"},
    {{0x58}, "pop eax"},
    {{0x74, 0x06}, "jz short $+0x8"},
    {{0xD9, 0xC1}, "fld st1"},
    {{0xD9, 0xE1}, "fabs"},
    {{0xDE, 0xC1}, "faddp st1, st0"},
    {{0xDD, 0xD9}, "fstp st1"},
};
constexpr Row kRemainder[] = {
    {{0xD9, 0xF8}, "fprem", "FMOD keeps the dividend's sign"},
    {{0xDD, 0xD9}, "fstp st1"},
};
// LOG(x, base)'s end: log2(x) / log2(base).
constexpr Row kLogRatio[] = {
    {{0xD9, 0xF1}, "fyl2x"},
    {{0xDE, 0xF9}, "fdivp st1, st0"},
};
// RND: seed = seed·214013 + 5062022; ST0 = (seed >> 17) / 32768.
constexpr Row kRandom[] = {
    {{0xA1}, "mov eax, [{rng_seed}]", "", Open::Dword},
    {{0x69, 0xC0, 0xFD, 0x43, 0x03, 0x00}, "imul eax, eax, 0x343fd"},
    {{0x05, 0x86, 0x3D, 0x4D, 0x00}, "add eax, 0x4d3d86"},
    {{0xA3}, "mov [{rng_seed}], eax", "", Open::Dword},
    {{0xC1, 0xE8, 0x11}, "shr eax, 0x11"},
    {{0x83, 0xEC, 0x04}, "sub esp, 0x4"},
    {{0x89, 0x04, 0x24}, "mov [esp], eax"},
    {{0xDB, 0x04, 0x24}, "fild dword [esp]"},
    {{0x83, 0xC4, 0x04}, "add esp, 0x4"},
    {{0xD8, 0x0D}, "fmul dword [{float_2_pow_minus_15}]", "", Open::Dword},
};
// NRND: the helper keeps its own state; EDX survives the call.
constexpr Row kNormalRandom[] = {
    {{0x52}, "push edx"},
    {{0xB8}, "mov eax, {gauss}", "", Open::Dword},
    {{0xFF, 0xD0}, "call eax"},
    {{0x5A}, "pop edx"},
};
// An array index: ST0 to an integer in EAX (rounded by the control word), popped.
constexpr Row kIndexToEax[] = {
    {{0x83, 0xEC, 0x04}, "sub esp, 0x4"},
    {{0xDB, 0x1C, 0x24}, "fistp dword [esp]"},
    {{0x58}, "pop eax"},
};

// ----- instructions with one operand in memory or, where the form allows, in a stack
// register. Encoded as opcode, ModRM (reg field below) and the operand's address bytes.
struct OperandForm {
    uint8_t opcode, reg;
    const char* assembly;  // before the operand
};
constexpr OperandForm kFldOperand{0xDD, 0, "fld qword"};
constexpr OperandForm kFstOperand{0xDD, 2, "fst qword"};
constexpr OperandForm kFstpOperand{0xDD, 3, "fstp qword"};
constexpr OperandForm kFaddOperand{0xDC, 0, "fadd qword"};
constexpr OperandForm kFmulOperand{0xDC, 1, "fmul qword"};
constexpr OperandForm kFcompOperand{0xDC, 3, "fcomp qword"};
constexpr OperandForm kFsubOperand{0xDC, 4, "fsub qword"};
constexpr OperandForm kFsubrOperand{0xDC, 5, "fsubr qword"};
constexpr OperandForm kFdivOperand{0xDC, 6, "fdiv qword"};
constexpr OperandForm kFdivrOperand{0xDC, 7, "fdivr qword"};
constexpr OperandForm kMovEaxOperand{0x8B, 0, "mov eax,"};  // low word of a double
constexpr OperandForm kOrEaxOperand{0x0B, 0, "or eax,"};
constexpr OperandForm kMovEcxOperand{0x8B, 1, "mov ecx,"};  // an array argument's address
constexpr OperandForm kLeaEcxOperand{0x8D, 1, "lea ecx,"};
// In a stack register the x87 forms take the opcode 4 below ("fld st(i)",
// "fadd st0, st(i)"); fst and fstp keep theirs ("fstp st(i)").
constexpr bool keeps_opcode_in_register(const OperandForm& f) {
    return f.opcode == 0xDD && (f.reg == 2 || f.reg == 3);
}

// Every row and form, for the test that reads them back with the decoder.
constexpr Row kSingleRows[] = {
    kFldz, kFld1, kFldl2e, kFldln2, kFchs, kFabs, kFsin, kFcos, kFsqrt, kFpatan, kFyl2x, kFprem,
    kSquare, kDouble, kFdivp, kFstpSt1, kFstpSt0, kFldSt, kFstpSt, kFfree, kPushEdx, kPopEdx,
    kPopEax, kCallEax, kRet, kUd2, kNop, kMovEdxPool, kMovEaxAddress, kJmp, kJz, kJnz, kJmpShort,
    kJzShort, kJnzShort, kFnstswAx, kAndAh, kAddEspByte, kAddEspDword, kSubEspByte, kSubEspDword,
};
constexpr Pattern kSequences[] = {
    kFtstTest, kFcomiTest, kOneElseZero, kZeroElseOne, kRoundDown, kTruncate, kSign, kUnitStep,
    kTan, kArcSine, kOneMinusSquareRoot, kArcTangent, kPowerOfTwo, kFactorial, kPower, kModulo,
    kModuloKeepingEax, kRemainder, kLogRatio, kRandom, kNormalRandom, kIndexToEax,
};
constexpr OperandForm kOperandForms[] = {
    kFldOperand, kFstOperand, kFstpOperand, kFaddOperand, kFmulOperand, kFcompOperand,
    kFsubOperand, kFsubrOperand, kFdivOperand, kFdivrOperand, kMovEaxOperand, kOrEaxOperand,
    kMovEcxOperand, kLeaEcxOperand,
};

}  // namespace x87_patterns
