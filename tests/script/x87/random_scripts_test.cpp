// Random scripts through compile, emission and the machine: emitted code never faults
// (only the instruction budget may stop it), and both zero-test forms agree.
#include "platform/ia32/machine.h"
#include "script/compiler.h"
#include "script/script_call.h"
#include "script/script_runtime.h"
#include "script/x87_emit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

using ia32::CallArg;

namespace {

// Generates random scripts from a fixed seed and runs them through compile, code taking and
// script_call. ScriptGen is fully deterministic for a given seed, so every run of the tests sees
// the same 1500 scripts. The first test runs each script twice, differing only in cpu_features bit
// 15, and requires bit-identical results, B and C. The second test runs each script once under the
// Check engine with edge-case arguments. It requires no new mismatches and translation of more
// than 95% of the compiled scripts. Both tests set the budget to 200000 and restore the default
// budget afterwards.
class ScriptGen {
public:
    explicit ScriptGen(uint32_t seed) : rng_(seed) {}

    std::string script() {
        // Every script declares the four parameters in the order both tests pass them: value,
        // reference, 4-element array, value. The locals start at fixed values, and I=2 keeps C[I]
        // inside the array until a statement changes I.
        std::string s = "(A,&B,C[4],D)X=0;Y=1;Z=-1;I=2;";
        // Between 1 and 6 top-level statements.
        const int n = 1 + pick(6);
        for (int k = 0; k < n; ++k) s += statement(2);
        s += pick(2) ? "RETURN " + expr(3) + ";" : expr(3);
        return s;
    }

private:
    // n must be positive; the result lies in 0..n-1.
    int pick(int n) { return int(rng_() % uint32_t(n)); }

    std::string var() {
        static const char* names[] = {"A", "B", "D", "X", "Y", "Z", "C[1]", "C[I]"};
        return names[pick(8)];
    }

    // At depth 0 this always returns a leaf; otherwise it returns a leaf one time in three.
    // Integer leaves range over -2..4, from pick(7)-2.
    std::string expr(int depth) {
        if (depth == 0 || pick(3) == 0) {
            switch (pick(5)) {
            case 0: return std::to_string(pick(7) - 2);
            case 1: return "0.5";
            case 2: return "RND";
            default: return var();
            }
        }
        static const char* binary[] = {"+", "-", "*", "/", "%", "<", "<=", ">", ">=", "==", "!=", "&&", "||", "^"};
        static const char* unary[] = {"ABS", "SGN", "UNIT", "FLOOR", "CEIL", "INT", "SIN", "COS", "TAN",
                                      "ASIN", "ACOS", "ATAN", "SQRT", "EXP", "FACT", "LOG", "-"};
        static const char* pair[] = {"POW", "MIN", "MAX", "FMOD", "ATAN2", "LOG"};
        // Each pick bound must equal its table's length (14, 17 and 6), or names past the end
        // would be read.
        switch (pick(3)) {
        case 0: return "(" + expr(depth - 1) + binary[pick(14)] + expr(depth - 1) + ")";
        case 1: return std::string(unary[pick(17)]) + "(" + expr(depth - 1) + ")";
        default: return std::string(pair[pick(6)]) + "(" + expr(depth - 1) + "," + expr(depth - 1) + ")";
        }
    }

    std::string statement(int depth) {
        // At depth 0 only an assignment is chosen, so IF, FOR and WHILE nest at most two levels
        // below script().
        switch (depth > 0 ? pick(6) : 0) {
        case 0:
        case 1: {
            static const char* ops[] = {"=", "+=", "-=", "*=", "/=", "%="};
            const std::string v = var();
            // Compound operators go only to the parameters A, B, D and C[...]; X, Y and Z only
            // ever get plain "=".
            const bool declared = v == "A" || v == "B" || v == "D" || v.rfind("C[", 0) == 0;
            return v + (declared ? ops[pick(6)] : "=") + expr(2) + ";";
        }
        case 2: return "IF(" + expr(2) + ")" + statement(depth - 1) + (pick(2) ? "ELSE " + statement(depth - 1) : "");
        case 3: return "I=" + std::to_string(pick(4)) + ";";
        // The bound is 0 to 4, so a FOR body runs at most four times.
        case 4: return "FOR(K=0;K<" + std::to_string(pick(5)) + ";K++){" + statement(depth - 1) + "}";
        // The body ends in BREAK, so a WHILE runs its body at most once.
        default: return "WHILE(" + expr(1) + "){" + statement(depth - 1) + "BREAK;}";
        }
    }

    std::mt19937 rng_;
};

// Holds what one run leaves behind: the return value, the referenced B and the array C.
struct Outcome {
    bool compiled = false, ok = false;
    double result = 0, b = 0, c[4] = {};
    std::string error;
};

// Compiler and runtime are reset before every run, so both feature settings start from the same
// runtime state. B and C get the same starting values each time. When compilation fails, compiled
// stays false and nothing runs.
Outcome compile_and_run(const std::string& text, uint32_t features) {
    Outcome o;
    script_compiler().reset();
    script_runtime().reset();
    script_runtime().cpu_features = features;
    if (!script_compile(text)) return o;
    o.compiled = true;
    uint32_t size;
    uint8_t* block = script_take_code(size);
    o.b = 0.25;
    o.c[0] = 1;
    o.c[1] = -2;
    o.c[2] = 0.5;
    o.c[3] = 3;
    const ia32::CallResult r =
        script_call(block, {CallArg::val(1.5), CallArg::ref(&o.b), CallArg::array(o.c, 4), CallArg::val(-0.75)});
    o.ok = r.ok;
    o.result = r.value;
    o.error = r.error;
    script_code_free(block);
    return o;
}

// Compares bit patterns, so a NaN matches an identical NaN and -0.0 does not match 0.0.
bool same(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

TEST(RandomScripts, NeverFaultAndBothZeroTestsAgree) {
    ia32::machine().budget = 200000;
    ScriptGen gen(12345);
    int compiled = 0;
    for (int k = 0; k < 1500; ++k) {
        const std::string text = gen.script();
        // The two runs differ only in feature bit 15.
        const Outcome a = compile_and_run(text, 1u << 15);
        const Outcome b = compile_and_run(text, 0);
        ASSERT_EQ(a.compiled, b.compiled) << text;
        if (!a.compiled) continue;
        ++compiled;
        // A run stopped by the budget has only its message checked, and the second run is not
        // compared.
        if (!a.ok) {
            EXPECT_EQ(a.error, "ERROR: script stopped after 200000 instructions") << text;
            continue;
        }
        ASSERT_TRUE(b.ok) << text << ": " << b.error;
        EXPECT_TRUE(same(a.result, b.result)) << text << ": " << a.result << " vs " << b.result;
        EXPECT_TRUE(same(a.b, b.b)) << text;
        for (int e = 0; e < 4; ++e) EXPECT_TRUE(same(a.c[e], b.c[e])) << text;
    }
    EXPECT_GT(compiled, 1000);
    ia32::machine().budget = ia32::Machine::kDefaultBudget;
    script_runtime().reset();
}

// The same random scripts in the interpreter and as translated code, with arguments that
// reach edge cases (zero, negatives, huge values, NaN): everything they leave behind must be
// identical, and nearly all of them must actually run translated.
TEST(RandomScripts, InterpreterAndTranslatedCodeAgree) {
    ia32::Machine& m = ia32::machine();
    const ia32::Engine saved = m.engine;
    const uint64_t mismatches = m.check_mismatches;
    m.engine = ia32::Engine::Check;
    m.budget = 200000;
    ScriptGen gen(777);
    const double values[] = {1.5, 0, -3, 1e300, std::numeric_limits<double>::quiet_NaN()};
    int compiled = 0, translated = 0;
    for (int k = 0; k < 1500; ++k) {
        const std::string text = gen.script();
        script_compiler().reset();
        script_runtime().reset();
        if (!script_compile(text)) continue;
        ++compiled;
        uint32_t size;
        uint8_t* block = script_take_code(size);
        // The bool adds as 0 or 1.
        translated += m.translated(script_code_address(block));
        // k rotates through values, so every edge value in turn reaches A, B and C[2].
        double b = values[k % 5], c[4] = {1, -2, values[(k + 1) % 5], 3};
        // The result is not checked here; the Check engine counts any disagreement in
        // check_mismatches.
        script_call(block, {CallArg::val(values[(k + 2) % 5]), CallArg::ref(&b), CallArg::array(c, 4),
                            CallArg::val(-0.75)});
        script_code_free(block);
    }
    EXPECT_EQ(m.check_mismatches, mismatches) << m.check_report;
    EXPECT_GT(compiled, 1000);
    // Integer division: with 1200 compiled, translated must exceed 1140.
    EXPECT_GT(translated, compiled * 95 / 100);
    m.engine = saved;
    m.budget = ia32::Machine::kDefaultBudget;
    script_runtime().reset();
}

}  // namespace
