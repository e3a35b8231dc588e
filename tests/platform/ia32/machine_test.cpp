// The IA-32/x87 machine on hand-assembled code in the forms compiled scripts use.
#include "platform/ia32/guest_bytes.h"
#include "platform/ia32/layout.h"
#include "platform/ia32/machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace ia32;

namespace {

// Every call runs in the interpreter and as translated code, and the two must agree; the
// result checked is the translated run's.
class MachineTest : public ::testing::Test {
protected:
    Machine m;

    void SetUp() override { m.engine = Engine::Check; }
    void TearDown() override { EXPECT_EQ(m.check_mismatches, 0u) << m.check_report; }

    uint32_t load(const Bytes& code) {
        uint8_t* p = m.code_alloc(uint32_t(code.size()));
        EXPECT_NE(p, nullptr);
        std::memcpy(p, code.data(), code.size());
        return m.guest(p);
    }
    CallResult run(const Bytes& code, std::vector<CallArg> args = {}) {
        return m.call(load(code), args);
    }
};

TEST_F(MachineTest, ReturnsItsArgument) {
    // (A) A: FLDZ; FLD [ESP+4]; FFREE ST(1); RET; UD2
    const CallResult r = run({0xD9, 0xEE, 0xDD, 0x44, 0x24, 0x04, 0xDD, 0xC1, 0xC3, 0x0F, 0x0B},
                             {CallArg::val(3.25)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, 3.25);
    EXPECT_EQ(r.instructions, 4u);
    EXPECT_EQ(r.x87, 3u);
}

TEST_F(MachineTest, ArithmeticMatchesTheHost) {
    // FLD [ESP+4]; op [ESP+12]; RET — with the 53-bit precision of the default control
    // word every result equals the double operation.
    struct Case { uint8_t modrm_reg; double (*ref)(double, double); };
    const Case cases[] = {
        {0, [](double a, double b) { return a + b; }}, {1, [](double a, double b) { return a * b; }},
        {4, [](double a, double b) { return a - b; }}, {5, [](double a, double b) { return b - a; }},
        {6, [](double a, double b) { return a / b; }}, {7, [](double a, double b) { return b / a; }},
    };
    const double pairs[][2] = {{1.1, 2.3}, {-7.25, 0.1}, {1e300, 1e-300}, {3, 0}, {0.1, 0.7}};
    for (const Case& c : cases) {
        const Bytes code = {0xDD, 0x44, 0x24, 0x04, 0xDC, uint8_t(0x44 | (c.modrm_reg << 3)), 0x24, 0x0C, 0xC3};
        for (const auto& p : pairs) {
            const CallResult r = run(code, {CallArg::val(p[0]), CallArg::val(p[1])});
            ASSERT_TRUE(r.ok) << r.error;
            const double want = c.ref(p[0], p[1]);
            EXPECT_EQ(std::memcmp(&r.value, &want, 8), 0) << int(c.modrm_reg) << " " << p[0] << " " << p[1];
        }
    }
}

TEST_F(MachineTest, RegisterFormsKeepTheirDirection) {
    // FLD a; FLD b; then DE E9 (FSUBP ST(1),ST: a - b) or DE E1 (FSUBRP: b - a), RET.
    const Bytes head = {0xDD, 0x44, 0x24, 0x04, 0xDD, 0x44, 0x24, 0x0C};
    struct Case { uint8_t b1, b2; double want; };
    for (const Case& c : {Case{0xDE, 0xE9, 5 - 2}, Case{0xDE, 0xE1, 2 - 5}, Case{0xDE, 0xF9, 5.0 / 2},
                          Case{0xDE, 0xF1, 2.0 / 5}, Case{0xDE, 0xC1, 7}, Case{0xDE, 0xC9, 10}}) {
        Bytes code = head;
        code.insert(code.end(), {c.b1, c.b2, 0xC3});
        const CallResult r = run(code, {CallArg::val(5), CallArg::val(2)});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value, c.want) << std::hex << int(c.b2);
    }
    // D8 E1: FSUB ST(0), ST(1) → b - a with b on top.
    Bytes code = head;
    code.insert(code.end(), {0xD8, 0xE1, 0xDD, 0xD9, 0xC3});
    EXPECT_EQ(run(code, {CallArg::val(5), CallArg::val(2)}).value, 2 - 5);
}

// FPTAN of a NaN or an infinity pushes a NaN above the result, not 1.0, as the FPU does.
TEST_F(MachineTest, TangentPushesWhatTheFpuPushes) {
    m.engine = Engine::Interpreter;
    const Bytes code = {0xDD, 0x44, 0x24, 0x04, 0xD9, 0xF2, 0xC3};  // FLD [ESP+4]; FPTAN; RET
    for (double v : {NAN, INFINITY}) {
        const CallResult r = run(code, {CallArg::val(v)});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(std::isnan(r.value)) << v;
    }
    EXPECT_EQ(run(code, {CallArg::val(0.5)}).value, 1);
}

TEST_F(MachineTest, RoundDownSequenceRestoresTheControlWord) {
    // FLD [ESP+4]; the round-down sequence; then FNSTCW into the result's low bits is
    // checked by a second call that rounds to nearest with FISTP.
    const Bytes floor_code = {0xDD, 0x44, 0x24, 0x04, 0x83, 0xEC, 0x08, 0x9B, 0xD9, 0x3C, 0x24,
                              0x66, 0x8B, 0x04, 0x24, 0x66, 0x25, 0xFF, 0xF0, 0x66, 0x0D, 0x00, 0x07,
                              0x66, 0x87, 0x04, 0x24, 0xD9, 0x2C, 0x24, 0xDF, 0x3C, 0x24, 0xDF, 0x2C,
                              0x24, 0x66, 0x89, 0x04, 0x24, 0xD9, 0x2C, 0x24, 0x83, 0xC4, 0x08,
                              // FLD1; FADD ST,ST ... not needed: check rounding of 2.5 after restore
                              0xDD, 0x44, 0x24, 0x0C, 0x83, 0xEC, 0x04, 0xDB, 0x1C, 0x24, 0xDB, 0x04,
                              0x24, 0x83, 0xC4, 0x04, 0xDE, 0xC1, 0xC3};
    struct Case { double x, half; double want; };
    for (const Case& c : {Case{-2.7, 2.5, -3 + 2}, Case{2.7, 3.5, 2 + 4}, Case{-0.0, 0.5, 0}}) {
        const CallResult r = run(floor_code, {CallArg::val(c.x), CallArg::val(c.half)});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value, c.want) << c.x;
    }
}

// The element read and write of computed indices: args (A[4], I).
const Bytes kPeek = {0xDD, 0x44, 0x24, 0x08, 0x83, 0xEC, 0x04, 0xDB, 0x1C, 0x24, 0x58,
                     0x8B, 0x4C, 0x24, 0x04, 0x8D, 0x09, 0xDD, 0x04, 0xC1, 0xC3};

TEST_F(MachineTest, ComputedIndicesStayInsideTheArray) {
    double a[4] = {10, 11, 12, 13};
    struct Case { double index, want; };
    for (const Case& c : {Case{2, 12}, Case{2.5, 12}, Case{3, 13}, Case{3.5, 0}, Case{-1, 0},
                          Case{-0.4, 10}, Case{1e10, 0}, Case{536870912, 0}, Case{NAN, 0}}) {
        const CallResult r = run(kPeek, {CallArg::array(a, 4), CallArg::val(c.index)});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value, c.want) << c.index;
    }
}

TEST_F(MachineTest, OutOfRangeStoresAreSkipped) {
    // POKEPLUS: index from [ESP+8]; FLD [ESP+12]; FADD [ECX+EAX*8]; FSTP [ECX+EAX*8].
    const Bytes poke = {0xDD, 0x44, 0x24, 0x08, 0x83, 0xEC, 0x04, 0xDB, 0x1C, 0x24, 0x58,
                        0xDD, 0x44, 0x24, 0x10, 0x8B, 0x4C, 0x24, 0x04, 0x8D, 0x09, 0xDC, 0x04,
                        0xC1, 0xDD, 0x1C, 0xC1, 0xD9, 0xEE, 0xC3};
    double a[5] = {1, 2, 3, 4, 99};  // the fifth element lies outside the argument
    for (double index : {4.0, -1.0, 100.0, 2.0}) {
        const CallResult r = run(poke, {CallArg::array(a, 4), CallArg::val(index), CallArg::val(0.5)});
        ASSERT_TRUE(r.ok) << r.error;
    }
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3.5);
    EXPECT_EQ(a[3], 4);
    EXPECT_EQ(a[4], 99);
}

TEST_F(MachineTest, ReferenceArgumentsAreCopiedBack) {
    // MOV ECX,[ESP+4]; FLD1; FADD [ECX]; FSTP [ECX]; FLDZ; RET
    double x = 41;
    const CallResult r = run({0x8B, 0x4C, 0x24, 0x04, 0xD9, 0xE8, 0xDC, 0x01, 0xDD, 0x19, 0xD9, 0xEE, 0xC3},
                             {CallArg::ref(&x)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(x, 42);
    EXPECT_EQ(r.value, 0);
}

long double host_sub(void*, const double* a) { return a[0] - a[1]; }

TEST_F(MachineTest, TrapsCallHostFunctionsWithCdeclDoubles) {
    const uint32_t trap = m.add_trap(host_sub, nullptr, 2);
    ASSERT_NE(trap, 0u);
    // SUB ESP,16; FLD [ESP+20]; FSTP [ESP]; FLD [ESP+28]; FSTP [ESP+8]; MOV EAX,trap;
    // CALL EAX; ADD ESP,16; RET
    Bytes code = {0x83, 0xEC, 0x10, 0xDD, 0x44, 0x24, 0x14, 0xDD, 0x1C, 0x24, 0xDD, 0x44, 0x24, 0x1C,
                  0xDD, 0x5C, 0x24, 0x08, 0xB8};
    put32(code, trap);
    code.insert(code.end(), {0xFF, 0xD0, 0x83, 0xC4, 0x10, 0xC3});
    const CallResult r = run(code, {CallArg::val(10), CallArg::val(3)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, 7);
}

TEST_F(MachineTest, BlocksCallEachOtherThroughFunctionArguments) {
    // callee (X) X*X; caller (F(), Y) F(Y)+1
    const uint32_t square = load({0xDD, 0x44, 0x24, 0x04, 0xD8, 0xC8, 0xC3});
    const Bytes caller = {0x83, 0xEC, 0x08, 0xDD, 0x44, 0x24, 0x10, 0xDD, 0x1C, 0x24, 0x8B, 0x44, 0x24,
                          0x0C, 0xFF, 0xD0, 0x83, 0xC4, 0x08, 0xD9, 0xE8, 0xDE, 0xC1, 0xC3};
    const CallResult r = run(caller, {CallArg::function(square), CallArg::val(5)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, 26);
}

// A host function that calls a script again, as the engine's RENDER runs a layer's
// vertex script while the engine script waits for it.
struct Nested {
    Machine* m;
    uint32_t entry;
    double written = 0;
    std::string error;
    int calls = 0;
    uint64_t spent = 0;  // instructions of the nested calls
};

long double call_nested(void* user, const double*) {
    Nested& n = *static_cast<Nested*>(user);
    const std::vector<CallArg> args = {CallArg::val(1), CallArg::val(2), CallArg::val(3), CallArg::val(4),
                                       CallArg::ref(&n.written)};
    const CallResult r = n.m->call(n.entry, args);
    ++n.calls;
    n.spent += r.instructions;
    if (!r.ok && n.error.empty()) n.error = r.error;
    return r.ok ? r.value + n.written : -1000;
}

TEST_F(MachineTest, NestedCallsKeepTheCallersFrameAndArguments) {
    // inner (A, B, C, D, R): R = A + D, returns A + D
    //   MOV ECX,[ESP+36]; FLD [ESP+4]; FADD [ESP+28]; FST [ECX]; RET
    const uint32_t inner = load({0x8B, 0x4C, 0x24, 0x24, 0xDD, 0x44, 0x24, 0x04, 0xDC, 0x44, 0x24, 0x1C,
                                 0xDD, 0x11, 0xC3});
    Nested n{&m, inner, 0, {}};
    const uint32_t trap = m.add_trap(call_nested, &n, 0);
    // outer (X, R): a local copy of X lives in the frame across the host call;
    // R = X + nested(), returns the same.
    //   SUB ESP,8; FLD [ESP+12]; FSTP [ESP]; MOV EAX,trap; CALL EAX; FADD [ESP];
    //   MOV ECX,[ESP+20]; FST [ECX]; ADD ESP,8; RET
    Bytes code = {0x83, 0xEC, 0x08, 0xDD, 0x44, 0x24, 0x0C, 0xDD, 0x1C, 0x24, 0xB8};
    put32(code, trap);
    code.insert(code.end(), {0xFF, 0xD0, 0xDC, 0x04, 0x24, 0x8B, 0x4C, 0x24, 0x14, 0xDD, 0x11, 0x83, 0xC4, 0x08, 0xC3});
    const uint32_t outer = load(code);
    for (Engine e : {Engine::Interpreter, Engine::Native, Engine::Check}) {
        m.engine = e;
        double r = 0;
        n.written = 0;
        const CallResult res = m.call(outer, std::vector<CallArg>{CallArg::val(0.5), CallArg::ref(&r)});
        ASSERT_TRUE(res.ok) << int(e) << " " << res.error;
        EXPECT_EQ(n.error, "");
        EXPECT_EQ(n.written, 5);
        EXPECT_EQ(res.value, 10.5) << int(e);
        EXPECT_EQ(r, 10.5) << int(e);
        EXPECT_EQ(res.instructions, 10u + 5u) << int(e);  // its own and the nested call's
    }
    EXPECT_TRUE(m.translated(outer));
    EXPECT_TRUE(m.translated(inner));
    EXPECT_EQ(m.check_mismatches, 0u) << m.check_report;
}

TEST_F(MachineTest, NestedCallsSpendTheCallersBudget) {
    // An endless outer loop calls a host function that runs another script each time: the
    // whole chain stops after one budget, not one per nested call. The last nested call
    // runs out of what the caller had left, then the caller runs out at its next check.
    Nested n{&m, 0, 0, {}};
    m.set_host_state_hook({[&] { return std::to_string(n.calls) + " " + std::to_string(n.spent); },
                           [&](const std::string& s) {
                               n.calls = std::stoi(s);
                               n.spent = std::stoull(s.substr(s.find(' ') + 1));
                           }});
    const uint32_t trap = m.add_trap(call_nested, &n, 0);
    // outer: L: MOV EAX,trap; CALL EAX; FSTP ST(0); JMP L (4 instructions a round)
    Bytes outer = {0xB8};
    put32(outer, trap);
    outer.insert(outer.end(), {0xFF, 0xD0, 0xDD, 0xD8, 0xEB, 0xF5});
    const uint32_t outer_entry = load(outer);
    // 101 instructions: MOV ECX,49; L: SUB ECX,1; JNZ L; FLDZ; RET
    const Bytes counted = {0xB9, 49, 0, 0, 0, 0x83, 0xE9, 0x01, 0x75, 0xFB, 0xD9, 0xEE, 0xC3};
    const Bytes endless = {0xEB, 0xFE};
    struct Case { Bytes inner; int calls; uint64_t spent; };
    // 1000 - 2 for the first MOV and CALL; 9 rounds of 4 + 101, then 53 left for the tenth.
    const Case cases[] = {{endless, 1, 998}, {counted, 10, 9 * 101 + 53}};
    m.budget = 1000;
    const std::string stopped = "ERROR: script stopped after 1000 instructions";
    for (const Case& c : cases) {
        n.entry = load(c.inner);
        for (Engine e : {Engine::Interpreter, Engine::Native, Engine::Check}) {
            m.engine = e;
            n.error.clear();
            n.calls = 0;
            n.spent = 0;
            const CallResult r = m.call(outer_entry, {});
            EXPECT_FALSE(r.ok) << int(e);
            EXPECT_EQ(r.error, stopped) << int(e);
            EXPECT_EQ(r.instructions, 1000u) << int(e);
            EXPECT_EQ(n.error, stopped) << int(e);
            EXPECT_EQ(n.calls, c.calls) << int(e);
            EXPECT_EQ(n.spent, c.spent) << int(e);
        }
        EXPECT_TRUE(m.translated(n.entry));
    }
    EXPECT_TRUE(m.translated(outer_entry));
    EXPECT_EQ(m.check_mismatches, 0u) << m.check_report;
}

TEST_F(MachineTest, NestedCallsWithoutRoomFailWithAMessage) {
    // A host function that calls the script that called it: the chain stops at a fixed
    // depth instead of exhausting the host stack. A caller whose ESP left the stack leaves
    // a nested call no stack to run on.
    Nested n{&m, 0, 0, {}};
    const uint32_t trap = m.add_trap(call_nested, &n, 0);
    Bytes recursive = {0xB8};  // MOV EAX,trap; CALL EAX; RET
    put32(recursive, trap);
    recursive.insert(recursive.end(), {0xFF, 0xD0, 0xC3});
    Bytes moved = {0xBC};  // MOV ESP,data area; MOV EAX,trap; CALL EAX; RET
    put32(moved, kDataBase + 64);
    moved.push_back(0xB8);
    put32(moved, trap);
    moved.insert(moved.end(), {0xFF, 0xD0, 0xC3});
    struct Case { Bytes code; const char* error; };
    const Case cases[] = {{recursive, "ERROR: script calls nested too deeply"},
                          {moved, "ERROR: no stack left for a nested script call"}};
    for (const Case& c : cases) {
        n.entry = load(c.code);
        for (Engine e : {Engine::Interpreter, Engine::Native, Engine::Check}) {
            m.engine = e;
            n.error.clear();
            m.call(n.entry, {});
            EXPECT_EQ(n.error, c.error) << int(e);
        }
    }
    EXPECT_EQ(m.check_mismatches, 0u) << m.check_report;
}

// A host function that is costly in time, not in instructions: the tenth call spends what
// is left of the time budget.
struct Costly {
    Machine* m;
    int calls = 0;
};

long double costly(void* user, const double*) {
    Costly& c = *static_cast<Costly*>(user);
    if (++c.calls == 10) c.m->start_time_budget(0);
    return 0;
}

TEST_F(MachineTest, ATimeBudgetEndsCallsOnceItIsSpent) {
    Costly c{&m};
    const uint32_t trap = m.add_trap(costly, &c, 0);
    // L: MOV EAX,trap; CALL EAX; FSTP ST(0); JMP L
    Bytes loop = {0xB8};
    put32(loop, trap);
    loop.insert(loop.end(), {0xFF, 0xD0, 0xDD, 0xD8, 0xEB, 0xF5});
    const uint32_t entry = load(loop);
    const uint32_t endless = load({0xEB, 0xFE});
    const std::string stopped = "ERROR: script stopped after 0 ms of script time";
    // Check mode would run the second machine after the first spent the time.
    for (Engine e : {Engine::Interpreter, Engine::Native}) {
        m.engine = e;
        c.calls = 0;
        m.start_time_budget(60'000);
        const CallResult r = m.call(entry, {});
        EXPECT_FALSE(r.ok) << int(e);
        EXPECT_EQ(r.error, stopped) << int(e);
        EXPECT_EQ(c.calls, 10) << int(e);  // not the instruction budget's twelve million
        const CallResult later = m.call(endless, {});  // the rest of the frame fails at once
        EXPECT_EQ(later.error, stopped) << int(e);
        EXPECT_EQ(later.instructions, 0u) << int(e);
        m.end_time_budget();
        EXPECT_TRUE(run({0xD9, 0xE8, 0xC3}).ok) << int(e);
    }
}

TEST_F(MachineTest, FaultsEndTheCallWithAMessage) {
    struct Case { Bytes code; const char* error; };
    const Case cases[] = {
        {{0xEB, 0xFE}, "ERROR: script stopped after 1000 instructions"},
        {{0xA1, 0x10, 0, 0, 0, 0xC3}, "ERROR: memory access outside the script's memory at 0x00000010"},
        {{0xA3, 0, 0, 0, 0x10, 0xC3}, "ERROR: memory access outside the script's memory at 0x10000000"},
        {{0x0F, 0x0B}, "ERROR: invalid instruction (UD2) at 0x"},
        {{0xF4}, "ERROR: invalid instruction at 0x"},
        {{0xD9, 0xEE}, "ERROR: code runs past the end of its block at 0x"},
        {{0xB8, 0x00, 0x00, 0x00, 0x20, 0xFF, 0xD0}, "ERROR: jump outside code at 0x20000000"},
        {{0xB8, 0x20, 0x00, 0x01, 0x00, 0xFF, 0xD0}, "ERROR: call to an unknown host function at 0x00010020"},
        {{0xE9, 0x00, 0x10, 0x00, 0x00}, "ERROR: jump outside code at 0x"},
    };
    m.budget = 1000;
    for (const Case& c : cases) {
        const CallResult r = run(c.code);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    }
}

TEST_F(MachineTest, RunawayRecursionEndsAtTheStackLimit) {
    uint8_t* p = m.code_alloc(7);
    const uint32_t self = m.guest(p);
    Bytes code = {0xB8};
    put32(code, self);
    code.insert(code.end(), {0xFF, 0xD0});
    std::memcpy(p, code.data(), code.size());
    const CallResult r = m.call(self, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("ERROR: memory access outside the script's memory", 0), 0u) << r.error;
}

TEST_F(MachineTest, ArbitraryBytesNeverFault) {
    std::mt19937 rng(7);
    m.budget = 20000;
    double arr[3] = {1, 2, 3};
    double ref = 4;
    for (int trial = 0; trial < 3000; ++trial) {
        const uint32_t entry = load(arbitrary_code(rng));
        const CallResult r = m.call(entry, std::vector<CallArg>{CallArg::array(arr, 3), CallArg::ref(&ref),
                                                                CallArg::val(2)});
        if (!r.ok) {
            EXPECT_EQ(r.error.rfind("ERROR: ", 0), 0u);
        }
        m.code_free(m.host(entry));
    }
}

}  // namespace

namespace {

F80 from_f64_fpu(uint64_t v) {
    F80 r;
    asm volatile("fldl %1\n\tfstpt %0" : "=m"(r) : "m"(v) : "st");
    return r;
}

TEST(X87, DoubleLoadsMatchTheFpu) {
    std::mt19937_64 rng(3);
    std::vector<uint64_t> values = {0, 0x8000000000000000ull, 1, 0x000FFFFFFFFFFFFFull, 0x8000000000000001ull,
                                    0x0010000000000000ull, 0x7FF0000000000000ull, 0xFFF0000000000000ull,
                                    0x7FF8000000000000ull, 0x7FF0000000000001ull, 0xFFF4000000000000ull,
                                    0x3FF0000000000000ull, 0x7FEFFFFFFFFFFFFFull, 0x0000000100000000ull};
    for (int k = 0; k < 100000; ++k) values.push_back(rng() >> (rng() % 64));
    for (uint64_t v : values) {
        const F80 a = x87::from_f64(v), b = from_f64_fpu(v);
        ASSERT_TRUE(a.mant == b.mant && a.se == b.se) << std::hex << v;
    }
}

}  // namespace
