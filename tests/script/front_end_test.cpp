// Front end: every message of the compiler with the text that causes it, parameter lists,
// bindings and the limits that keep bad input harmless.
#include "script_fixture.h"

#include <cstring>

namespace {

// One row of the message table: a script text and the exact error string its failed compile must
// leave.
struct MessageCase {
    const char* text;
    const char* message;
};

// Wraps "1" in the given number of extra parentheses after an empty parameter list; for example,
// nested(2) gives "()((1))".
std::string nested(int levels) {
    return "()" + std::string(levels, '(') + "1" + std::string(levels, ')');
}

// Runs the fixture's setup for each MessageCase row.
class ScriptMessages : public ScriptTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ScriptMessages, FailWithTheirMessage) {
    const MessageCase& m = GetParam();
    // A failed compile must return false, set the expected message and leave no instruction list
    // behind.
    EXPECT_FALSE(script_compile(m.text)) << m.text;
    EXPECT_STREQ(script_error(), m.message) << m.text;
    EXPECT_TRUE(script_compiler().code.empty());
}

// Several texts often give the same message, covering different ways to reach it. Arity messages
// name the built-ins by the names in their messages, so SQR reports SQRT, INT reports ROUND0, ATN
// reports ATAN, and a bare parenthesised pair reports NOP. The index in "bad syntax, param N"
// counts from zero: "(A,,B)" fails at param 1.
const MessageCase kMessages[] = {
    {"", "ERROR: no function defined"},
    {"()", "ERROR: no function defined"},
    {"(A) // nothing\n", "ERROR: no function defined"},
    {"(A", "ERROR: no function defined"},
    {"(A,,B) A", "ERROR: bad syntax, param 1"},
    {"(,A) A", "ERROR: bad syntax, param 0"},
    {"(A,) A", "ERROR: bad syntax, param 1"},
    {"(&&A) A", "ERROR: bad syntax, param 0"},
    {"(A,&B[2]) 1", "ERROR: bad syntax, param 1"},
    {"(&F(,)) 1", "ERROR: bad syntax, param 0"},
    {"(A[]) 1", "ERROR: bad syntax, param 0"},
    {"(A[0]) 1", "ERROR: bad syntax, param 0"},
    {"(A B) 1", "ERROR: bad syntax, param 0"},
    {"(F(1)) 1", "ERROR: bad syntax, param 0"},
    {"()1)", "ERROR: too many )"},
    {"()(1", "ERROR: not enough )"},
    {"()(((((((((((((((((1)))))))))))))))))", "ERROR: () nested > 16"},
    {"()GOTO L; 1", "ERROR: label L not found"},
    {"()GOTO M; GOTO L; 1", "ERROR: label M not found"},
    {"(A) IF(A) B=2;", "ERROR: missing return value"},
    {"(A) WHILE(A) A=A-1;", "ERROR: missing return value"},
    {"X=SIN(1);", "ERROR: missing return value"},
    {"()X", "ERROR: X undefined"},
    {"()X+=1;", "ERROR: X undefined"},
    {"()X++;", "ERROR: X undefined"},
    {"()F(1)", "ERROR: F undefined"},
    {"()GATHER(1,2)", "ERROR: GATHER undefined"},
    {"()!1", "ERROR: ! undefined"},
    {"(){1}", "ERROR: { undefined"},
    {"()SIN()", "ERROR: Blank param"},
    {"()()", "ERROR: Blank param"},
    {"(F(,)) F(1,)", "ERROR: Blank param"},
    {"()MIN(;,1)", "ERROR: Blank param"},
    {"()SQR(1,2)", "ERROR: SQRT doesn't take 2 params"},
    {"()INT(1,2)", "ERROR: ROUND0 doesn't take 2 params"},
    {"()ATN(1,2)", "ERROR: ATAN doesn't take 2 params"},
    {"()POW(1)", "ERROR: POW doesn't take 1 param"},
    {"()LOG(1,2,3)", "ERROR: LOG doesn't take 3 params"},
    {"()(1,2)+1", "ERROR: NOP doesn't take 2 params"},
    {"(F(,)) F(1)", "ERROR: F doesn't take 1 param"},
    {"(A) A%", "ERROR: %% missing parameter"},
    {"(A) A^", "ERROR: POW missing parameter"},
    {"(A) A||;", "ERROR: || missing parameter"},
    {"()BREAK;", "ERROR: BREAK not allowed outside loop"},
    {"()CONTINUE;", "ERROR: CONTINUE not allowed outside loop"},
    {"(A) WHILE(A) RETURN (BREAK;);", "ERROR: BREAK not allowed outside loop"},
    {"() WHILE(1) { RETURN BREAK; }", "ERROR: BREAK not allowed outside loop"},
    {"() WHILE(1) { RETURN CONTINUE; }", "ERROR: CONTINUE not allowed outside loop"},
    {"() WHILE(1) RETURN BREAK;", "ERROR: BREAK not allowed outside loop"},
    {"()DO", "ERROR: DO needs statement"},
    {"()DO X=1", "ERROR: DO needs statement"},
    {"()DO X=1;", "ERROR: DO needs WHILE"},
    {"()DO X=1; WHILE(1,2);", "ERROR: DO takes 1 param"},
    {"()DO X=1; WHILE(X)", "ERROR: missing ; after WHILE"},
    {"()ENUM{A=1 B} 1", "ERROR: ENUM syntax incorrect"},
    {"()ENUM{A=} 1", "ERROR: ENUM syntax incorrect"},
    {"()ENUM{A", "ERROR: ENUM syntax incorrect"},
    {"()FOR(I=0;I<5) X=1;", "ERROR: FOR needs 3 fields"},
    {"()FOR(I=0;I<5;I++)", "ERROR: FOR needs statement"},
    {"()GOTO;", "ERROR: GOTO needs label"},
    {"()IF(1,2) X=1;", "ERROR: IF takes 1 param"},
    {"()IF(1)", "ERROR: IF needs statement"},
    {"()IF(1) X", "ERROR: IF needs statement"},
    {"()IF(1) X=1; ELSE", "ERROR: ELSE needs statement"},
    {"()RETURN (1,2);", "ERROR: RETURN ',' invalid syntax"},
    {"()WHILE(1,2) X=1;", "ERROR: WHILE takes 1 param"},
    {"()WHILE(1)", "ERROR: WHILE needs statement"},
    {"(A[4]) A[]", "ERROR: Blank param in []"},
    {"(A[4]) A[4]", "ERROR: array index out of bounds"},
    {"(A[4]) A[-1]", "ERROR: array index out of bounds"},
    {"(A[4]) ENUM{K=4} A[K]", "ERROR: array index out of bounds"},
    {"(A) A[0]", "ERROR: array index out of bounds"},
    {"(F(,)) F=1;", "ERROR: F can't be used as variable"},
    {"()X=1", "ERROR: missing ;"},
    {"(A) A(1)", "ERROR: A can't be used as function"},
    {"()ENUM{E} E=1;", "ERROR: name conflict: E"},
    {"()X=;", "ERROR: blank function"},
    {"():1", "ERROR: : needs label"},
    // Messages of our own for what the language leaves undefined.
    {"(A,I) A[I]", "ERROR: A is not an array"},
    {"(A) A=;", "ERROR: blank value for A"},
    {"()RETURN;", "ERROR: RETURN needs value"},
    {"()FOR(I=0;;I++) X=1;", "ERROR: FOR needs condition"},
    {"()A=B=1;", "ERROR: assignment to B inside expression"},
    {"(A) IF(A=1) A;", "ERROR: assignment to A inside expression"},
    {"()L: L: 1", "ERROR: label L defined twice"},
    {"(F(,)) F", "ERROR: F can't be used as variable"},
    {"()IF;", "ERROR: IF needs ("},
    {"()IF() X=1;", "ERROR: IF takes 1 param"},
    {"()\"A", "ERROR: missing \""},
    {"(A[4]) A[1", "ERROR: missing ]"},
    {"()*2", "ERROR: * undefined"},
};

// Instantiates FailWithTheirMessage once for each row of kMessages.
INSTANTIATE_TEST_SUITE_P(Table, ScriptMessages, ::testing::ValuesIn(kMessages));

// The line an error is reported at: where the compiler stopped reading, so that the editor
// can put the cursor there; -1 for errors that belong to no one place.
TEST_F(ScriptTest, ErrorsNameTheLineTheyStoppedAt) {
    // line counts from zero, and comment lines count too. In the second case the IF sits on the
    // fifth line, so it reports 4. A missing label and an unclosed parenthesis give -1.
    struct Case { const char* text; int32_t line; };
    const Case cases[] = {
        {"()\nX = 1;\nY = NOPE + 1;\nreturn X;", 2},
        {"// a comment\n/* two\nlines */ ()\n\nIF() X = 1;", 4},
        {"(A,\n,B)\nreturn A;", 1},
        {"()\nX = 1;\n)\nreturn X;", 2},
        {"()\nGOTO L;\nreturn 1;", -1},
        {"()\nX = (1;\nreturn X;", -1},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(script_compile(c.text)) << c.text;
        // The message is printed only to help diagnose a mismatch in the reported line.
        EXPECT_EQ(script_error_line(), c.line) << c.text << ": " << script_error();
    }
}

TEST_F(ScriptTest, SixteenNestedParenthesesCompileSeventeenDoNot) {
    // The parameter list's pair counts as a level.
    EXPECT_TRUE(script_compile(nested(16))) << script_error();
    // One level more is the first to fail, with the same message as the table row.
    EXPECT_FALSE(script_compile(nested(17)));
    EXPECT_STREQ(script_error(), "ERROR: () nested > 16");
}

TEST_F(ScriptTest, ParameterListGivesOffsetsSizesAndArities) {
    // The expected layout shows how parameters are placed. A is a value parameter at stack offset
    // 0 and takes 8 bytes. &B is a pointer at 8, C[4] a pointer at 12 with size 4, and F(,) a
    // stack argument at 16 with arity 2. Pointers therefore take 4 bytes, and arity -1 marks
    // anything that is not a function.
    ASSERT_TRUE(script_compile("(A,&B,C[4],F(,)) A")) << script_error();
    const ScriptCompiler& c = script_compiler();
    ASSERT_EQ(c.param_count, 4);
    const struct {
        OperandKind kind;
        uint32_t offset, size;
        int32_t arity;
    } expected[] = {{OperandKind::StackArg, 0, 0, -1},
                    {OperandKind::ArgPointer, 8, 0, -1},
                    {OperandKind::ArgPointer, 12, 4, -1},
                    {OperandKind::StackArg, 16, 0, 2}};
    for (int i = 0; i < 4; ++i) {
        // Operands are compared whole, kind and offset together, through IrOperand::make.
        EXPECT_EQ(c.symbols[i].operand, IrOperand::make(expected[i].kind, expected[i].offset)) << i;
        EXPECT_EQ(c.symbols[i].size, expected[i].size) << i;
        EXPECT_EQ(c.symbols[i].arity, expected[i].arity) << i;
    }
}

// No parameter list gives param_count -1, while an empty "()" gives 0, so the two cases stay
// distinguishable.
TEST_F(ScriptTest, TextWithoutParenthesesHasNoParameters) {
    ASSERT_TRUE(script_compile("X=1;")) << script_error();
    EXPECT_EQ(script_compiler().param_count, -1);
    ASSERT_TRUE(script_compile("()X=1;")) << script_error();
    EXPECT_EQ(script_compiler().param_count, 0);
}

TEST_F(ScriptTest, EngineBindingsBecomeFunctionSymbolsAfterTheParameters) {
    // With one parameter A, the bindings occupy symbols 1 onward in binding order. Each has a
    // Bound operand that carries its binding index, so GATHER is B0 and DEF_RT is B6.
    script_set_bindings(engine_bindings, kEngineBindingCount);
    // script_parse stops before optimisation, so the instruction indices checked below are those
    // of the unoptimised code.
    ASSERT_TRUE(script_parse("(A) GATHER(0,A); DEF_RT(1,256,256); NEXT_LIGHT(0)")) << script_error();
    const ScriptCompiler& c = script_compiler();
    EXPECT_EQ(c.params_and_bindings, 1 + kEngineBindingCount);
    const struct {
        const char* name;
        int32_t arity;
    } expected[] = {{"GATHER", 2}, {"RENDER", 2}, {"CLEAR", 2}, {"GET_CHAN", 1}, {"SET_CHAN", 2},
                    {"SET_RT", 1}, {"DEF_RT", 3}, {"STRETCH", 2}, {"CAMERA", 2}, {"QRENDER", 2},
                    {"FIRST_LIGHT", 2}, {"NEXT_LIGHT", 1}};
    for (int i = 0; i < kEngineBindingCount; ++i) {
        EXPECT_EQ(c.symbol_names[1 + i], expected[i].name);
        EXPECT_EQ(c.symbols[1 + i].arity, expected[i].arity) << expected[i].name;
        EXPECT_EQ(c.symbols[1 + i].operand, IrOperand::make(OperandKind::Bound, i));
    }
    // Instruction 3 is the GATHER call: callee B0, arguments T0 and T1, with the result written to
    // T0. Instruction 7 is DEF_RT with three arguments.
    EXPECT_EQ(ir_format_instruction(c, c.code[3]), "USERFUNC@B0[0] T0, T0, T1");
    EXPECT_EQ(ir_format_instruction(c, c.code[7]), "USERFUNC@B6[0] T2, T2, T3, T4");
}

// The arity is the number of commas plus one, so "GET_CHAN()" has 1 and "DEF_RT(,,)" has 3.
// "&TIME" is a variable with arity -1 and the & dropped from its name. "TABLE[16]" is an array of
// size 16.
TEST_F(ScriptTest, BindingSignaturesGiveVariablesArraysAndFunctions) {
    const struct {
        const char* signature;
        const char* name;
        int32_t arity;
        uint32_t size;
    } cases[] = {{"GET_CHAN()", "GET_CHAN", 1, 0}, {"DEF_RT(,,)", "DEF_RT", 3, 0},
                 {"&TIME", "TIME", -1, 0},         {"TABLE[16]", "TABLE", -1, 16}};
    for (const auto& t : cases) {
        const BindingSignature sig = parse_binding_signature(t.signature);
        // The name is given as a pointer and a length, not as a terminated string.
        EXPECT_EQ(std::string(sig.name, sig.name_length), t.name);
        EXPECT_EQ(sig.arity, t.arity) << t.signature;
        EXPECT_EQ(sig.size, t.size) << t.signature;
    }
}

TEST_F(ScriptTest, ReleaseKeepsBindingsAndErrorText) {
    // Releasing after a failed compile keeps both the message and the installed bindings, so
    // GET_CHAN still resolves in the next compile.
    script_set_bindings(engine_bindings, kEngineBindingCount);
    EXPECT_FALSE(script_compile("()NOPE"));
    script_release();
    EXPECT_STREQ(script_error(), "ERROR: NOPE undefined");
    EXPECT_TRUE(script_compile("()GET_CHAN(1)")) << script_error();
    // A successful compile leaves the last message in place.
    EXPECT_STREQ(script_error(), "ERROR: NOPE undefined");
}

// A 400-character undefined name yields a message that is cut to 259 characters, still beginning
// with "ERROR: ".
TEST_F(ScriptTest, LongMessagesAreCutTo259Characters) {
    const std::string name(400, 'Q');
    EXPECT_FALSE(script_compile("()" + name));
    EXPECT_EQ(std::strlen(script_error()), 259u);
    EXPECT_EQ(std::string(script_error()).substr(0, 10), "ERROR: QQQ");
}

// This checks that nothing left over from the first compile changes the listing of the second.
TEST_F(ScriptTest, CompilingTwiceGivesTheSameCode) {
    const std::string text = "(A,B[3]) FOR(I=0;I<3;I++) {B[I]=A*I+RND;} B[1]+MIN(A,2)";
    const std::string first = ir_of(text);
    EXPECT_EQ(first.find("ERROR"), std::string::npos) << first;
    EXPECT_EQ(ir_of(text), first);
}

// In the loop, inputs that compile are accepted and inputs that fail must start with "ERROR: ".
// Four of them are pinned down exactly after the loops.
TEST_F(ScriptTest, BadTextFailsWithAMessageNotACrash) {
    const std::string cases[] = {
        std::string(1 << 20, '('),                          // a megabyte of parentheses
        "()" + std::string(5000, '[') + "1",                 // brackets are not counted as parentheses
        "()" + [] { std::string s; for (int i = 0; i < 3000; ++i) s += "IF(1)"; return s + "X;"; }(),
        "()" + [] { std::string s; for (int i = 0; i < 3000; ++i) s += "{"; return s; }(),
        "(A[4]) " + [] { std::string s; for (int i = 0; i < 3000; ++i) s += "A["; return s + "1"; }(),
        std::string("()X=1;\0Y", 8),                         // a NUL ends the text
        "()\"unclosed",
        std::string(kScriptMaxTextLength + 1, ' '),
    };
    // Large texts of many loops, branches or long-lived values stay quick to optimise.
    const std::string large[] = {
        "(A) " + [] { std::string s; for (int i = 0; i < 3000; ++i) s += "WHILE(A){A=A-1;}"; return s + "A"; }(),
        "(A) " + [] { std::string s; for (int i = 0; i < 3000; ++i) s += "IF(A<3) A=A+1; ELSE A=A-1;"; return s + "A"; }(),
        "(A) " + [] { std::string s; for (int i = 0; i < 3000; ++i) s += "B" + std::to_string(i) + "=A*" + std::to_string(i) + ";"; s += "IF(A) GOTO E; E: 0"; for (int i = 0; i < 3000; ++i) s += "+B" + std::to_string(i); return s; }(),
    };

    // The only requirement here is a well-formed message instead of a crash or hang.
    for (const std::string& text : cases) {
        const bool ok = script_compile(text);
        if (!ok) {
            EXPECT_EQ(std::string(script_error()).rfind("ERROR: ", 0), 0u);
        }
    }
    // These texts must parse, and the optimiser must finish on them; their output is not checked.
    for (const std::string& text : large) {
        ASSERT_TRUE(script_parse(text)) << script_error();
        script_optimize();
    }
    // The NUL ends the text, so only "()X=1;" is read and the trailing Y never reaches the
    // compiler.
    EXPECT_TRUE(script_compile(std::string("()X=1;\0Y", 8))) << script_error();
    // Three thousand nested IFs hit the statement nesting limit of 256, a limit separate from the
    // 16 on parentheses.
    EXPECT_FALSE(script_compile("()" + [] { std::string s; for (int i = 0; i < 3000; ++i) s += "IF(1)"; return s + "X;"; }()));
    EXPECT_STREQ(script_error(), "ERROR: nested > 256");
    // One character over kScriptMaxTextLength is rejected with its own message.
    EXPECT_FALSE(script_compile(std::string(kScriptMaxTextLength + 1, ' ')));
    EXPECT_STREQ(script_error(), "ERROR: script too long");
}

}  // namespace
