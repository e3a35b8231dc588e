// The "Code" row converters: joined lines, bindings per host, a relocated block that runs.
#include "script_fixture.h"

#include "document/text_compile.h"
#include "document/text_doc.h"
#include "script/convert.h"
#include "script/script_call.h"

namespace {

// Builds a TextDoc from the given lines, so each test can write its script inline.
TextDoc doc_of(std::vector<std::string> lines) {
    TextDoc doc;
    doc.lines = std::move(lines);
    return doc;
}

// Every line, the last one included, is followed by a line feed, and an empty document joins to
// the empty string rather than to a lone line feed.
TEST_F(ScriptTest, ConvertersJoinLinesWithALineFeedAfterEach) {
    EXPECT_EQ(script_join_lines(doc_of({"(A) // twice", "A*2"})), "(A) // twice\nA*2\n");
    EXPECT_EQ(script_join_lines(doc_of({})), "");
}

TEST_F(ScriptTest, EngineCodeCompilesWithTheEngineBindingsAndRuns) {
    // GET_CHAN is bound to a lambda that returns ten times its argument, so X = 4*10+1 = 41 and
    // the script returns 41*2 = 82. The comment after the statement must not upset parsing.
    engine_functions().set(EngineFunction::GetChan, [](const double* a) { return a[0] * 10; });
    void* value = convert_engine_code(doc_of({"()", "X=GET_CHAN(4)+1; // a comment", "X*2"}));
    ASSERT_NE(value, nullptr) << script_error();
    const auto* slot = static_cast<ScriptCodeSlot*>(value);
    EXPECT_GT(slot->size, 0u);
    const ia32::CallResult r = script_call(slot->block, {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, 82.0);
    release_script_code(value);
}

TEST_F(ScriptTest, RelocatedBlocksFindTheirConstants) {
    // The parameter list and the body are on one line. With x = 2 and A = 1, X becomes 2*2.5+1 = 6
    // and the result is 0.25; both constants come from the pool the relocated block addresses.
    void* value = convert_layer_code(doc_of({"(&X,&Y,&U,&V,A,B,C,D) X=X*2.5+A; RETURN 0.25;"}));
    ASSERT_NE(value, nullptr) << script_error();
    const auto* slot = static_cast<ScriptCodeSlot*>(value);
    EXPECT_EQ(slot->block[0], 0xBA);  // loads the pool address
    double x = 2, y = 0, u = 0, v = 0;
    const ia32::CallResult r = script_call(slot->block, {ia32::CallArg::ref(&x), ia32::CallArg::ref(&y),
                                                         ia32::CallArg::ref(&u), ia32::CallArg::ref(&v),
                                                         ia32::CallArg::val(1), ia32::CallArg::val(0),
                                                         ia32::CallArg::val(0), ia32::CallArg::val(0)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, 0.25);
    // x was passed by reference, so the store to X inside the script shows here after the call.
    EXPECT_EQ(x, 6.0);
    release_script_code(value);
}

TEST_F(ScriptTest, LayerCodeInstallsNoBindingsAndFailuresLeaveNoValue) {
    // With no bindings installed, GATHER is unknown, so the converter returns null and leaves the
    // message for script_error.
    script_set_bindings(nullptr, 0);
    EXPECT_EQ(convert_layer_code(doc_of({"()GATHER(0,1)"})), nullptr);
    EXPECT_STREQ(script_error(), "ERROR: GATHER undefined");
    // After an Engine compile the engine table stays installed for Layer 2D scripts.
    void* engine = convert_engine_code(doc_of({"()1"}));
    ASSERT_NE(engine, nullptr);
    // This compile succeeds because the engine compile above left its binding table installed.
    void* layer = convert_layer_code(doc_of({"()GATHER(0,1)"}));
    EXPECT_NE(layer, nullptr) << script_error();
    release_script_code(engine);
    release_script_code(layer);
    // Null, which a failed conversion yields, is accepted by release_script_code.
    release_script_code(nullptr);
}

TEST_F(ScriptTest, InstalledConvertersServeTheCodeRows) {
    // reset_text_compilers at the end undoes this registration.
    install_script_compilers();
    const TextCompiler* engine = text_compiler(TextKind::EngineCode);
    const TextCompiler* layer = text_compiler(TextKind::Layer2DCode);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(layer, nullptr);
    // These compare function pointers: the rows are served by exactly the converter functions
    // tested above.
    EXPECT_EQ(engine->compile, &convert_engine_code);
    EXPECT_EQ(layer->release, &release_script_code);
    reset_text_compilers();
}

}  // namespace
