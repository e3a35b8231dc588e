// Machine code of compiled scripts, byte for byte, and what it computes in the machine.
#include "platform/ia32/layout.h"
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

struct Block {
    uint8_t* code = nullptr;
    uint32_t size = 0;
    Block() = default;
    Block(const Block&) = delete;
    Block(Block&& o) noexcept : code(o.code), size(o.size) { o.code = nullptr; }
    ~Block() { script_code_free(code); }
    std::string hex() const {
        std::string s;
        char b[4];
        for (uint32_t k = 0; k < size; ++k) {
            std::snprintf(b, sizeof b, k ? " %02X" : "%02X", code[k]);
            s += b;
        }
        return s;
    }
};

class Emit : public ::testing::Test {
protected:
    void SetUp() override {
        script_compiler().reset();
        ASSERT_TRUE(script_runtime_init());
        script_runtime().reset();
    }
    void TearDown() override { script_runtime().reset(); }

    static Block compile(const char* text) {
        Block b;
        if (script_compile(text)) b.code = script_take_code(b.size);
        return b;
    }
    static double run(const char* text, std::vector<CallArg> args = {}) {
        Block b = compile(text);
        EXPECT_NE(b.code, nullptr) << text << ": " << script_error();
        const ia32::CallResult r = script_call(b.code, args);
        EXPECT_TRUE(r.ok) << text << ": " << r.error;
        return r.value;
    }
};

// Little-endian bytes of a runtime address, as they appear in code.
std::string le(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02X %02X %02X %02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return b;
}

TEST_F(Emit, OneScriptPerPattern) {
    const ScriptRuntimeAddresses& a = script_runtime().addr;
    const std::string ret = "DD C1 C3 0F 0B";  // FFREE ST(1); RET; UD2
    const std::string ld_a = "D9 EE DD 44 24 04 ";  // FLDZ; FLD A
    const std::string rdown = "83 EC 08 9B D9 3C 24 66 8B 04 24 66 25 FF F0 66 0D 00 07 66 87 04 24 D9 2C 24 "
                              "DF 3C 24 DF 2C 24 66 89 04 24 D9 2C 24 83 C4 08 ";
    struct Case { const char* script; std::string bytes; };
    const Case cases[] = {
        {"(A) A", ld_a + ret},
        {"(A) -A", ld_a + "D9 E0 " + ret},
        {"(A) ABS(A)", ld_a + "D9 E1 " + ret},
        {"(A) SGN(A)", ld_a + "D9 E4 DF E0 DD D8 66 A9 00 01 74 08 D9 05 " + le(a.float_minus_one) +
                           " EB 0C 66 A9 00 40 74 04 D9 EE EB 02 D9 E8 " + ret},
        {"(A) UNIT(A)", ld_a + "D9 E4 DF E0 DD D8 66 A9 00 01 74 04 D9 EE EB 10 66 A9 00 40 74 08 D9 05 " +
                            le(a.float_half) + " EB 02 D9 E8 " + ret},
        {"(A) FLOOR(A)", ld_a + rdown + ret},
        {"(A) CEIL(A)", ld_a + "D9 E0 " + rdown + "D9 E0 " + ret},
        {"(A) INT(A)", ld_a + "83 EC 08 DD 1C 24 8B 44 24 04 52 8B D0 25 00 00 F0 7F C1 E8 11 23 90 " +
                           le(a.trunc_masks + 4) + " 89 54 24 08 8B 54 24 04 23 90 " + le(a.trunc_masks) +
                           " 89 54 24 04 5A DD 04 24 83 C4 08 " + ret},
        {"(A) SIN(A)", ld_a + "D9 FE " + ret},
        {"(A) COS(A)", ld_a + "D9 FF " + ret},
        {"(A) TAN(A)", ld_a + "D9 F2 DD D8 " + ret},
        {"(A) ASIN(A)", ld_a + "D9 E8 D9 C1 D8 CA DE E9 D9 FA D9 F3 " + ret},
        {"(A) ACOS(A)", "D9 EE D9 E8 DD 44 24 04 DC C8 DE E9 D9 FA DD 44 24 04 D9 F3 " + ret},
        {"(A) ATAN(A)", ld_a + "D9 E8 D9 F3 " + ret},
        {"(A) SQRT(A)", ld_a + "D9 FA " + ret},
        {"(A) EXP(A)", "D9 EE D9 EA DC 4C 24 04 83 EC 08 DB 14 24 DA 24 24 81 04 24 FF 3F 00 00 D9 F0 D8 05 " +
                           le(a.float_one) + " 68 00 00 00 80 6A 00 DB 2C 24 DE C9 83 C4 10 " + ret},
        {"(A) FACT(A)", ld_a + "83 EC 08 DD 1C 24 B8 " + le(a.gamma) + " FF D0 83 C4 08 " + ret},
        {"(A) LOG(A)", "D9 EE D9 ED DD 44 24 04 D9 F1 " + ret},
        {"(A,B) A*B", "D9 EE DD 44 24 0C DC 4C 24 04 " + ret},
        {"(A,B) A+B", "D9 EE DD 44 24 0C DC 44 24 04 " + ret},
        {"(A) A*A", ld_a + "DC C8 " + ret},
        {"(A,B) A/B", ld_a + "DC 74 24 0C " + ret},
        {"(A,B) A-B", ld_a + "DC 64 24 0C " + ret},
        {"(A,B) A-SIN(B)", "D9 EE DD 44 24 0C D9 FE DC 6C 24 04 " + ret},  // FSUBR after the SIN
        {"(A,B) A/SIN(B)", "D9 EE DD 44 24 0C D9 FE DC 7C 24 04 " + ret},  // FDIVR
        {"(A,B) A%B", "D9 EE DD 44 24 0C DD 44 24 04 D9 F8 D9 E4 DF E0 80 E4 01 74 06 D9 C1 D9 E1 DE C1 DD D9 " + ret},
        {"(A,B) A<B", ld_a + "DC 5C 24 0C DF E0 80 E4 01 74 04 D9 E8 EB 02 D9 EE " + ret},
        {"(A,B) A<=B", ld_a + "DC 5C 24 0C DF E0 80 E4 41 74 04 D9 E8 EB 02 D9 EE " + ret},
        {"(A,B) A>B", ld_a + "DC 5C 24 0C DF E0 80 E4 41 75 04 D9 E8 EB 02 D9 EE " + ret},
        {"(A,B) A>=B", ld_a + "DC 5C 24 0C DF E0 80 E4 01 75 04 D9 E8 EB 02 D9 EE " + ret},
        {"(A,B) A==B", ld_a + "DC 5C 24 0C DF E0 80 E4 40 74 04 D9 E8 EB 02 D9 EE " + ret},
        {"(A,B) A!=B", ld_a + "DC 5C 24 0C DF E0 80 E4 40 75 04 D9 E8 EB 02 D9 EE " + ret},
        {"(A,B) A&&B", "D9 EE 8B 44 24 04 0B 44 24 08 74 0E 8B 44 24 0C 0B 44 24 10 74 04 D9 E8 EB 02 D9 EE " + ret},
        {"(A,B) A||B", "D9 EE 8B 44 24 04 0B 44 24 08 0B 44 24 0C 0B 44 24 10 75 04 D9 EE EB 02 D9 E8 " + ret},
        {"(A,B) POW(A,B)", "D9 EE DD 44 24 0C DD 44 24 04 83 EC 10 DD 1C 24 DD 5C 24 08 B8 " + le(a.pow) +
                               " FF D0 83 C4 10 " + ret},
        {"(A,B) MIN(A,B)", ld_a + "DC 5C 24 0C DF E0 80 E4 41 75 06 DD 44 24 0C EB 04 DD 44 24 04 " + ret},
        {"(A,B) MAX(A,B)", ld_a + "DC 5C 24 0C DF E0 80 E4 41 74 06 DD 44 24 0C EB 04 DD 44 24 04 " + ret},
        {"(A,B) FMOD(A,B)", "D9 EE DD 44 24 0C DD 44 24 04 D9 F8 DD D9 " + ret},
        {"(A,B) ATAN2(A,B)", ld_a + "DD 44 24 0C D9 F3 " + ret},
        {"(A,B) LOG(A,B)", "D9 EE D9 E8 DD 44 24 04 D9 F1 D9 E8 DD 44 24 0C D9 F1 DE F9 " + ret},
        {"RND", "D9 EE A1 " + le(a.rng_seed) + " 69 C0 FD 43 03 00 05 86 3D 4D 00 A3 " + le(a.rng_seed) +
                    " C1 E8 11 83 EC 04 89 04 24 DB 04 24 83 C4 04 D8 0D " + le(a.float_2_pow_minus_15) + " " + ret},
        // 16 bytes of code: the block gets a 17th.
        {"NRND", "D9 EE 52 B8 " + le(a.gauss) + " FF D0 5A " + ret + " 00"},
        {"(A) A!=0", "D9 EE 8B 44 24 04 0B 44 24 08 74 04 D9 E8 EB 02 D9 EE " + ret},
        // PEEK through an array argument, then POKE, POKEPLUS and POKEPERC.
        {"(A[3],I) A[I]", ld_a.substr(0, 6) + "DD 44 24 08 83 EC 04 DB 1C 24 58 8B 4C 24 04 8D 09 DD 04 C1 " + ret},
        {"(A[3],I,V) A[I]=V; A[0]", "D9 EE DD 44 24 08 83 EC 04 DB 1C 24 58 DD 44 24 10 8B 4C 24 04 8D 09 DD 1C C1 "
                                    "8B 4C 24 04 DD 01 " + ret},
        {"(A[3],I,V) A[I]+=V; A[1]", "D9 EE DD 44 24 08 83 EC 04 DB 1C 24 58 DD 44 24 10 8B 4C 24 04 8D 09 DC 04 C1 "
                                     "DD 1C C1 8B 4C 24 04 DD 41 08 " + ret},
        {"(A[3],I,V) A[I]%=V; A[2]", "D9 EE DD 44 24 08 83 EC 04 DB 1C 24 58 DD 44 24 10 8B 4C 24 04 8D 09 DD 04 C1 "
                                     "D9 F8 D9 E4 50 DF E0 80 E4 01 58 74 06 D9 C1 D9 E1 DE C1 DD D9 DD 1C C1 "
                                     "8B 4C 24 04 DD 41 10 " + ret},
        // A store through a reference ends the code: its store stays and the result is 0.
        {"(&X,V) X=V;", "D9 EE DD 44 24 08 8B 4C 24 04 DD 19 D9 EE DD C1 C3 0F 0B"},
    };
    for (const Case& c : cases) {
        Block b = compile(c.script);
        ASSERT_NE(b.code, nullptr) << c.script << ": " << script_error();
        EXPECT_EQ(b.hex(), c.bytes) << c.script;
    }
}

TEST_F(Emit, ConstantPoolFollowsTheCodeAndMovesWithACopy) {
    Block b = compile("(A) IF(A) RETURN 1; 2");
    ASSERT_NE(b.code, nullptr);
    // MOV EDX, pool; FLDZ; integer test; JZ near over the RETURN; ...
    EXPECT_EQ(b.hex().substr(15), "D9 EE 8B 44 24 04 0B 44 24 08 0F 84 05 00 00 00 DD 02 DD C1 C3 DD 42 08 DD C1 C3 "
                                  "0F 0B 90 90 90 90 90 90 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40");
    uint32_t pool;
    std::memcpy(&pool, b.code + 1, 4);
    EXPECT_EQ(pool, script_code_address(b.code) + 40);

    Block copy;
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

TEST_F(Emit, SameTextSameCode) {
    Block a = compile("(X,Y) Z=X*Y+1.5; FOR(I=0;I<3;I++) Z=Z*2; Z");
    Block b = compile("(X,Y) Z=X*Y+1.5; FOR(I=0;I<3;I++) Z=Z*2; Z");
    ASSERT_EQ(a.size, b.size);
    EXPECT_EQ(std::memcmp(a.code + 5, b.code + 5, a.size - 5), 0);
}

TEST_F(Emit, FifthTemporarySpillsToTheFrame) {
    Block b = compile("(A,B,C,D,E) P=SIN(A); Q=SIN(B); R=SIN(C); S=SIN(D); T=SIN(E); P+Q+R+S+T");
    ASSERT_NE(b.code, nullptr);
    const std::string h = b.hex();
    EXPECT_EQ(h.substr(0, 47), "83 C4 F4 D9 EE D9 EE D9 EE D9 EE DD 44 24 10 D9");  // frame, 4 FLDZ, A at +16
    EXPECT_NE(h.find("DD 1C 24"), std::string::npos);  // temporary 4 at [ESP]
    EXPECT_EQ(h.substr(h.size() - 14), "EC F4 C3 0F 0B");
    double want = 0;
    for (double x : {1.0, 2.0, 3.0, 4.0, 5.0}) want += std::sin(x);
    const double got = run("(A,B,C,D,E) P=SIN(A); Q=SIN(B); R=SIN(C); S=SIN(D); T=SIN(E); P+Q+R+S+T",
                           {CallArg::val(1), CallArg::val(2), CallArg::val(3), CallArg::val(4), CallArg::val(5)});
    EXPECT_NEAR(got, want, 1e-15);
}

TEST_F(Emit, CodeErrors) {
    EXPECT_FALSE(script_compile("(A) IF(A) B=1;"));
    EXPECT_STREQ(script_error(), "ERROR: missing return value");
}

// Built-ins and operators computed by the machine.
TEST_F(Emit, ResultsOfBuiltinsAndOperators) {
    struct Case { const char* script; double a, b, want, tolerance; };
    const double nan = NAN, inf = INFINITY;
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
    for (const char* s : scripts) {
        script_runtime().cpu_features = 1u << 15;
        const std::string fcomi = compile(s).hex();
        script_runtime().cpu_features = 0;
        const std::string ftst = compile(s).hex();
        if (std::string(s).find("&&") == std::string::npos && std::string(s).find("||") == std::string::npos) {
            EXPECT_NE(fcomi.find("D9 EE DF F1 DD D8"), std::string::npos) << s;
            EXPECT_NE(ftst.find("D9 E4 DF E0 DD D8 80 E4 40"), std::string::npos) << s;
        }
        for (double a : values) {
            for (double b : {0.0, 2.0}) {
                script_runtime().cpu_features = 1u << 15;
                const double r1 = run(s, {CallArg::val(a), CallArg::val(b)});
                script_runtime().cpu_features = 0;
                const double r2 = run(s, {CallArg::val(a), CallArg::val(b)});
                EXPECT_EQ(std::memcmp(&r1, &r2, 8), 0) << s << " " << a << " " << b;
            }
        }
    }
    script_runtime().cpu_features = 1u << 15;
    EXPECT_NE(compile("(A) B=A*3; IF(B) RETURN 1; 2").hex().find("DC 4C 24 04 D9 EE DF F1 DD D8 0F 84"), std::string::npos);
    script_runtime().cpu_features = 0;
    EXPECT_NE(compile("(A) B=A*3; IF(B) RETURN 1; 2").hex().find("DC 4C 24 04 D9 E4 DF E0 DD D8 80 E4 40 0F 85"),
              std::string::npos);
}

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

TEST_F(Emit, RandomSequenceFromSeedTwo) {
    Block b = compile("RND");
    uint32_t state = 2;
    for (int k = 0; k < 5; ++k) {
        state = state * 214013u + 5062022u;
        EXPECT_EQ(script_call(b.code, {}).value, double(state >> 17) / 32768.0) << k;
    }
    EXPECT_EQ(script_rng_seed(), state);
    EXPECT_EQ(script_call(compile("RND").code, {}).value, double((state * 214013u + 5062022u) >> 17) / 32768.0);

    script_runtime().reset();
    EXPECT_EQ(run("RND"), 0.001251220703125);
    Block n = compile("NRND");
    const double first = script_call(n.code, {}).value;
    const uint32_t seed = script_rng_seed();
    const double second = script_call(n.code, {}).value;
    EXPECT_EQ(script_rng_seed(), seed);
    EXPECT_NE(first, second);
}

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
    ia32::machine().budget = 100000;
    const ia32::CallResult r = script_call(loop.code, {});
    ia32::machine().budget = ia32::Machine::kDefaultBudget;
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "ERROR: script stopped after 100000 instructions");
    EXPECT_STREQ(script_error(), "ERROR: script stopped after 100000 instructions");
}

long double sum_args(void*, const double* a) {
    long double s = 0;
    for (int k = 0; k < 17; ++k) s += a[k] * (k + 1);
    return s;
}

TEST_F(Emit, CallsWithManyArgumentsUseTheLongForms) {
    const uint32_t f = ia32::machine().add_trap(sum_args, nullptr, 17);
    const char* text = "(F(,,,,,,,,,,,,,,,,),X) F(X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X,X+1)";
    Block b = compile(text);
    ASSERT_NE(b.code, nullptr) << script_error();
    const std::string h = b.hex();
    EXPECT_NE(h.find("52 81 C4 70 FF FF FF"), std::string::npos) << h;  // ADD ESP, -144
    EXPECT_NE(h.find("DD 9C 24 80 00 00 00"), std::string::npos) << h;  // 17th argument at [ESP+128]
    EXPECT_NE(h.find("81 EC 70 FF FF FF 5A"), std::string::npos) << h;
    double want = 0;
    for (int k = 0; k < 17; ++k) want += (k == 16 ? 3.0 : 2.0) * (k + 1);
    EXPECT_EQ(script_call(b.code, {CallArg::function(f), CallArg::val(2)}).value, want);
}

double host_twice(const double* a) { return 2 * a[0]; }
double bound_array[3] = {1, 2, 3};

TEST_F(Emit, BindingsAreTrapsAndMirroredObjects) {
    const ScriptBinding table[] = {{"TWICE()", host_twice, nullptr}, {"ARR[3]", nullptr, bound_array}};
    script_set_bindings(table, 2);
    EXPECT_EQ(run("(I) ARR[I]=TWICE(ARR[I]); ARR[0]+ARR[1]+ARR[2]", {CallArg::val(1)}), 8);
    EXPECT_EQ(bound_array[1], 4);
    EXPECT_EQ(run("(I) ARR[I]", {CallArg::val(3)}), 0);
    script_set_bindings(nullptr, 0);
}

}  // namespace
