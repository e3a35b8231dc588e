// The built-ins the generated scripts call that decide by the sign of their argument mean
// what they mean in the editor's machine, also at the edges (zero of either sign,
// infinities, NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "document/text_doc.h"
#include "player/generated_code.h"
#include "script/compiler.h"
#include "script/convert.h"
#include "script/script_call.h"

namespace {

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b)); }

TEST(ScriptLibrary, OneArgumentBuiltInsAgreeWithTheMachine) {
    const struct {
        const char* name;
        double (*player)(double);
    } kBuiltIns[] = {
        {"ABS", quill::abs}, {"SGN", quill::sgn}, {"UNIT", quill::unit}, {"SQR", quill::sqr},
    };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double kArguments[] = {-2.5, -1e-300, -0.0, 0.0, 0.25, 1, 7.75, 1e300, kInf, -kInf, std::nan("")};
    for (const auto& b : kBuiltIns) {
        TextDoc doc;
        doc.lines = {"(x)", std::string("RETURN ") + b.name + "(x);"};
        void* compiled = convert_layer_code(doc);
        ASSERT_NE(compiled, nullptr) << b.name << ": " << script_error();
        for (double x : kArguments) {
            const ia32::CallResult r = script_call(*static_cast<ScriptCodeSlot*>(compiled), {ia32::CallArg::val(x)});
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_PRED2(same, b.player(x), r.value) << b.name << "(" << x << ")";
        }
        release_script_code(compiled);
    }
}

}  // namespace
