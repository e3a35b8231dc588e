// The generated functions are called through their typed table entries: an entry is
// called only with the arguments its parameter list takes, whatever row holds its number.
#include <gtest/gtest.h>

#include "document/animation.h"
#include "document/text_doc.h"
#include "player/exported_scripts.h"
#include "script/compiler.h"
#include "script/script_call.h"

namespace {

double engine_script() { return 4; }
double layer_script(double& x, double& y, double& u, double& v, double a, double b, double c, double d) {
    x = a, y = b, u = c, v = d;
    return 1;
}
double other_script(double a) { return a; }

TEST(ExportedScripts, EachEntryIsCalledOnlyWithWhatItsParametersTake) {
    const ExportedScript table[] = {engine_script, layer_script, other_script};
    EXPECT_EQ(table[0].shape, ExportedScript::Engine);
    EXPECT_EQ(table[1].shape, ExportedScript::Layer);
    EXPECT_EQ(table[2].shape, ExportedScript::Other);
    EXPECT_EQ(exported_script_slot(table, 3), nullptr);

    double x = 0, y = 0, u = 0, v = 0;
    const ia32::CallArg layer_args[] = {ia32::CallArg::ref(&x), ia32::CallArg::ref(&y), ia32::CallArg::ref(&u),
                                        ia32::CallArg::ref(&v), ia32::CallArg::val(5), ia32::CallArg::val(6),
                                        ia32::CallArg::val(7), ia32::CallArg::val(8)};
    const struct {
        uint32_t number;
        std::span<const ia32::CallArg> args;
        bool ok;
        double value;
    } kCalls[] = {
        {0, {}, true, 4},
        {1, layer_args, true, 1},
        {0, layer_args, false, 0},               // an Engine script where a layer's is expected
        {1, {}, false, 0},                       // and the other way round
        {1, std::span(layer_args, 4), false, 0},  // too few arguments
        {2, std::span(layer_args + 4, 1), false, 0},  // a parameter list no host passes
    };
    for (const auto& c : kCalls) {
        void* slot = exported_script_slot(table, c.number);
        ASSERT_NE(slot, nullptr);
        const ScriptCodeSlot& code = *static_cast<ScriptCodeSlot*>(slot);
        EXPECT_TRUE(script_callable(&code));
        const ia32::CallResult r = script_call(code, c.args);
        EXPECT_EQ(r.ok, c.ok) << c.number << " with " << c.args.size() << " arguments";
        if (r.ok) EXPECT_EQ(r.value, c.value);
        else EXPECT_EQ(r.error, "ERROR: the exported script takes other parameters");
        release_exported_script_slot(slot);
    }
    EXPECT_EQ(x + y + u + v, 5 + 6 + 7 + 8);
}

// Loops as the export writes them: every pass spends one unit of the call's budget.
double passes(double n) {
    double done = 0;
    while ((done < n) && quill::loop_pass()) done = done + 1;
    return done;
}
double runaway_script() {
    while ((1) && quill::loop_pass()) {
    }
    quill::eng_set_chan(9, 1);  // the call is over: engine functions do nothing
    return 1;
}
double ten_passes(double& x, double&, double&, double&, double, double, double, double) { return x = passes(10); }

const ScriptCodeSlot* nested_slot = nullptr;
ia32::CallResult nested_result;
double nearly_all_then_nested() {
    passes(double(kExportedScriptBudget) - 5);
    double x = 0, y = 0, u = 0, v = 0;
    nested_result = script_call(*nested_slot, {ia32::CallArg::ref(&x), ia32::CallArg::ref(&y), ia32::CallArg::ref(&u),
                                               ia32::CallArg::ref(&v), ia32::CallArg::val(0), ia32::CallArg::val(0),
                                               ia32::CallArg::val(0), ia32::CallArg::val(0)});
    return passes(1);
}

// A script that never ends fails as the editor's machine fails it, with the same message;
// the player reports it once and the next call runs on a full budget again.
TEST(ExportedScripts, ARunawayScriptEndsWithTheMachinesBudgetError) {
    TextDoc doc;
    doc.lines = {"()", "X = 0;", "WHILE(1) X = X + 1;", "RETURN X;"};
    void* compiled = convert_engine_code(doc);
    ASSERT_NE(compiled, nullptr) << script_error();
    ASSERT_EQ(ia32::machine().budget, kExportedScriptBudget);
    const ia32::CallResult in_machine = script_call(*static_cast<ScriptCodeSlot*>(compiled), {});
    release_script_code(compiled);
    EXPECT_FALSE(in_machine.ok);

    const ExportedScript table[] = {runaway_script, engine_script};
    void* runaway = exported_script_slot(table, 0);
    void* fine = exported_script_slot(table, 1);
    channels()[9] = 0;
    testing::internal::CaptureStderr();
    for (int call = 0; call < 2; ++call) {
        const ia32::CallResult r = script_call(*static_cast<ScriptCodeSlot*>(runaway), {});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, in_machine.error);
        const ia32::CallResult next = script_call(*static_cast<ScriptCodeSlot*>(fine), {});
        EXPECT_TRUE(next.ok) << next.error;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "corvane-player: script function 0: " + in_machine.error + "\n");
    EXPECT_EQ(channels()[9], 0.0f);
    release_exported_script_slot(runaway);
    release_exported_script_slot(fine);
}

// A script an engine function calls (a Layer 2D effect drawn by RENDER) runs on what its
// caller has left, so one budget bounds the outermost call and everything it calls.
TEST(ExportedScripts, NestedCallsSpendTheCallersBudget) {
    const ExportedScript table[] = {nearly_all_then_nested, ten_passes};
    void* outer = exported_script_slot(table, 0);
    void* inner = exported_script_slot(table, 1);
    nested_slot = static_cast<ScriptCodeSlot*>(inner);
    testing::internal::CaptureStderr();
    const ia32::CallResult r = script_call(*static_cast<ScriptCodeSlot*>(outer), {});
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(nested_result.ok);
    EXPECT_EQ(nested_result.error, exported_script_budget_error());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, exported_script_budget_error());

    double x = 0, y = 0, u = 0, v = 0;
    const ia32::CallResult alone =
        script_call(*nested_slot, {ia32::CallArg::ref(&x), ia32::CallArg::ref(&y), ia32::CallArg::ref(&u),
                                   ia32::CallArg::ref(&v), ia32::CallArg::val(0), ia32::CallArg::val(0),
                                   ia32::CallArg::val(0), ia32::CallArg::val(0)});
    EXPECT_TRUE(alone.ok) << alone.error;
    EXPECT_EQ(alone.value, 10);
    release_exported_script_slot(outer);
    release_exported_script_slot(inner);
}

}  // namespace
