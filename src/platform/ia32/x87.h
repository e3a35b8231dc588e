// x87 operations run on the host FPU. Every register value is kept as the raw 80-bit
// image; each operation loads its operands with FLD m80 (which never converts), runs the
// real instruction and stores the result back, so results are bit-identical to running
// the same instruction natively under the same control word.
#pragma once
#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the script machine needs an x86 host FPU"
#endif

namespace ia32 {

struct alignas(16) F80 {
    uint64_t mant;
    uint16_t se;  // sign and biased exponent
};

// The QNaN "real indefinite": what the FPU delivers for masked invalid operations.
inline constexpr F80 kIndefinite{0xC000000000000000ull, 0xFFFF};

// Condition-code bits of the status word.
inline constexpr uint16_t kC0 = 0x0100, kC1 = 0x0200, kC2 = 0x0400, kC3 = 0x4000;
inline constexpr uint16_t kCondMask = kC0 | kC1 | kC2 | kC3;

namespace x87 {

inline void set_control(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }
inline uint16_t control() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

// Constants (FLDL2E and FLDLN2 round according to the control word).
inline F80 zero() { F80 r; asm volatile("fldz\n\tfstpt %0" : "=m"(r) : : "st"); return r; }
inline F80 one() { F80 r; asm volatile("fld1\n\tfstpt %0" : "=m"(r) : : "st"); return r; }
inline F80 l2e() { F80 r; asm volatile("fldl2e\n\tfstpt %0" : "=m"(r) : : "st"); return r; }
inline F80 ln2() { F80 r; asm volatile("fldln2\n\tfstpt %0" : "=m"(r) : : "st"); return r; }

// Loads from memory images.
inline F80 from_f32(uint32_t v) { F80 r; asm volatile("flds %1\n\tfstpt %0" : "=m"(r) : "m"(v) : "st"); return r; }
// FLD m64 needs no rounding: the conversion is done in integer code, with the FPU's
// results for denormals (normalised), infinities and NaNs (quietened).
inline F80 from_f64(uint64_t v) {
    const uint16_t sign = uint16_t((v >> 48) & 0x8000);
    const uint32_t exp = uint32_t(v >> 52) & 0x7FF;
    const uint64_t frac = v & 0x000FFFFFFFFFFFFFull;
    F80 r;
    if (exp == 0x7FF) {
        r.se = uint16_t(sign | 0x7FFF);
        r.mant = 0x8000000000000000ull | (frac << 11) | (frac ? 0x4000000000000000ull : 0);
    } else if (exp != 0) {
        r.se = uint16_t(sign | (exp + 16383 - 1023));
        r.mant = 0x8000000000000000ull | (frac << 11);
    } else if (frac == 0) {
        r.se = sign;
        r.mant = 0;
    } else {
        const int shift = __builtin_clzll(frac << 11);
        r.se = uint16_t(sign | (16383 - 1022 - shift));
        r.mant = (frac << 11) << shift;
    }
    return r;
}
inline F80 from_i32(uint32_t v) { F80 r; asm volatile("fildl %1\n\tfstpt %0" : "=m"(r) : "m"(v) : "st"); return r; }
inline F80 from_i64(uint64_t v) { F80 r; asm volatile("fildll %1\n\tfstpt %0" : "=m"(r) : "m"(v) : "st"); return r; }

// Stores to memory images (rounded by the control word).
inline uint64_t to_f64(const F80& a) { uint64_t r; asm volatile("fldt %1\n\tfstpl %0" : "=m"(r) : "m"(a) : "st"); return r; }
inline uint32_t to_f32(const F80& a) { uint32_t r; asm volatile("fldt %1\n\tfstps %0" : "=m"(r) : "m"(a) : "st"); return r; }
inline uint32_t to_i32(const F80& a) { uint32_t r; asm volatile("fldt %1\n\tfistpl %0" : "=m"(r) : "m"(a) : "st"); return r; }
inline uint64_t to_i64(const F80& a) { uint64_t r; asm volatile("fldt %1\n\tfistpll %0" : "=m"(r) : "m"(a) : "st"); return r; }

// Unary operations on ST(0).
#define CORVANE_X87_UNARY(name, insn)                                                   \
    inline F80 name(const F80& a) {                                                   \
        F80 r;                                                                        \
        asm volatile("fldt %1\n\t" insn "\n\tfstpt %0" : "=m"(r) : "m"(a) : "st");    \
        return r;                                                                     \
    }
CORVANE_X87_UNARY(chs, "fchs")
CORVANE_X87_UNARY(abs, "fabs")
CORVANE_X87_UNARY(sqrt, "fsqrt")
CORVANE_X87_UNARY(f2xm1, "f2xm1")
#undef CORVANE_X87_UNARY

// FSIN and FCOS leave the operand unchanged and set C2 when it is out of range.
#define CORVANE_X87_TRIG(name, insn)                                                  \
    inline F80 name(const F80& a, uint16_t& sw) {                                     \
        F80 r;                                                                        \
        asm volatile("fldt %2\n\t" insn "\n\tfnstsw %1\n\tfstpt %0"                   \
                     : "=m"(r), "=m"(sw) : "m"(a) : "st");                             \
        return r;                                                                     \
    }
CORVANE_X87_TRIG(sin, "fsin")
CORVANE_X87_TRIG(cos, "fcos")
#undef CORVANE_X87_TRIG

// FPTAN: tan in ST(0) and a value pushed above it (1.0, or the NaN a NaN or infinite
// operand gives), unless C2 reports an out-of-range operand and nothing is pushed.
inline F80 ptan(const F80& a, uint16_t& sw, F80& pushed) {
    F80 r;
    asm volatile(
        "fldt %3\n\tfptan\n\tfnstsw %1\n\t"
        "testw $0x400, %1\n\tjnz 1f\n\tfstpt %2\n1:\n\tfstpt %0"
        : "=m"(r), "=m"(sw), "=m"(pushed) : "m"(a) : "st", "st(1)", "cc");
    return r;
}

// Binary operations with both operands in registers: r = a op b, with a in the role of
// ST(0) (reversed forms are written by swapping the operands).
#define CORVANE_X87_BIN(name, insn)                                                   \
    inline F80 name(const F80& a, const F80& b) {                                     \
        F80 r;                                                                        \
        asm volatile("fldt %2\n\tfldt %1\n\t" insn " %%st(1), %%st\n\tfstpt %0\n\t"   \
                     "fstp %%st(0)"                                                   \
                     : "=m"(r) : "m"(a), "m"(b) : "st", "st(1)");                      \
        return r;                                                                     \
    }
CORVANE_X87_BIN(add, "fadd")
CORVANE_X87_BIN(mul, "fmul")
CORVANE_X87_BIN(sub, "fsub")
CORVANE_X87_BIN(div, "fdiv")
#undef CORVANE_X87_BIN

// Binary operations of ST(0) with a memory image (single, double or 32-bit integer).
#define CORVANE_X87_MEM(name, insn, type)                                             \
    inline F80 name(const F80& a, type m) {                                           \
        F80 r;                                                                        \
        asm volatile("fldt %1\n\t" insn " %2\n\tfstpt %0" : "=m"(r) : "m"(a), "m"(m)   \
                     : "st");                                                         \
        return r;                                                                     \
    }
#define CORVANE_X87_MEM_SET(suffix, prefix, type)                                     \
    CORVANE_X87_MEM(add_##suffix, prefix "add" #suffix, type)                         \
    CORVANE_X87_MEM(mul_##suffix, prefix "mul" #suffix, type)                         \
    CORVANE_X87_MEM(sub_##suffix, prefix "sub" #suffix, type)                         \
    CORVANE_X87_MEM(subr_##suffix, prefix "subr" #suffix, type)                       \
    CORVANE_X87_MEM(div_##suffix, prefix "div" #suffix, type)                         \
    CORVANE_X87_MEM(divr_##suffix, prefix "divr" #suffix, type)
CORVANE_X87_MEM_SET(s, "f", uint32_t)
CORVANE_X87_MEM_SET(l, "f", uint64_t)
#undef CORVANE_X87_MEM_SET
CORVANE_X87_MEM(add_i32, "fiaddl", uint32_t)
CORVANE_X87_MEM(mul_i32, "fimull", uint32_t)
CORVANE_X87_MEM(sub_i32, "fisubl", uint32_t)
CORVANE_X87_MEM(subr_i32, "fisubrl", uint32_t)
CORVANE_X87_MEM(div_i32, "fidivl", uint32_t)
CORVANE_X87_MEM(divr_i32, "fidivrl", uint32_t)
#undef CORVANE_X87_MEM

// Two-operand instructions on ST(1) and ST(0) that pop: r replaces ST(1).
inline F80 patan(const F80& st1, const F80& st0) {
    F80 r;
    asm volatile("fldt %1\n\tfldt %2\n\tfpatan\n\tfstpt %0" : "=m"(r) : "m"(st1), "m"(st0)
                 : "st", "st(1)");
    return r;
}
inline F80 yl2x(const F80& st1, const F80& st0) {
    F80 r;
    asm volatile("fldt %1\n\tfldt %2\n\tfyl2x\n\tfstpt %0" : "=m"(r) : "m"(st1), "m"(st0)
                 : "st", "st(1)");
    return r;
}

// FPREM: partial remainder of ST(0) by ST(1); C0, C1, C3 carry quotient bits, C2 is set
// when the reduction is incomplete.
inline F80 prem(const F80& st0, const F80& st1, uint16_t& sw) {
    F80 r;
    asm volatile("fldt %3\n\tfldt %2\n\tfprem\n\tfnstsw %1\n\tfstpt %0\n\tfstp %%st(0)"
                 : "=m"(r), "=m"(sw) : "m"(st0), "m"(st1) : "st", "st(1)");
    return r;
}

// Comparisons: the status word after FCOM (C0, C2, C3) or the ZF of FCOMI.
inline uint16_t com(const F80& a, const F80& b) {
    uint16_t sw;
    asm volatile("fldt %2\n\tfldt %1\n\tfcompp\n\tfnstsw %0" : "=m"(sw) : "m"(a), "m"(b)
                 : "st", "st(1)");
    return sw;
}
inline uint16_t com_l(const F80& a, uint64_t m) {
    uint16_t sw;
    asm volatile("fldt %1\n\tfcompl %2\n\tfnstsw %0" : "=m"(sw) : "m"(a), "m"(m) : "st");
    return sw;
}
inline uint16_t com_s(const F80& a, uint32_t m) {
    uint16_t sw;
    asm volatile("fldt %1\n\tfcomps %2\n\tfnstsw %0" : "=m"(sw) : "m"(a), "m"(m) : "st");
    return sw;
}
inline uint16_t tst(const F80& a) {
    uint16_t sw;
    asm volatile("fldt %1\n\tftst\n\tfnstsw %0\n\tfstp %%st(0)" : "=m"(sw) : "m"(a) : "st");
    return sw;
}
inline bool comi_zf(const F80& a, const F80& b) {
    uint8_t zf;
    asm volatile("fldt %2\n\tfldt %1\n\tfcomip %%st(1), %%st\n\tsetz %0\n\tfstp %%st(0)"
                 : "=q"(zf) : "m"(a), "m"(b) : "st", "st(1)", "cc");
    return zf != 0;
}

}  // namespace x87
}  // namespace ia32
