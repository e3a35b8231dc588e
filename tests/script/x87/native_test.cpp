// Translated script code against the interpreter: every call runs in both (Check mode) and
// must leave the same result, arguments, bound objects, random state and error behind.
#include "platform/ia32/layout.h"
#include "platform/ia32/machine.h"
#include "script/bindings.h"
#include "script/compiler.h"
#include "script/script_call.h"
#include "script/script_runtime.h"
#include "script/x87_emit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using ia32::CallArg;

namespace {

ia32::Machine& m() { return ia32::machine(); }

double bound_value = 0.25;
double bound_array[6] = {1, 2, 3, 4, 5, 6};
double twice_plus(const double* a) { return 2 * a[0] + a[1]; }
const ScriptBinding kBindings[] = {
    {"G", nullptr, &bound_value},
    {"T[6]", nullptr, bound_array},
    {"TWICE(,)", twice_plus, nullptr},
};

class Native : public ::testing::Test {
protected:
    void SetUp() override {
        script_compiler().reset();
        ASSERT_TRUE(script_runtime_init());
        script_runtime().reset();
        saved_ = m().engine;
        m().engine = ia32::Engine::Check;
        mismatches_ = m().check_mismatches;
    }
    void TearDown() override {
        EXPECT_EQ(m().check_mismatches, mismatches_) << m().check_report;
        m().engine = saved_;
        m().budget = ia32::Machine::kDefaultBudget;
        script_set_bindings(nullptr, 0);
        script_runtime().reset();
    }

    struct Outcome {
        ia32::CallResult r;
        bool translated = false;
    };
    static Outcome run(const std::string& text, std::vector<CallArg> args = {}) {
        Outcome o;
        script_compiler().reset();
        script_set_bindings(kBindings, 3);
        if (!script_compile(text)) {
            ADD_FAILURE() << text << ": " << script_error();
            return o;
        }
        uint32_t size;
        uint8_t* block = script_take_code(size);
        o.translated = m().translated(script_code_address(block));
        o.r = script_call(block, args);
        script_code_free(block);
        return o;
    }

    ia32::Engine saved_ = ia32::Engine::Native;
    uint64_t mismatches_ = 0;
};

TEST_F(Native, EveryKindOfScriptIsTranslatedAndAgrees) {
    const char* scripts[] = {
        "(A,&B,C[4],D) B=B+A*D; C[1]=C[2]-A; C[3]=SIN(A)*COS(D); B+C[0]",
        "(A) FLOOR(A)+CEIL(-A)+INT(A*3)+ABS(A)+SGN(A)+UNIT(A)",
        "(A) TAN(A)+ATAN(A)+ATAN2(A,2)+ASIN(A/9)+ACOS(A/9)+SQRT(ABS(A))",
        "(A) EXP(A/8)+LOG(ABS(A)+1)+LOG(ABS(A)+2,3)+POW(ABS(A),0.3)+FACT(ABS(A))",
        "(A) (A%3)+FMOD(A,0.7)+MIN(A,1)+MAX(A,-1)+(A<1)+(A>=2)+(A==A)+(A!=1)+(A&&1)+(A||0)",
        "(A) RND+RND+NRND+NRND+NRND",
        "(A) G=G+A; T[1]=T[2]*A; I=A; T[I]=T[I]+1; TWICE(A,G)+3*TWICE(T[1],A)",
        "(A,C[4]) S=0; FOR(K=0;K<4;K++){ S=S+C[K]*A; C[K]=S; } WHILE(S>1){ S=S/2; } S",
        "(A,C[4]) C[0]+=1; C[1]-=A; C[2]*=A; C[3]/=A; C[1]%=2; C[0]",
        "(A) TAN(A*1e30)+SIN(A*1e30)+COS(-A*1e30)",
    };
    const double values[] = {0.5, -2.25, 3, 0, 1e300, -0.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (const char* text : scripts) {
        for (double a : values) {
            double b = 1.5, c[4] = {1, -2, 0.5, 3};
            const std::string s = text;
            std::vector<CallArg> args{CallArg::val(a)};
            if (s.rfind("(A,&B", 0) == 0) args = {CallArg::val(a), CallArg::ref(&b), CallArg::array(c, 4), CallArg::val(a / 3)};
            else if (s.rfind("(A,C", 0) == 0) args.push_back(CallArg::array(c, 4));
            const Outcome o = run(text, args);
            EXPECT_TRUE(o.translated) << text;
            EXPECT_TRUE(o.r.ok) << text << ": " << o.r.error;
        }
    }
}

// Rounding down at the edges of the 64-bit integer range, of NaN, infinities and values
// just off an integer: the same integer (or the integer indefinite) in both machines, also
// with a rounding mode of the script's own in force.
TEST_F(Native, RoundingDownAgreesAtTheEdges) {
    const double values[] = {-0.5, -0.0, 0.0, 2.5, -2.5, -1e-310, 1e-310, 9223372036854774784.0,
                             -9223372036854775808.0, -9223372036854777856.0, 9223372036854775808.0, -1e30,
                             1e300, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 4503599627370495.5, -4503599627370495.5};
    for (double a : values) {
        for (const char* text : {"(A) FLOOR(A)", "(A) CEIL(A)+FLOOR(A*3)", "(A) FLOOR(A-FLOOR(A/2)*2)"}) {
            const Outcome o = run(text, {CallArg::val(a)});
            EXPECT_TRUE(o.translated) << text;
            EXPECT_TRUE(o.r.ok) << text << " " << a << ": " << o.r.error;
        }
    }
    m().control_word = 0x0E7F;  // rounding toward zero, 64-bit precision
    for (double a : values) {
        const Outcome o = run("(A) FLOOR(A*0.75)+A/3", {CallArg::val(a)});
        EXPECT_TRUE(o.r.ok) << a;
    }
    m().control_word = ia32::Machine::kDefaultControlWord;
}

// Computed indices far outside their arrays read zeros and write nothing, in both machines.
TEST_F(Native, IndicesFarOutsideArraysAreSkipped) {
    const double indices[] = {-1, 6, 7, 1e9, -1e9, 2147483647, -2147483648.0, 4294967296.0, 1e300,
                              std::numeric_limits<double>::quiet_NaN()};
    for (double index : indices) {
        double c[4] = {1, 2, 3, 4};
        const double before[6] = {1, 2, 3, 4, 5, 6};
        std::copy(before, before + 6, bound_array);
        const Outcome o = run("(I,C[4]) C[I]=7; T[I]=8; C[I]+T[I]", {CallArg::val(index), CallArg::array(c, 4)});
        ASSERT_TRUE(o.r.ok) << index << ": " << o.r.error;
        EXPECT_TRUE(o.translated);
        EXPECT_EQ(o.r.value, 0) << index;
        EXPECT_EQ(std::vector<double>(c, c + 4), std::vector<double>({1, 2, 3, 4})) << index;
        EXPECT_EQ(std::vector<double>(bound_array, bound_array + 6), std::vector<double>(before, before + 6)) << index;
    }
}

// A loop without end stops at exactly the same instruction whatever the budget: what it
// wrote before stopping is the same, and so is the message.
TEST_F(Native, HugeLoopsStopAtTheSameInstruction) {
    for (uint64_t budget : {0ull, 1ull, 2ull, 7ull, 30ull, 31ull, 32ull, 33ull, 101ull, 1000ull, 123457ull}) {
        m().budget = budget;
        double c[4] = {0, 0, 0, 0};
        const Outcome o = run("(C[4]) FOR(K=0;K<1e18;K++){ C[1]=C[1]+1; C[K%4]=K; } 1", {CallArg::array(c, 4)});
        EXPECT_TRUE(o.translated);
        EXPECT_FALSE(o.r.ok);
        EXPECT_EQ(o.r.error, "ERROR: script stopped after " + std::to_string(budget) + " instructions");
        EXPECT_EQ(o.r.instructions, budget);
    }
}

// Expressions nested as deep as the language allows, deeper than the x87 stack: both
// machines compute the same thing, whether or not the block could be translated.
TEST_F(Native, DeepNestingAgrees) {
    std::string sum = "A", calls = "A";
    for (int k = 0; k < 14; ++k) {
        sum = "(A*" + std::to_string(k) + "+" + sum + ")";
        calls = "SIN(" + calls + ")+COS(A-" + std::to_string(k) + ")";
    }
    for (const std::string& e : {sum, calls, sum + "*" + calls + "/(" + calls + "+" + sum + ")"}) {
        const Outcome o = run("(A) " + e, {CallArg::val(0.75)});
        EXPECT_TRUE(o.r.ok) << o.r.error;
    }
}

// Executable memory is never writable at the same time.
TEST_F(Native, NoMappingIsWritableAndExecutable) {
    const Outcome o = run("(A) SIN(A)*2", {CallArg::val(1)});
    ASSERT_TRUE(o.translated);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int lines = 0;
    while (std::getline(maps, line)) {
        ++lines;
        const std::string perms = line.substr(line.find(' ') + 1, 4);
        EXPECT_FALSE(perms[1] == 'w' && perms[2] == 'x') << line;
    }
    EXPECT_GT(lines, 0);
}

// The interpreter alone gives the same answers: the switch really chooses the machine.
TEST_F(Native, EachMachineRunsAlone) {
    for (ia32::Engine e : {ia32::Engine::Interpreter, ia32::Engine::Native}) {
        m().engine = e;
        double c[4] = {1, 2, 3, 4};
        const Outcome o = run("(A,C[4]) C[2]=SQRT(A); C[0]+C[2]", {CallArg::val(16), CallArg::array(c, 4)});
        EXPECT_TRUE(o.r.ok);
        EXPECT_EQ(o.r.value, 5);
        EXPECT_EQ(c[2], 4);
    }
}

}  // namespace
