// Translated code against the interpreter on random programs in the instruction forms the
// decoder accepts: Check mode runs both from the same state and compares the result, the
// error, the instruction counts, the arguments and the runtime data after every call.
#include "platform/ia32/guest_bytes.h"
#include "platform/ia32/layout.h"
#include "platform/ia32/machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace ia32;

namespace {

long double host_mix(void*, const double* a) { return std::sin(a[0]) * 3 + a[1]; }

// Random programs that mostly keep the x87 stack valid (so that they are translated), with
// loops, condition tests, control-word changes, host calls and array accesses far and near.
class ProgramGen {
public:
    ProgramGen(uint32_t seed, uint32_t trap) : rng_(seed), trap_(trap) {}

    Bytes program() {
        Bytes b = {0x83, 0xEC, 0x40};  // SUB ESP, 64: a frame of scratch slots
        depth_ = 0;
        const int n = 1 + pick(40);
        for (int k = 0; k < n; ++k) step(b);
        while (depth_ > 1) pop(b);
        if (depth_ == 0) b.insert(b.end(), {0xD9, 0xE8});
        b.insert(b.end(), {0x83, 0xC4, 0x40, 0xC3});
        return b;
    }

private:
    int pick(int n) { return int(rng_() % uint32_t(n)); }
    uint8_t slot() { return uint8_t(8 * pick(8)); }
    void pop(Bytes& b) { b.insert(b.end(), {0xDD, 0xD8}); --depth_; }
    void push(Bytes& b) {
        switch (pick(6)) {
        case 0: b.insert(b.end(), {0xD9, uint8_t(0xE8 + (pick(2) ? 0 : 6))}); break;    // FLD1 / FLDZ
        case 1: b.insert(b.end(), {0xDD, 0x44, 0x24, uint8_t(0x44 + 8 * pick(2))}); break;  // argument
        case 2: b.insert(b.end(), {0xDD, 0x44, 0x24, slot()}); break;                // a slot
        case 3: b.insert(b.end(), {0xDB, 0x44, 0x24, slot()}); break;                // FILD slot
        case 4:  // an array element at a random index: MOV EAX,[ESP+0x54]; MOV ECX,i; FLD [EAX+ECX*8]
            b.insert(b.end(), {0x8B, 0x44, 0x24, 0x54, 0xB9});
            put32(b, index());
            b.insert(b.end(), {0xDD, 0x04, 0xC8});
            break;
        default: b.insert(b.end(), {0xD9, 0xEA}); break;  // FLDL2E
        }
        ++depth_;
    }
    uint32_t index() {
        static const uint32_t far[] = {0, 1, 2, 3, 4, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x20000000, 1000};
        return far[pick(10)];
    }
    void step(Bytes& b) {
        if (depth_ < 2) return push(b);
        if (depth_ > 6) return pop(b);
        const uint8_t i = uint8_t(pick(depth_));
        switch (pick(16)) {
        case 0: push(b); break;
        case 1: b.insert(b.end(), {0xD8, uint8_t(0xC0 + 8 * pick(8) % 64 + i)}); break;  // arith ST0, STi
        case 2: b.insert(b.end(), {0xDE, uint8_t(0xC1 + 8 * (pick(2) ? 0 : 1))}); --depth_; break;  // FADDP/FMULP
        case 3: {
            static const uint8_t unary[] = {0xE0, 0xE1, 0xFA, 0xFE, 0xFF, 0xF0};
            b.insert(b.end(), {0xD9, unary[pick(6)]});
            break;
        }
        case 4: b.insert(b.end(), {0xD9, 0xF2}); ++depth_; break;  // FPTAN
        case 5: b.insert(b.end(), {0xD9, uint8_t(pick(2) ? 0xF3 : 0xF1)}); --depth_; break;  // FPATAN/FYL2X
        case 6: b.insert(b.end(), {0xD9, 0xF8}); break;  // FPREM
        case 7: b.insert(b.end(), {0xDD, 0x5C, 0x24, slot()}); --depth_; break;  // FSTP slot
        case 8: b.insert(b.end(), {0xDB, 0x5C, 0x24, slot()}); --depth_; break;  // FISTP slot
        case 9:  // compare, test the condition bits, skip a load
            b.insert(b.end(), {0xD8, uint8_t(0xD0 + i), 0xDF, 0xE0, 0x80, 0xE4, uint8_t(pick(2) ? 0x41 : 0x45),
                               uint8_t(pick(2) ? 0x74 : 0x75), 0x02, 0xD9, 0xE1});
            break;
        case 10:  // FCOMI and a backward jump: a loop that the budget ends
            b.insert(b.end(), {0xDB, uint8_t(0xF0 + i), 0x75, uint8_t(0xFA - 2 * pick(3))});
            break;
        case 11:  // a new control word from a slot, and back
            b.insert(b.end(), {0xD9, 0x7C, 0x24, 0x38, 0xD9, 0x6C, 0x24, slot(), 0xD8, 0xC1, 0xD9, 0x6C, 0x24, 0x38});
            break;
        case 12:  // host call with two arguments from the stack
            b.insert(b.end(), {0xDD, 0x14, 0x24, 0xD9, 0xEE, 0xDD, 0x5C, 0x24, 0x08, 0xB8});
            put32(b, trap_);
            b.insert(b.end(), {0xFF, 0xD0});
            ++depth_;
            break;
        case 13:  // store into the array at a random index, through ECX
            b.insert(b.end(), {0x8B, 0x44, 0x24, 0x54, 0xB9});
            put32(b, index());
            b.insert(b.end(), {0xDD, 0x14, 0xC8});
            break;
        case 14: b.insert(b.end(), {0xDD, 0x54, 0x24, 0x4C}); break;  // FST into the reference argument's slot
        default: pop(b); break;
        }
    }

    std::mt19937 rng_;
    uint32_t trap_;
    int depth_ = 0;
};

class NativeMachine : public ::testing::Test {
protected:
    Machine m;
    void SetUp() override {
        m.engine = Engine::Check;
        m.budget = 5000;
    }
    uint32_t load(const Bytes& code) {
        uint8_t* p = m.code_alloc(uint32_t(code.size()));
        EXPECT_NE(p, nullptr);
        std::memcpy(p, code.data(), code.size());
        const uint32_t entry = m.guest(p);
        m.prepare(entry);
        return entry;
    }
    CallResult call(uint32_t entry, double* array, double* ref) {
        return m.call(entry, std::vector<CallArg>{CallArg::val(0.7), CallArg::val(-2.5), CallArg::array(array, 4),
                                                  CallArg::ref(ref)});
    }
};

TEST_F(NativeMachine, RandomProgramsAgree) {
    ProgramGen gen(99, m.add_trap(host_mix, nullptr, 2));
    int translated = 0;
    const int trials = 3000;
    for (int k = 0; k < trials; ++k) {
        const uint32_t entry = load(gen.program());
        translated += m.translated(entry);
        double array[4] = {1, -2, 3.5, 1e10}, ref = 0.125;
        call(entry, array, &ref);
        m.code_free(m.host(entry));
    }
    EXPECT_EQ(m.check_mismatches, 0u) << m.check_report;
    EXPECT_GT(translated, trials * 2 / 3);  // the rest jump back to a different stack depth
}

TEST_F(NativeMachine, ArbitraryBytesAgree) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 3000; ++trial) {
        const uint32_t entry = load(arbitrary_code(rng));
        double array[4] = {1, 2, 3, 4}, ref = 4;
        call(entry, array, &ref);
        m.code_free(m.host(entry));
    }
    EXPECT_EQ(m.check_mismatches, 0u) << m.check_report;
}

// Cases where translated code hands over to the interpreter part way.
TEST_F(NativeMachine, HandOversAgree) {
    const uint32_t callee = load({0xDD, 0x44, 0x24, 0x04, 0xD8, 0xC8, 0xC3});
    struct Case { const char* what; Bytes code; };
    Bytes call_guest = {0xD9, 0xE8, 0x83, 0xEC, 0x08, 0xDD, 0x1C, 0x24, 0xB8};
    put32(call_guest, callee);
    call_guest.insert(call_guest.end(), {0xFF, 0xD0, 0x83, 0xC4, 0x08, 0xC3});
    Bytes elsewhere = {0xB8};  // MOV EAX, callee; MOV [ESP], EAX; RET
    put32(elsewhere, callee);
    elsewhere.insert(elsewhere.end(), {0x89, 0x04, 0x24, 0xC3});
    Bytes tangent = {0xD9, 0xE8};  // FLD1; 64 × FADD ST0,ST0; FPTAN (nothing pushed); FSTP ST0; RET
    for (int k = 0; k < 64; ++k) tangent.insert(tangent.end(), {0xD8, 0xC0});
    tangent.insert(tangent.end(), {0xD9, 0xF2, 0xDD, 0xD8, 0xC3});
    const Case cases[] = {
        {"tangent out of range", tangent},
        {"call into guest code", call_guest},
        // MOV EAX,[0x10]: a fault the interpreter reports
        {"fault", {0xD9, 0xE8, 0xA1, 0x10, 0x00, 0x00, 0x00, 0xC3}},
        // JMP to another block
        {"jump out", {0xE9, 0x00, 0x10, 0x00, 0x00}},
        {"return elsewhere", elsewhere},
    };
    for (const Case& c : cases) {
        const uint32_t entry = load(c.code);
        EXPECT_TRUE(m.translated(entry)) << c.what;
        double array[4] = {1, 2, 3, 4}, ref = 4;
        call(entry, array, &ref);
    }
    EXPECT_EQ(m.check_mismatches, 0u) << m.check_report;
}

// Accesses relative to ESP are checked once at entry when ESP's offset is known at every
// instruction: in a frame that just fits, a stored value reads back; in one that reaches
// below the stack, the store is skipped and the read gives 0, as in the interpreter.
TEST_F(NativeMachine, StackFramesCheckedAtEntry) {
    auto frame = [](uint32_t n) {  // SUB ESP, n; FLD1; FSTP [ESP]; FLD [ESP]; ADD ESP, n; RET
        Bytes b = {0x81, 0xEC};
        put32(b, n);
        b.insert(b.end(), {0xD9, 0xE8, 0xDD, 0x1C, 0x24, 0xDD, 0x04, 0x24, 0x81, 0xC4});
        put32(b, n);
        b.push_back(0xC3);
        return b;
    };
    double array[4] = {1, 2, 3, 4}, ref = 4;
    const uint32_t fits = load(frame(0xFF000)), below = load(frame(0xFFFF0));
    ASSERT_TRUE(m.translated(fits) && m.translated(below));
    const CallResult inside = call(fits, array, &ref);
    EXPECT_TRUE(inside.ok) << inside.error;
    EXPECT_EQ(inside.value, 1.0);
    const CallResult outside = call(below, array, &ref);
    EXPECT_TRUE(outside.ok) << outside.error;
    EXPECT_EQ(outside.value, 0.0);
    EXPECT_EQ(m.check_mismatches, 0u) << m.check_report;
}

// Accesses through a pointer into the argument copies: inside one argument they reach it,
// across two or past the last they are skipped, whether the arguments lie back to back or
// an empty array leaves a gap between them. The same accesses through a pointer into the
// stack reach it.
TEST_F(NativeMachine, AccessesAroundArgumentCopiesAgree) {
    const Bytes pointers[] = {{0x8B, 0x4C, 0x24, 0x04}, {0x8D, 0x4C, 0x24, 0xC0}};  // MOV ECX,[ESP+4] / LEA ECX,[ESP-64]
    struct Access { const char* what; Bytes load, store; };
    const Access forms[] = {
        {"double", {0xDD, 0x41}, {0xDD, 0x59}},        // FLD / FSTP QWORD [ECX+d]
        {"dword", {0xDB, 0x41}, {0xDB, 0x59}},         // FILD / FISTP DWORD [ECX+d]
        {"word", {0x66, 0x8B, 0x41}, {0x66, 0x89, 0x41}},  // MOV AX, [ECX+d] / MOV [ECX+d], AX
    };
    const int8_t offsets[] = {0, 2, 4, 6, 8, 12, 14, 16, 22, 24, 28, 30, 32, -2, -4, -8};
    for (const Bytes& pointer : pointers) for (const Access& f : forms) {
        for (int8_t d : offsets) {
            // The pointer into ECX; FLD1; OR AX,0x1234; store; load; FLD1 when the load was a
            // word one; RET.
            Bytes code = pointer;
            code.insert(code.end(), {0xD9, 0xE8, 0x66, 0x0D, 0x34, 0x12});
            if (f.store[0] == 0x66) code.insert(code.end(), {0xDD, 0xD8});  // the word store keeps AX
            code.insert(code.end(), f.store.begin(), f.store.end());
            code.push_back(uint8_t(d));
            code.insert(code.end(), f.load.begin(), f.load.end());
            code.push_back(uint8_t(d));
            if (f.load[0] == 0x66) code.insert(code.end(), {0xD9, 0xE8});
            code.push_back(0xC3);
            const uint32_t entry = load(code);
            ASSERT_TRUE(m.translated(entry)) << f.what << " " << int(d);
            double a = 1.5, b = -2, c[2] = {3, 4}, e = 5;
            const CallResult together =
                m.call(entry, std::vector<CallArg>{CallArg::ref(&a), CallArg::ref(&b), CallArg::array(c, 2)});
            const CallResult apart =
                m.call(entry, std::vector<CallArg>{CallArg::ref(&a), CallArg::array(nullptr, 0), CallArg::ref(&e)});
            EXPECT_TRUE(together.ok && apart.ok) << f.what << " " << int(d) << ": " << together.error;
            m.code_free(m.host(entry));
        }
    }
    EXPECT_EQ(m.check_mismatches, 0u) << m.check_report;
}

}  // namespace
