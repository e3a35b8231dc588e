// What scripts compute, run by the reference interpreter on the optimised code (and, where
// the unoptimised code already ends with a value, on that too: both must agree).
#include "script_fixture.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();

// One table row: the script text, the value arguments in parameter order, and the expected result.
struct ValueCase {
    const char* text;
    std::vector<double> args;  // value parameters only
    double expected;
};

// Infinite results are compared exactly, since subtracting infinities gives NaN. Finite results
// may differ by 1e-9 times the larger of 1 and the expected value, so 1500.5 allows about 1.5e-6.
void expect_value(double got, double expected, const char* text) {
    if (std::isinf(expected)) EXPECT_EQ(got, expected) << text;
    else EXPECT_NEAR(got, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << text;
}

// Builds value-only arguments, with no elements and no host function.
std::vector<IrArg> values(const std::vector<double>& v) {
    std::vector<IrArg> args;
    for (double x : v) args.push_back(IrArg{x, {}, nullptr});
    return args;
}

class ScriptValues : public ScriptTest, public ::testing::WithParamInterface<ValueCase> {};

// script_parse gives the unoptimised code and script_compile the optimised code. ir_run returns
// nothing when the unoptimised code does not end with a value, so that run is checked only when it
// gives one. The optimised run must always give one.
TEST_P(ScriptValues, Compute) {
    const ValueCase& v = GetParam();
    ASSERT_TRUE(script_parse(v.text)) << v.text << ": " << script_error();
    const auto unoptimised = ir_run(script_compiler(), values(v.args));
    if (unoptimised) expect_value(unoptimised->value, v.expected, v.text);
    ASSERT_TRUE(script_compile(v.text)) << v.text << ": " << script_error();
    const auto result = ir_run(script_compiler(), values(v.args));
    ASSERT_TRUE(result) << v.text;
    expect_value(result->value, v.expected, v.text);
}

// Worked rows: each % row equals fmod plus the divisor's magnitude when fmod is negative, so 7%-3
// is 1 and (-7)%3 is -1+3 = 2. The six comparisons give 1+2+32 = 35 at (1,2) and 2+8+16 = 26 at
// (2,2). The WHILE row adds 1, 2, 4 and 5, skipping 3 and leaving at 6, for 12. Quoted names
// ignore case, and (PI) PI returns pi, not the argument.
const ValueCase kValues[] = {
    {"()X=1;", {}, 1},
    {"X=1;", {}, 1},
    {"(A) A*2", {3}, 6},
    {"(a) RETURN a*2; a", {3}, 6},
    {"()-2^2", {}, -4},
    {"()3*-2^2", {}, 12},
    {"()2^3^2", {}, 64},
    {"()1-2-3", {}, -4},
    {"()1+2*3-4/2", {}, 5},
    {"()7%-3", {}, 1},
    {"()-7%3", {}, -1},  // a leading "-" is 0 - (7 % 3)
    {"()(-7)%3", {}, 2},
    {"()FMOD(-7,3)", {}, -1},
    {"()INT(-2.7)", {}, -2},
    {"()FLOOR(-2.7)", {}, -3},
    {"()CEIL(-2.7)", {}, -2},
    {"()UNIT(0)+UNIT(-3)*10+UNIT(2)*100", {}, 100.5},
    {"()SGN(0)+SGN(-3)*10+SGN(2)*100", {}, 90},
    {"()SQR(9)+SQRT(16)", {}, 7},
    {"()FACT(0)", {}, 1},
    {"()FACT(5)", {}, 120},
    {"()FACT(-1)", {}, kInf},
    {"()FACT(171)", {}, kInf},
    {"()LOG(8,2)", {}, 3},
    {"()LOG(EXP(2))", {}, 2},
    {"()ATAN2(1,0)", {}, kPi / 2},
    {"()ATAN(1)*4+ATN(1)*4", {}, 2 * kPi},
    {"()ASIN(1)+ACOS(1)", {}, kPi / 2},
    {"()sin(pi/2)+COS(0)+TAN(0)", {}, 2},
    {"()ABS(-3)+MIN(2,5)+MAX(2,5)", {}, 10},
    {"()1.5E3+.5", {}, 1500.5},
    {"(A,B) (A<B)+(A<=B)*2+(A>B)*4+(A>=B)*8+(A==B)*16+(A!=B)*32", {1, 2}, 35},
    {"(A,B) (A<B)+(A<=B)*2+(A>B)*4+(A>=B)*8+(A==B)*16+(A!=B)*32", {2, 2}, 26},
    {"(A,B) (A&&B)+(A||B)*2", {0, 3}, 2},
    {"(A,B) (A&&B)+(A||B)*2", {4, 3}, 3},
    {"(A,B) A*-B+A--B", {3, 2}, -1},
    {"(A) A; -1", {5}, 4},  // a statement starting with an operator continues the last one
    {"(A) A+1; IF(A) B=2;", {5}, 6},
    {"()X=1;-2", {}, -2},
    {"(A) X=A; X*=3; X-=1; X/=2; X%=3; X", {5}, 1},
    {"(A) X=A; X++; X++; X--; X", {5}, 6},
    {"()A=1;B=A;", {}, 1},
    {"(N) S=0; FOR(I=1;I<=N;I++) S+=I; S", {10}, 55},
    {"(N) I=0; S=0; WHILE(I<N) {I++; IF(I==3) CONTINUE; IF(I==6) BREAK; S+=I;} S", {10}, 12},
    {"(N) I=0; S=0; DO {I++; IF(I%2) CONTINUE; S+=I;} WHILE(I<N); S", {6}, 12},
    {"(N) S=0; FOR(I=0;I<N;I++) {IF(I==2) CONTINUE; S+=I;} S", {5}, 8},
    {"()S=0; FOR(I=0;I<3;I++) FOR(J=0;J<3;J++) {IF(J==1) BREAK; S+=1;} S", {}, 3},
    {"()S=0; FOR(I=0,J=10;I<3;I++,J--) S+=J; S", {}, 27},
    {"()X=0; L: X=X+1; IF(X<5) GOTO L; X", {}, 5},
    {"()X=1; GOTO L; X=2; L: X", {}, 1},
    {"(A) IF(A<0) R=-1; ELSE IF(A==0) R=0; ELSE R=1; R", {-3}, -1},
    {"(A) IF(A<0) R=-1; ELSE IF(A==0) R=0; ELSE R=1; R", {0}, 0},
    {"(A) IF(A<0) R=-1; ELSE IF(A==0) R=0; ELSE R=1; R", {7}, 1},
    {"(A) IF(A) {B=1; C=2;} ELSE {B=3; C=4;} B*10+C", {1}, 12},
    {"()X=0; DO{X=X+1;}WHILE(X<5);", {}, 0},
    {"()X=0; DO X=X+1; WHILE(X<5); X", {}, 5},
    {"()ENUM{A,B=5,C} A+B+C", {}, 11},
    {"()ENUM{A=-2,B} A*10+B", {}, -21},
    {"(A) // comment\n A /* block */ *2", {4}, 8},
    {"(X) RETURN/**/X;", {4}, 4},
    {"()\"my var\"=3; \"MY VAR\"*2", {}, 6},
    {"(A) IF(1) X=2; ELSE X=3; X+A", {1}, 3},
    {"(IFX,DOSE) IFX+DOSE", {1, 2}, 3},
    {"(PI) PI", {2}, kPi},
};

INSTANTIATE_TEST_SUITE_P(Table, ScriptValues, ::testing::ValuesIn(kValues));

// Reference arguments carry their value in elements[0] and get the result back there: X = 0.5*4+1
// = 3, Y = 0.25*8+2 = 4 and U = 1-0.2 = 0.8. V is never assigned and stays 0.7.
TEST_F(ScriptTest, ReferenceParametersAreWrittenBack) {
    ASSERT_TRUE(script_compile("(&X,&Y,&U,&V,A,B,C,D) X=X*C+A; Y=Y*D+B; U=1-U;")) << script_error();
    std::vector<IrArg> args = {{0, {0.5}, nullptr}, {0, {0.25}, nullptr}, {0, {0.2}, nullptr},
                               {0, {0.7}, nullptr}, {1, {}, nullptr},     {2, {}, nullptr},
                               {4, {}, nullptr},    {8, {}, nullptr}};
    const auto r = ir_run(script_compiler(), args);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, 0.0);  // the last instruction stores through a reference
    EXPECT_DOUBLE_EQ(r->args[0].elements[0], 3.0);
    EXPECT_DOUBLE_EQ(r->args[1].elements[0], 4.0);
    EXPECT_DOUBLE_EQ(r->args[2].elements[0], 0.8);
    EXPECT_DOUBLE_EQ(r->args[3].elements[0], 0.7);
}

// With I = 1 and K = 3, A[1] becomes 3, then 5, then 5*A[3] = 20, and A[0]++ turns 1 into 2. The
// result reads A[1] again.
TEST_F(ScriptTest, ArraysWithConstantAndComputedIndices) {
    ASSERT_TRUE(script_compile("(A[4],I) ENUM{K=3} A[I]=3; A[I]+=2; A[I]*=A[K]; A[0]++; A[I]")) << script_error();
    const auto r = ir_run(script_compiler(), {{0, {1, 2, 3, 4}, nullptr}, {1, {}, nullptr}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, 20.0);
    EXPECT_EQ(r->args[0].elements, (std::vector<double>{2, 20, 3, 4}));
}

// The host function weighs its three arguments by 100, 10 and 1, so F(1,2,3) is 123 and the script
// returns 1230. Bound engine functions are called the same way, so GET_CHAN(3) gives 3.5.
TEST_F(ScriptTest, FunctionParametersAndBindingsAreCalledWithTheirArguments) {
    ASSERT_TRUE(script_compile("(F(,,),X) F(X,2,3)*10")) << script_error();
    const ScriptHostFunction f = [](const double* a) { return a[0] * 100 + a[1] * 10 + a[2]; };
    auto r = ir_run(script_compiler(), {{0, {}, f}, {1, {}, nullptr}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, 1230.0);

    engine_functions().set(EngineFunction::GetChan, [](const double* a) { return a[0] + 0.5; });
    script_set_bindings(engine_bindings, kEngineBindingCount);
    ASSERT_TRUE(script_compile("()GET_CHAN(3)+CLEAR(1,2)")) << script_error();
    r = ir_run(script_compiler(), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, 3.5);  // CLEAR has no host function installed: 0
}

// The argument 21 comes back doubled as 42, so GATHER names the parameter and not the engine
// binding.
TEST_F(ScriptTest, AParameterHidesABindingOfTheSameName) {
    script_set_bindings(engine_bindings, kEngineBindingCount);
    ASSERT_TRUE(script_compile("(GATHER) GATHER*2")) << script_error();
    const auto r = ir_run(script_compiler(), {{21, {}, nullptr}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, 42.0);
}

// Trace of the first step: 2*214013 + 5062022 = 5490048, and 5490048 >> 17 is 41, giving 41/32768.
// The second script sees that same first step again, negated.
TEST_F(ScriptTest, RandomValuesFollowTheSharedGenerator) {
    ASSERT_TRUE(script_compile("()RND")) << script_error();
    const auto r = ir_run(script_compiler(), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, 0.001251220703125);  // first step from seed 2: 41 / 32768
    ASSERT_TRUE(script_compile("()X=-RND; X")) << script_error();
    EXPECT_EQ(ir_run(script_compiler(), {})->value, -0.001251220703125);
}

}  // namespace
