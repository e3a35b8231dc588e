// The generated functions are called through their typed table entries: an entry is
// called only with the arguments its parameter list takes, whatever row holds its number.
#include <gtest/gtest.h>

#include "player/exported_scripts.h"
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

}  // namespace
