// Machine code of compiled scripts, as the machine's decoder lists it, and what it computes
// in the machine.
#include "platform/ia32/layout.h"
#include "platform/ia32/listing.h"
#include "platform/ia32/machine.h"
#include "script/bindings.h"
#include "script/compiler.h"
#include "script/script_call.h"
#include "script/script_runtime.h"
#include "script/x87_emit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using ia32::CallArg;

namespace {

// Owns one compiled block. The destructor frees it with script_code_free, a move leaves the
// source's code null so only one owner frees it, and copying is not allowed.
struct Block {
    uint8_t* code = nullptr;
    uint32_t size = 0;
    Block() = default;
    Block(const Block&) = delete;
    Block(Block&& o) noexcept : code(o.code), size(o.size) { o.code = nullptr; }
    ~Block() { script_code_free(code); }
    // The code as assembly, one instruction a line, then the bytes after it (the pool's
    // alignment and constants, or padding) as one "db" line.
    std::string listing() const {
        std::string s;
        uint32_t end = 0;
        // Decoding starts at address 0, so jump targets in the listing are offsets from the
        // block's start. The loop stops at the first Invalid op whose reason is End and whose
        // length is zero. Everything from the end of the last listed op up to size is printed as
        // hex bytes on one "db" line.
        const auto decoded = ia32::decode(code, 0, size);
        for (const ia32::Op& op : decoded->ops) {
            if (op.kind == ia32::OpKind::Invalid && ia32::InvalidWhy(op.r) == ia32::InvalidWhy::End && !op.len) break;
            s += (s.empty() ? "" : "\n") + ia32::disassemble(op, code + op.addr);
            end = op.addr + op.len;
        }
        if (end < size) s += "\ndb";
        for (uint32_t k = end; k < size; ++k) {
            char b[8];
            std::snprintf(b, sizeof b, " %02x", code[k]);
            s += b;
        }
        return s;
    }
};

// A listing written on one line, "; " between instructions.
std::string lines(std::string text) {
    // Each "; " becomes a newline, so a listing written on one line matches listing()'s one
    // instruction per line.
    for (size_t at = text.find("; "); at != std::string::npos; at = text.find("; ", at)) text.replace(at, 2, "\n");
    return text;
}

// Prints lower-case hex with 0x and no padding, the form the disassembler uses for addresses and
// offsets; for example, 40 becomes "0x28".
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

class Emit : public ::testing::Test {
protected:
    // The compiler is reset and the runtime initialised before its state is reset; ASSERT stops
    // the test if initialisation fails. TearDown resets the runtime again, so a changed seed or
    // feature word does not reach the next test.
    void SetUp() override {
        script_compiler().reset();
        ASSERT_TRUE(script_runtime_init());
        script_runtime().reset();
    }
    void TearDown() override { script_runtime().reset(); }

    // When compiling fails, the block stays null with size 0 and script_error() holds the reason.
    static Block compile(const char* text) {
        Block b;
        if (script_compile(text)) b.code = script_take_code(b.size);
        return b;
    }
    // Failures are reported with EXPECT, so run still returns r.value and the caller's own check
    // still runs.
    static double run(const char* text, std::vector<CallArg> args = {}) {
        Block b = compile(text);
        EXPECT_NE(b.code, nullptr) << text << ": " << script_error();
        const ia32::CallResult r = script_call(b.code, args);
        EXPECT_TRUE(r.ok) << text << ": " << r.error;
        return r.value;
    }
};

// Each expected listing here starts with fldz, an extra register pushed at entry, and ends with
// ffree st1, ret and ud2, which free that register under the result. The first argument is at
// [esp+0x4], above the return address, and each further value argument is 8 bytes higher. Runtime
// addresses are inserted with hex().
TEST_F(Emit, OneScriptPerPattern) {
    const ScriptRuntimeAddresses& a = script_runtime().addr;
    const std::string ld_a = "fldz; fld qword [esp+0x4]; ";
    const std::string ret = "ffree st1; ret; ud2";
    // FLOOR saves the control word, clears bits 8 to 11 and sets downward rounding with extended
    // precision, then rounds through a 64-bit integer store and load, and finally restores the old
    // word. CEIL wraps this in two fchs, so CEIL(-2.7) = -FLOOR(2.7) = -2.
    const std::string rdown = "sub esp, 0x8; fwait; fnstcw [esp]; mov ax, [esp]; and ax, 0xf0ff; or ax, 0x700; "
                              "xchg [esp], ax; fldcw [esp]; fistp qword [esp]; fild qword [esp]; mov [esp], ax; "
                              "fldcw [esp]; add esp, 0x8; ";
    struct Case { const char* script; std::string listing; };
    // Comparisons store the FPU status and test C0 (0x1) for less, C3 (0x40) for equal, or 0x41
    // for both. The && and || forms instead OR the two 32-bit halves of each argument, so a value
    // counts as zero only when all 64 bits are zero.
    const Case cases[] = {
        {"(A) A", ld_a + ret},
        {"(A) -A", ld_a + "fchs; " + ret},
        {"(A) ABS(A)", ld_a + "fabs; " + ret},
        {"(A) SGN(A)", ld_a + "ftst; fnstsw ax; fstp st0; test ax, 0x100; jz short 0x1a; fld dword [" + hex(a.float_minus_one) + "]; jmp short 0x26; test ax, 0x4000; jz short 0x24; fldz; jmp short 0x26; fld1; " + ret},
        {"(A) UNIT(A)", ld_a + "ftst; fnstsw ax; fstp st0; test ax, 0x100; jz short 0x16; fldz; jmp short 0x26; test ax, 0x4000; jz short 0x24; fld dword [" + hex(a.float_half) + "]; jmp short 0x26; fld1; " + ret},
        {"(A) FLOOR(A)", ld_a + rdown + ret},
        {"(A) CEIL(A)", ld_a + "fchs; " + rdown + "fchs; " + ret},
        {"(A) INT(A)", ld_a + "sub esp, 0x8; fstp qword [esp]; mov eax, [esp+0x4]; push edx; mov edx, eax; and eax, 0x7ff00000; shr eax, 0x11; and edx, [eax+" + hex(a.trunc_masks + 4) + "]; mov [esp+0x8], edx; mov edx, [esp+0x4]; and edx, [eax+" + hex(a.trunc_masks) + "]; mov [esp+0x4], edx; pop edx; fld qword [esp]; add esp, 0x8; " + ret},
        {"(A) SIN(A)", ld_a + "fsin; " + ret},
        {"(A) COS(A)", ld_a + "fcos; " + ret},
        {"(A) TAN(A)", ld_a + "fptan; fstp st0; " + ret},
        {"(A) ASIN(A)", ld_a + "fld1; fld st1; fmul st0, st2; fsubp st1, st0; fsqrt; fpatan; " + ret},
        {"(A) ACOS(A)", std::string("fldz; fld1; fld qword [esp+0x4]; fmul st0, st0; fsubp st1, st0; fsqrt; fld qword [esp+0x4]; fpatan; ") + ret},
        {"(A) ATAN(A)", ld_a + "fld1; fpatan; " + ret},
        {"(A) SQRT(A)", ld_a + "fsqrt; " + ret},
        {"(A) EXP(A)", std::string("fldz; fldl2e; fmul qword [esp+0x4]; sub esp, 0x8; fist dword [esp]; fisub dword [esp]; add dword [esp], 0x3fff; f2xm1; fadd dword [") + hex(a.float_one) + "]; push 0x80000000; push 0x0; fld tword [esp]; fmulp st1, st0; add esp, 0x10; " + ret},
        {"(A) FACT(A)", ld_a + "sub esp, 0x8; fstp qword [esp]; mov eax, " + hex(a.gamma) + "; call eax; add esp, 0x8; " + ret},
        {"(A) LOG(A)", std::string("fldz; fldln2; fld qword [esp+0x4]; fyl2x; ") + ret},
        {"(A,B) A*B", std::string("fldz; fld qword [esp+0xc]; fmul qword [esp+0x4]; ") + ret},
        {"(A,B) A+B", std::string("fldz; fld qword [esp+0xc]; fadd qword [esp+0x4]; ") + ret},
        {"(A) A*A", ld_a + "fmul st0, st0; " + ret},
        {"(A,B) A/B", ld_a + "fdiv qword [esp+0xc]; " + ret},
        {"(A,B) A-B", ld_a + "fsub qword [esp+0xc]; " + ret},
        {"(A,B) A-SIN(B)", std::string("fldz; fld qword [esp+0xc]; fsin; fsubr qword [esp+0x4]; ") + ret},  // FSUBR after the SIN
        {"(A,B) A/SIN(B)", std::string("fldz; fld qword [esp+0xc]; fsin; fdivr qword [esp+0x4]; ") + ret},  // FDIVR
        {"(A,B) A%B", std::string("fldz; fld qword [esp+0xc]; fld qword [esp+0x4]; fprem; ftst; fnstsw ax; and ah, 0x1; jz short 0x1b; fld st1; fabs; faddp st1, st0; fstp st1; ") + ret},
        {"(A,B) A<B", ld_a + "fcomp qword [esp+0xc]; fnstsw ax; and ah, 0x1; jz short 0x15; fld1; jmp short 0x17; fldz; " + ret},
        {"(A,B) A<=B", ld_a + "fcomp qword [esp+0xc]; fnstsw ax; and ah, 0x41; jz short 0x15; fld1; jmp short 0x17; fldz; " + ret},
        {"(A,B) A>B", ld_a + "fcomp qword [esp+0xc]; fnstsw ax; and ah, 0x41; jnz short 0x15; fld1; jmp short 0x17; fldz; " + ret},
        {"(A,B) A>=B", ld_a + "fcomp qword [esp+0xc]; fnstsw ax; and ah, 0x1; jnz short 0x15; fld1; jmp short 0x17; fldz; " + ret},
        {"(A,B) A==B", ld_a + "fcomp qword [esp+0xc]; fnstsw ax; and ah, 0x40; jz short 0x15; fld1; jmp short 0x17; fldz; " + ret},
        {"(A,B) A!=B", ld_a + "fcomp qword [esp+0xc]; fnstsw ax; and ah, 0x40; jnz short 0x15; fld1; jmp short 0x17; fldz; " + ret},
        {"(A,B) A&&B", std::string("fldz; mov eax, [esp+0x4]; or eax, [esp+0x8]; jz short 0x1a; mov eax, [esp+0xc]; or eax, [esp+0x10]; jz short 0x1a; fld1; jmp short 0x1c; fldz; ") + ret},
        {"(A,B) A||B", std::string("fldz; mov eax, [esp+0x4]; or eax, [esp+0x8]; or eax, [esp+0xc]; or eax, [esp+0x10]; jnz short 0x18; fldz; jmp short 0x1a; fld1; ") + ret},
        {"(A,B) POW(A,B)", std::string("fldz; fld qword [esp+0xc]; fld qword [esp+0x4]; sub esp, 0x10; fstp qword [esp]; fstp qword [esp+0x8]; mov eax, ") + hex(a.pow) + "; call eax; add esp, 0x10; " + ret},
        {"(A,B) MIN(A,B)", ld_a + "fcomp qword [esp+0xc]; fnstsw ax; and ah, 0x41; jnz short 0x17; fld qword [esp+0xc]; jmp short 0x1b; fld qword [esp+0x4]; " + ret},
        {"(A,B) MAX(A,B)", ld_a + "fcomp qword [esp+0xc]; fnstsw ax; and ah, 0x41; jz short 0x17; fld qword [esp+0xc]; jmp short 0x1b; fld qword [esp+0x4]; " + ret},
        {"(A,B) FMOD(A,B)", std::string("fldz; fld qword [esp+0xc]; fld qword [esp+0x4]; fprem; fstp st1; ") + ret},
        {"(A,B) ATAN2(A,B)", ld_a + "fld qword [esp+0xc]; fpatan; " + ret},
        {"(A,B) LOG(A,B)", std::string("fldz; fld1; fld qword [esp+0x4]; fyl2x; fld1; fld qword [esp+0xc]; fyl2x; fdivp st1, st0; ") + ret},
        {"RND", std::string("fldz; mov eax, [") + hex(a.rng_seed) + "]; imul eax, eax, 0x343fd; add eax, 0x4d3d86; mov [" + hex(a.rng_seed) + "], eax; shr eax, 0x11; sub esp, 0x4; mov [esp], eax; fild dword [esp]; add esp, 0x4; fmul dword [" + hex(a.float_2_pow_minus_15) + "]; " + ret},
        // 16 bytes of code: the block gets a 17th.
        {"NRND", std::string("fldz; push edx; mov eax, ") + hex(a.gauss) + "; call eax; pop edx; " + ret + "; db 00"},
        {"(A) A!=0", std::string("fldz; mov eax, [esp+0x4]; or eax, [esp+0x8]; jz short 0x10; fld1; jmp short 0x12; fldz; ") + ret},
        // PEEK through an array argument, then POKE, POKEPLUS and POKEPERC.
        {"(A[3],I) A[I]", std::string("fldz; fld qword [esp+0x8]; sub esp, 0x4; fistp dword [esp]; pop eax; mov ecx, [esp+0x4]; lea ecx, [ecx]; fld qword [ecx+eax*8]; ") + ret},
        {"(A[3],I,V) A[I]=V; A[0]", std::string("fldz; fld qword [esp+0x8]; sub esp, 0x4; fistp dword [esp]; pop eax; fld qword [esp+0x10]; mov ecx, [esp+0x4]; lea ecx, [ecx]; fstp qword [ecx+eax*8]; mov ecx, [esp+0x4]; fld qword [ecx]; ") + ret},
        {"(A[3],I,V) A[I]+=V; A[1]", std::string("fldz; fld qword [esp+0x8]; sub esp, 0x4; fistp dword [esp]; pop eax; fld qword [esp+0x10]; mov ecx, [esp+0x4]; lea ecx, [ecx]; fadd qword [ecx+eax*8]; fstp qword [ecx+eax*8]; mov ecx, [esp+0x4]; fld qword [ecx+0x8]; ") + ret},
        {"(A[3],I,V) A[I]%=V; A[2]", std::string("fldz; fld qword [esp+0x8]; sub esp, 0x4; fistp dword [esp]; pop eax; fld qword [esp+0x10]; mov ecx, [esp+0x4]; lea ecx, [ecx]; fld qword [ecx+eax*8]; fprem; ftst; push eax; fnstsw ax; and ah, 0x1; pop eax; jz short 0x2d; fld st1; fabs; faddp st1, st0; fstp st1; fstp qword [ecx+eax*8]; mov ecx, [esp+0x4]; fld qword [ecx+0x10]; ") + ret},
        // A store through a reference ends the code: its store stays and the result is 0.
        {"(&X,V) X=V;", std::string("fldz; fld qword [esp+0x8]; mov ecx, [esp+0x4]; fstp qword [ecx]; fldz; ") + ret},
    };
    // Each script is compiled fresh, and its whole listing, trailing bytes included, must match.
    for (const Case& c : cases) {
        Block b = compile(c.script);
        ASSERT_NE(b.code, nullptr) << c.script << ": " << script_error();
        EXPECT_EQ(b.listing(), lines(c.listing)) << c.script;
    }
}

// The block starts with mov edx and the pool's absolute address, so the four bytes at offset 1
// hold that address. The code is 34 bytes, six 0x90 bytes align the pool to offset 40, and 1.0 and
// 2.0 follow at [edx] and [edx+0x8].
TEST_F(Emit, ConstantPoolFollowsTheCodeAndMovesWithACopy) {
    Block b = compile("(A) IF(A) RETURN 1; 2");
    ASSERT_NE(b.code, nullptr);
    // The pool: 6 bytes of alignment, then 1.0 and 2.0.
    EXPECT_EQ(b.listing(), lines("mov edx, " + hex(script_code_address(b.code) + 40) +
                                 "; fldz; mov eax, [esp+0x4]; or eax, [esp+0x8]; jz 0x1a; fld qword [edx]; "
                                 "ffree st1; ret; fld qword [edx+0x8]; ffree st1; ret; ud2; "
                                 "db 90 90 90 90 90 90 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40"));
    uint32_t pool;
    std::memcpy(&pool, b.code + 1, 4);
    EXPECT_EQ(pool, script_code_address(b.code) + 40);

    Block copy;
    // Relocation copies the block and rewrites only that address, so every byte from offset 5 on
    // is equal. The copy still runs after the original is freed, returning 1 for A = 3 and 2 for A
    // = 0.
    copy.code = script_code_relocate(b.code, b.size);
    copy.size = b.size;
    ASSERT_NE(copy.code, nullptr);
    uint32_t moved;
    std::memcpy(&moved, copy.code + 1, 4);
    EXPECT_EQ(moved, script_code_address(copy.code) + 40);
    EXPECT_EQ(std::memcmp(copy.code + 5, b.code + 5, b.size - 5), 0);
    script_code_free(b.code);
    b.code = nullptr;
    for (double a : {0.0, 3.0}) EXPECT_EQ(script_call(copy.code, {CallArg::val(a)}).value, a ? 1 : 2);
}

// Bytes 0 to 4 hold each block's own pool address, which differs between the two blocks, so the
// comparison starts at offset 5.
TEST_F(Emit, SameTextSameCode) {
    Block a = compile("(X,Y) Z=X*Y+1.5; FOR(I=0;I<3;I++) Z=Z*2; Z");
    Block b = compile("(X,Y) Z=X*Y+1.5; FOR(I=0;I<3;I++) Z=Z*2; Z");
    ASSERT_EQ(a.size, b.size);
    EXPECT_EQ(std::memcmp(a.code + 5, b.code + 5, a.size - 5), 0);
}

// The 12-byte frame moves the first argument from [esp+0x4] to [esp+0x10], and sub esp, -0xc
// removes the frame before ret. The machine's result must match the sum of std::sin over 1 to 5
// within 1e-15.
TEST_F(Emit, FifthTemporarySpillsToTheFrame) {
    Block b = compile("(A,B,C,D,E) P=SIN(A); Q=SIN(B); R=SIN(C); S=SIN(D); T=SIN(E); P+Q+R+S+T");
    ASSERT_NE(b.code, nullptr);
    const std::string h = b.listing();
    const std::string start = lines("add esp, -0xc; fldz; fldz; fldz; fldz; fld qword [esp+0x10]; ");  // frame, A at +16
    const std::string end = lines("sub esp, -0xc; ret; ud2");
    EXPECT_EQ(h.substr(0, start.size()), start) << h;
    EXPECT_NE(h.find("fstp qword [esp]\n"), std::string::npos) << h;  // temporary 4 at [ESP]
    EXPECT_EQ(h.substr(h.size() - end.size()), end) << h;
    double want = 0;
    for (double x : {1.0, 2.0, 3.0, 4.0, 5.0}) want += std::sin(x);
    const double got = run("(A,B,C,D,E) P=SIN(A); Q=SIN(B); R=SIN(C); S=SIN(D); T=SIN(E); P+Q+R+S+T",
                           {CallArg::val(1), CallArg::val(2), CallArg::val(3), CallArg::val(4), CallArg::val(5)});
    EXPECT_NEAR(got, want, 1e-15);
}

// Compiling fails when the code can reach its end without a value, and script_error() then holds
// this message.
TEST_F(Emit, CodeErrors) {
    EXPECT_FALSE(script_compile("(A) IF(A) B=1;"));
    EXPECT_STREQ(script_error(), "ERROR: missing return value");
}

// Built-ins and operators computed by the machine.
TEST_F(Emit, ResultsOfBuiltinsAndOperators) {
    // Each row runs a script on a and b in the machine. A tolerance of 0 means an exact match, and
    // infinite wants are compared with EXPECT_EQ.
    struct Case { const char* script; double a, b, want, tolerance; };
    const double nan = NAN, inf = INFINITY;
    // With NaN as A, the unordered compare sets C0 and C3, so A<B and A==B give 1 while A>B and
    // A!=B give 0. INT(1e300) must come back unchanged. FACT is checked with tolerances that grow
    // with the result, 3.7e-6 at 10!, and it becomes infinite between 170.62 and 170.63.
    const Case cases[] = {
        {"(A,B) A+B", 1.5, 2.25, 3.75, 0}, {"(A,B) A-B", 1, 3, -2, 0}, {"(A,B) A*B", -3, 4, -12, 0},
        {"(A,B) A/B", 1, 4, 0.25, 0}, {"(A,B) A/B", 1, 0, inf, 0}, {"(A,B) A%B", 7, -3, 1, 0},
        {"(A,B) A%B", -7, 3, 2, 0}, {"(A,B) FMOD(A,B)", -7, 3, -1, 0}, {"(A,B) A^B", 2, 10, 1024, 0},
        {"(A,B) A^B", -2, 3, -8, 0}, {"(A,B) POW(A,B)", 0, -1, inf, 0}, {"(A,B) POW(A,B)", 0, 0, 1, 0},
        {"(A,B) A<B", 1, 2, 1, 0}, {"(A,B) A<B", 2, 2, 0, 0}, {"(A,B) A<=B", 2, 2, 1, 0},
        {"(A,B) A>B", 3, 2, 1, 0}, {"(A,B) A>=B", 1, 2, 0, 0}, {"(A,B) A==B", 2, 2, 1, 0},
        {"(A,B) A!=B", 2, 2, 0, 0}, {"(A,B) A<B", nan, 1, 1, 0}, {"(A,B) A>B", nan, 1, 0, 0},
        {"(A,B) A==B", nan, 1, 1, 0}, {"(A,B) A!=B", nan, 1, 0, 0},
        {"(A,B) A&&B", 2, -1, 1, 0}, {"(A,B) A&&B", 2, 0, 0, 0}, {"(A,B) A||B", 0, 0, 0, 0},
        {"(A,B) A||B", 0, 5, 1, 0}, {"(A,B) (A*1.5)&&(B*2)", 1, 1, 1, 0}, {"(A,B) (A*1.5)||(B*2)", 0, 0, 0, 0},
        {"(A,B) MIN(A,B)", 3, 2, 2, 0}, {"(A,B) MAX(A,B)", 3, 2, 3, 0}, {"(A,B) MIN(A,B)", 2, 3, 2, 0},
        {"(A,B) ATAN2(A,B)", 1, 0, M_PI / 2, 1e-15}, {"(A,B) LOG(A,B)", 8, 2, 3, 1e-15},
        {"(A) ABS(A)", -2.5, 0, 2.5, 0}, {"(A) SGN(A)", -3, 0, -1, 0}, {"(A) SGN(A)", 0, 0, 0, 0},
        {"(A) SGN(A)", 7, 0, 1, 0}, {"(A) UNIT(A)", 0, 0, 0.5, 0}, {"(A) UNIT(A)", -1, 0, 0, 0},
        {"(A) UNIT(A)", 2, 0, 1, 0}, {"(A) FLOOR(A)", -2.7, 0, -3, 0}, {"(A) CEIL(A)", -2.7, 0, -2, 0},
        {"(A) INT(A)", -2.7, 0, -2, 0}, {"(A) INT(A)", 1e300, 0, 1e300, 0}, {"(A) SQRT(A)", 9, 0, 3, 0},
        {"(A) SIN(A)", 0.5, 0, std::sin(0.5), 1e-16}, {"(A) COS(A)", 0.5, 0, std::cos(0.5), 1e-16},
        {"(A) TAN(A)", 0.5, 0, std::tan(0.5), 1e-16}, {"(A) ASIN(A)", 0.5, 0, std::asin(0.5), 1e-16},
        {"(A) ACOS(A)", -0.5, 0, std::acos(-0.5), 1e-15}, {"(A) ATAN(A)", 2, 0, std::atan(2.0), 1e-16},
        {"(A) EXP(A)", 1, 0, M_E, 1e-15}, {"(A) EXP(A)", -2.5, 0, std::exp(-2.5), 1e-16},
        {"(A) LOG(A)", 10, 0, std::log(10.0), 1e-15}, {"(A) FACT(A)", 0, 0, 1, 1e-14},
        {"(A) FACT(A)", 4, 0, 24, 1e-12}, {"(A) FACT(A)", 10, 0, 3628800, 3.7e-6}, {"(A) FACT(A)", -1, 0, inf, 0},
        {"(A) FACT(A)", 170.63, 0, inf, 0}, {"(A) A!=0", 2, 0, 1, 0}, {"(A) A!=0", 0, 0, 0, 0},
        {"(A) B=A*2; B!=0", 0, 0, 0, 0}, {"(A) B=A*2; B!=0", 2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const double got = run(c.script, {CallArg::val(c.a), CallArg::val(c.b)});
        if (std::isinf(c.want)) EXPECT_EQ(got, c.want) << c.script << " " << c.a << "," << c.b;
        else EXPECT_NEAR(got, c.want, c.tolerance) << c.script << " " << c.a << "," << c.b;
    }
    // A NaN result cannot be checked with EXPECT_NEAR, so POW of a negative base with a fractional
    // exponent is checked with isnan.
    EXPECT_TRUE(std::isnan(run("(A,B) POW(A,B)", {CallArg::val(-2), CallArg::val(0.5)})));
    EXPECT_TRUE(std::isfinite(run("(A) FACT(A)", {CallArg::val(170.62)})));
}

TEST_F(Emit, ZeroTestFormsAgree) {
    // Register operands use FCOMI or FTST by the feature word; both give the same results.
    const char* scripts[] = {
        "(A) B=A*3; IF(B) RETURN 1; 2", "(A) B=A*3; B!=0", "(A,B) X=MIN(ABS(FLOOR(A)),5)*3; WHILE(X) X=X-1; X+B",
        "(A,B) X=A*3; DO X=X-1; WHILE(X>0); X", "(A,B) X=A*3; X&&B", "(A,B) X=A*3; X||B",
    };
    const double values[] = {0, 1, -2, 0.5, NAN};
    // Each script is compiled both ways: with bit 15 of cpu_features set the listing holds the
    // fcomip sequence, and with 0 it holds the ftst sequence.
    for (const char* s : scripts) {
        script_runtime().cpu_features = 1u << 15;
        const std::string fcomi = compile(s).listing();
        script_runtime().cpu_features = 0;
        const std::string ftst = compile(s).listing();
        // Scripts with && or || are only run, not matched against either sequence.
        if (std::string(s).find("&&") == std::string::npos && std::string(s).find("||") == std::string::npos) {
            EXPECT_NE(fcomi.find(lines("fldz; fcomip st0, st1; fstp st0\n")), std::string::npos) << s;
            EXPECT_NE(ftst.find(lines("ftst; fnstsw ax; fstp st0; and ah, 0x40\n")), std::string::npos) << s;
        }
        for (double a : values) {
            for (double b : {0.0, 2.0}) {
                script_runtime().cpu_features = 1u << 15;
                const double r1 = run(s, {CallArg::val(a), CallArg::val(b)});
                script_runtime().cpu_features = 0;
                const double r2 = run(s, {CallArg::val(a), CallArg::val(b)});
                // Results are compared by their 8 bytes rather than with ==, so NaN results from A
                // = NaN agree when both forms give the same bits.
                EXPECT_EQ(std::memcmp(&r1, &r2, 8), 0) << s << " " << a << " " << b;
            }
        }
    }
    // After the multiply, the value is tested in its register: fcomip sets ZF and the jump is jz,
    // while the ftst form masks C3 with 0x40 and jumps with jnz.
    script_runtime().cpu_features = 1u << 15;
    EXPECT_NE(compile("(A) B=A*3; IF(B) RETURN 1; 2").listing().find(
                  lines("fmul qword [esp+0x4]; fldz; fcomip st0, st1; fstp st0; jz 0x")),
              std::string::npos);
    script_runtime().cpu_features = 0;
    EXPECT_NE(compile("(A) B=A*3; IF(B) RETURN 1; 2").listing().find(
                  lines("fmul qword [esp+0x4]; ftst; fnstsw ax; fstp st0; and ah, 0x40; jnz 0x")),
              std::string::npos);
}

// X = 1*2+10 = 12, Y = 2*3+20 = 26, U = 1-0.25 = 0.75 and V = 0.75*0.75 = 0.5625 are written
// through the host pointers. The array loop doubles each element in place and sums 2+4+6+8 = 20.
TEST_F(Emit, ReferenceAndArrayArguments) {
    double x = 1, y = 2, u = 0.25, v = 0.75;
    run("(&X,&Y,&U,&V,CX,CY,SX,SY) X=X*SX+CX; Y=Y*SY+CY; U=1-U; V=V*V;",
        {CallArg::ref(&x), CallArg::ref(&y), CallArg::ref(&u), CallArg::ref(&v), CallArg::val(10),
         CallArg::val(20), CallArg::val(2), CallArg::val(3)});
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 26);
    EXPECT_EQ(u, 0.75);
    EXPECT_EQ(v, 0.5625);

    double a[4] = {1, 2, 3, 4};
    const double sum = run("(A[4]) S=0; FOR(I=0;I<4;I++){ A[I]*=2; S=S+A[I]; } S", {CallArg::array(a, 4)});
    EXPECT_EQ(sum, 20);
    EXPECT_EQ(a[3], 8);
}

// The loop repeats the emitted multiply and add on a 32-bit state and divides its top 15 bits,
// state >> 17, by 32768. The state is shared by every block, so a newly compiled RND continues
// from it.
TEST_F(Emit, RandomSequenceFromSeedTwo) {
    Block b = compile("RND");
    uint32_t state = 2;
    for (int k = 0; k < 5; ++k) {
        state = state * 214013u + 5062022u;
        EXPECT_EQ(script_call(b.code, {}).value, double(state >> 17) / 32768.0) << k;
    }
    EXPECT_EQ(script_rng_seed(), state);
    EXPECT_EQ(script_call(compile("RND").code, {}).value, double((state * 214013u + 5062022u) >> 17) / 32768.0);

    // After a reset the seed is 2 again, so RND once more gives 41/32768. A second NRND call
    // leaves the seed where the first call left it, yet returns a different value.
    script_runtime().reset();
    EXPECT_EQ(run("RND"), 0.001251220703125);
    Block n = compile("NRND");
    const double first = script_call(n.code, {}).value;
    const uint32_t seed = script_rng_seed();
    const double second = script_call(n.code, {}).value;
    EXPECT_EQ(script_rng_seed(), seed);
    EXPECT_NE(first, second);
}

// Indices are rounded to nearest, ties to even, so 2.5 reads A[2] = 12 and 3.5 becomes 4, past the
// end. Any index outside 0 to 3 reads 0 and its store is dropped, so only the 2.5 case writes 99,
// into a[2].
TEST_F(Emit, ComputedIndicesAndRunawayLoopsAreContained) {
    double a[4] = {10, 11, 12, 13};
    struct Case { double index, want; };
    for (const Case& c : {Case{2.5, 12}, Case{3.5, 0}, Case{-1, 0}, Case{4, 0}, Case{1e12, 0}}) {
        EXPECT_EQ(run("(A[4],I) A[I]", {CallArg::array(a, 4), CallArg::val(c.index)}), c.want) << c.index;
        run("(A[4],I) A[I]=99; 0", {CallArg::array(a, 4), CallArg::val(c.index)});
    }
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[2], 99);
    EXPECT_EQ(a[3], 13);

    Block loop = compile("()X=0; WHILE(1) X=X+1;");
    ASSERT_NE(loop.code, nullptr) << script_error();
    // The budget is lowered so the endless loop stops soon, then put back right after the call so
    // later tests keep the default. The message is both returned in r.error and kept for
    // script_error().
    ia32::machine().budget = 100000;
    const ia32::CallResult r = script_call(loop.code, {});
    ia32::machine().budget = ia32::Machine::kDefaultBudget;
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "ERROR: script stopped after 100000 instructions");
    EXPECT_STREQ(script_error(), "ERROR: script stopped after 100000 instructions");
}

// Weighing argument k by k+1 means a swapped or shifted argument changes the sum; the first
// pointer is unused.
long double sum_args(void*, const double* a) {
    long double s = 0;
    for (int k = 0; k < 17; ++k) s += a[k] * (k + 1);
    return s;
}

// F takes 17 arguments. With X = 2 the sum is 2*(1+...+16) + 3*17 = 272 + 51 = 323. The arguments
// go into a 0x90-byte area, the 17th at 16*8 = 0x80, with EDX pushed before and popped after.
TEST_F(Emit, CallsWithManyArgumentsUseTheLongForms) {
    const uint32_t f = ia32::machine().add_trap(sum_args, nullptr, 17);
    const char* text = "(F(,,,,,,,,,,,,,,,,),X) F(X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X+1)";
    Block b = compile(text);
    ASSERT_NE(b.code, nullptr) << script_error();
    const std::string h = b.listing();
    EXPECT_NE(h.find(lines("push edx; add esp, -0x90\n")), std::string::npos) << h;
    EXPECT_NE(h.find("fstp qword [esp+0x80]\n"), std::string::npos) << h;  // 17th argument at [ESP+128]
    EXPECT_NE(h.find(lines("sub esp, -0x90; pop edx\n")), std::string::npos) << h;
    double want = 0;
    for (int k = 0; k < 17; ++k) want += (k == 16 ? 3.0 : 2.0) * (k + 1);
    EXPECT_EQ(script_call(b.code, {CallArg::function(f), CallArg::val(2)}).value, want);
}

double host_twice(const double* a) { return 2 * a[0]; }
double bound_array[3] = {1, 2, 3};

// The table binds a function TWICE() and a host array ARR[3]. With I = 1, ARR[1] becomes 4 in
// bound_array itself, so the sum is 1+4+3 = 8, and index 3 is past the end and reads 0. Clearing
// the bindings afterwards keeps the table out of later tests.
TEST_F(Emit, BindingsAreTrapsAndMirroredObjects) {
    const ScriptBinding table[] = {{"TWICE()", host_twice, nullptr}, {"ARR[3]", nullptr, bound_array}};
    script_set_bindings(table, 2);
    EXPECT_EQ(run("(I) ARR[I]=TWICE(ARR[I]); ARR[0]+ARR[1]+ARR[2]", {CallArg::val(1)}), 8);
    EXPECT_EQ(bound_array[1], 4);
    EXPECT_EQ(run("(I) ARR[I]", {CallArg::val(3)}), 0);
    script_set_bindings(nullptr, 0);
}

}  // namespace
