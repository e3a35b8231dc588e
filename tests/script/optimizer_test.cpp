// The optimiser's rewrites, each on a small script, and its renumbering and liveness.
#include "script_fixture.h"

#include <algorithm>
#include <map>

namespace {

struct ShapeCase {
    const char* text;
    const char* listing;  // instructions after the entry label
};

class OptimizerShapes : public ScriptTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(OptimizerShapes, Rewrite) {
    const ShapeCase& s = GetParam();
    EXPECT_EQ(ir_of(s.text), std::string("NUL L0\n") + s.listing) << s.text;
}

const ShapeCase kShapes[] = {
    // identities
    {"(A) A*2", "+ T0, A+0, A+0\n"},
    {"(A) 2*A", "+ T0, A+0, A+0\n"},
    {"(A) A/4", "* T0, A+0, C0=0.25\n"},
    {"(A) A/0.5", "+ T0, A+0, A+0\n"},
    {"(A) A/0", "* T0, A+0, C0=inf\n"},
    {"(A) 0*A", "MOV T0, C0=0\n"},
    {"(A) A*-1", "NEGMOV T0, A+0\n"},
    {"(A) A/-1", "NEGMOV T0, A+0\n"},
    {"(A) A*1+0", "MOV T0, A+0\n"},
    {"(A) A/1-0", "MOV T0, A+0\n"},
    {"(A) 0-A", "NEGMOV T0, A+0\n"},
    {"(A) A-A", "MOV T0, C0=0\n"},
    {"(A) A!=0", "NEQU0 T0, A+0\n"},
    {"(A) A&&0", "MOV T0, C0=0\n"},
    {"(A) 3&&A", "NEQU0 T0, A+0\n"},
    {"(A) A||3", "MOV T0, C0=1\n"},
    {"(A) 0||A", "NEQU0 T0, A+0\n"},
    {"(A) POW(1,A)", "MOV T0, C0=1\n"},
    {"(A) POW(A,2)", "* T0, A+0, A+0\n"},
    {"(A) A^1", "MOV T0, A+0\n"},
    {"(A) POW(A,0)", "MOV T0, C0=1\n"},
    {"(A) POW(A,0.5)", "SQRT T0, A+0\n"},
    {"(A) POW(A,-1)", "/ T0, C0=1, A+0\n"},
    {"(A) ATAN2(A,1)", "ATAN T0, A+0\n"},
    // constants: negated, merged, dropped
    {"(A) A*-(3)", "* T0, A+0, C0=-3\n"},
    {"(A) A*3+3", "* T0, A+0, C0=3\n+ T0, T0, C0=3\n"},
    // a comparison's result needs no truth test
    {"(A) (A<1)!=0", "< T0, A+0, C0=1\n"},
    // folding: conditions, indices, operations
    {"()2^10", "MOV T0, C0=1024\n"},
    {"()IF(1) X=2; ELSE X=3; X", "MOV T0, C0=2\n"},
    {"(A[4]) A[1+1]=5; A[2]", "MOV P+0[2], C0=5\nMOV T0, P+0[2]\n"},
    {"(A[4]) A[1.9]*=2; 1", "+ P+0[1], P+0[1], P+0[1]\nMOV T0, C0=1\n"},
    {"(A[4]) A[7-1]=5; 1", "POKE P+0[0], C0=6, C2=5\nMOV T0, C1=1\n"},
    // copies propagate, results go straight to their destination, dead code goes
    {"(A) B=A; C=B*3; C", "* T0, A+0, C0=3\n"},
    {"(&R,A,B) T=A*B; R=T;", "* P+0[0], A+4, A+12\n"},
    {"(A) X=A*3; RND; 5", "MOV T0, C0=5\n"},
    // the last instruction keeps the result
    {"(A) X=A*2; Y=3; X", "+ T0, A+0, A+0\n"},
    {"(A[4],I) X=A[I]; A[2]=7; X", "PEEK T0, P+0[0], A+4\nMOV P+0[2], C0=7\nMOV T0, T0\n"},
    // jumps: inverted branch, jump to the next instruction, unreachable code, unused labels
    {"()L: X=X+1; IF(X<5) GOTO L; X", "NUL L1\n+ T2, T2, C0=1\n< T1, T2, C1=5\nIF1 L1, T1\nMOV T0, T2\n"},
    {"()GOTO L; X=1; L: 2", "MOV T0, C0=2\n"},
    {"()DO{X=X+1;}WHILE(X<5);", "NUL L1\n+ T1, T1, C0=1\n< T0, T1, C1=5\nIF1 L1, T0\n"},
    {"()DO X=X+1; WHILE(X<5);", "NUL L1\n+ T1, T1, C0=1\n< T0, T1, C1=5\nIF1 L1, T0\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, OptimizerShapes, ::testing::ValuesIn(kShapes));

TEST_F(ScriptTest, UnusedConstantsLeaveThePool) {
    ASSERT_TRUE(script_compile("(A) A*2+A*3-A*3")) << script_error();
    EXPECT_EQ(script_compiler().pool, (std::vector<double>{3}));
}

TEST_F(ScriptTest, RenumberingKeepsTheLastWrittenTemporariesLowest) {
    std::string text = "(A) ";
    std::string sum;
    for (int i = 1; i <= 20; ++i) {
        text += "B" + std::to_string(i) + "=A*" + std::to_string(i + 1) + "+RND;";
        sum += (i > 1 ? "*B" : "B") + std::to_string(i);
    }
    ASSERT_TRUE(script_compile(text + sum)) << script_error();
    const ScriptCompiler& c = script_compiler();
    // Temporaries in order of their last write, from the end of the code.
    std::vector<uint32_t> order;
    std::map<uint32_t, bool> seen;
    for (size_t i = c.code.size(); i-- > 0;) {
        const IrOperand d = c.code[i].dest;
        if (c.code[i].opcode == IrOpcode::NUL || !d.is(OperandKind::Temp) || seen[temp_slot(d)]) continue;
        seen[temp_slot(d)] = true;
        order.push_back(temp_slot(d));
    }
    ASSERT_GE(order.size(), 20u);
    for (uint32_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k);
}

TEST_F(ScriptTest, AComputedReadKeepsEarlierElementStores) {
    const char* text = "(A[4],I) A[2]=5; X=A[I]; A[2]=7; X";
    ASSERT_TRUE(script_compile(text)) << script_error();
    EXPECT_NE(ir_of(text).find("MOV P+0[2], C0=5"), std::string::npos) << ir_of(text);
    const auto r = ir_run(script_compiler(), {{0, {0, 0, 0, 0}, nullptr}, {2, {}, nullptr}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, 5.0);
    EXPECT_EQ(r->args[0].elements[2], 7.0);
}

TEST_F(ScriptTest, LivenessFollowsJumpsAndSeesMemoryAtTheEnd) {
    ASSERT_TRUE(script_parse("(&R,A) X=A; L: IF(X) GOTO M; R=X; M: X")) << script_error();
    const ScriptCompiler& c = script_compiler();
    // The MOV writing X is instruction 1; X is read on both paths.
    EXPECT_TRUE(ir_live_after(c, 1, c.code[1].dest));
    // A store through a reference is live when the code ends without reading it.
    size_t store = 0;
    for (size_t i = 0; i < c.code.size(); ++i)
        if (c.code[i].dest.is(OperandKind::ArgPointer)) store = i;
    ASSERT_NE(store, 0u);
    EXPECT_TRUE(ir_live_after(c, store, c.code[store].dest));
    EXPECT_FALSE(ir_live_after(c, store, temp_operand(999)));
}

}  // namespace
