// The generated export.inc is valid C++ for scripts written in the common subset: it is
// compiled with the system C++ compiler against a small player header and run.
#include "export_fixture.h"

#include <cstdio>
#include <sstream>

#include "export/write_export.h"
#include "script/script_call.h"

namespace {

class GeneratedCodeTest : public ExportFixture {};

std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        if (pclose(p) != 0) out += "\n(exit status not 0)";
    }
    return out;
}

TEST_F(GeneratedCodeTest, IncludeFileCompilesAndRunsInAPlayer) {
    put(513, 0, 0, 4, ":loader");
    put(0x10007, 0, 0, 4, "", 1);
    Operator* engine = put(1537, 0, 1, 4, ":root", 1);
    Operator* layer = put(0x1000A, 8, 0, 4, "", 1);
    set_text(*engine, "Code", {"(&t)", "clear(0, 0);", "x = gather(t, 1) + sqrt(4.0); // 4",
                               "if (x > 1) { set_chan(1, x); } else { x = 0; }",
                               "for (i = 0; i < 3; i = i + 1) x = x + fact(2);", "t = x;", "return x * 2;"});
    set_text(*layer, "Code", {"(&x, &y, &u, &v, a, b, c, d)", "u = x * 0.5 + a;",
                              "v = max(b, c) + int(d) + sgn(-a) + pow(2, 3) + unit(b - 2) + unit(a * 0.25) + abs(-a);",
                              "return u;"});
    Operator* runaway = put(1537, 12, 1, 4, "", 1);
    set_text(*runaway, "Code", {"()", "x = 0;", "while (1) { x = x + 1; }", "do { x = x + 10; } while (1);",
                                "for (; 1;) { x = x + 100; }", "return x;"});
    relink_document();
    const ExportResult r = export_intro(dir);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.summary.functions, 3u);

    // MSVC converts a function to void* implicitly, as the function table needs; g++
    // accepts it only with -fpermissive (and warns).
    const std::string fixtures = std::string(CORVANE_TEST_DATA) + "/export/fixtures";
    const std::string compile = "c++ -std=c++17 -fpermissive -w -I" + dir + " -I" + fixtures + " " + fixtures +
                                "/player_main.cc -o " + dir + "/player 2>&1";
    const std::string diagnostics = run(compile);
    ASSERT_TRUE(exists("player")) << diagnostics << "\n" << read_text("export.inc");

    std::istringstream out(run("timeout 60 " + dir + "/player " + std::to_string(r.summary.blob_bytes)));
    double engine_result = 0, t = 0, layer_result = 0, v = 0;
    int engine_calls = 0;
    size_t data_size = 0;
    out >> engine_result >> t >> layer_result >> v >> engine_calls >> data_size;
    ASSERT_TRUE(out) << out.str();
    EXPECT_EQ(engine_result, 20.0);
    EXPECT_EQ(t, 10.0);  // written through the reference parameter
    EXPECT_EQ(engine_calls, 3);
    EXPECT_EQ(layer_result, 2.5);
    EXPECT_EQ(v, 3.0 + 4 - 1 + 8 + 0.5 + 1 + 1);  // unit is a step: 0.5 at 0, 1 above
    // The same script in the editor's machine (compiled again after the export).
    const ScriptCodeSlot* code = nullptr;
    for (const ParamDescriptor* row = layer->descriptors; row->type != PT_END; ++row)
        if (row->type == PT_TEXT) code = static_cast<const ScriptCodeSlot*>(row_compiled(*layer, *row));
    ASSERT_TRUE(script_callable(code)) << script_error();
    double mx = 3, my = 0, mu = 0, mv = 0;
    const ia32::CallResult in_machine =
        script_call(*code, {ia32::CallArg::ref(&mx), ia32::CallArg::ref(&my), ia32::CallArg::ref(&mu),
                            ia32::CallArg::ref(&mv), ia32::CallArg::val(1), ia32::CallArg::val(2),
                            ia32::CallArg::val(3), ia32::CallArg::val(4.5)});
    ASSERT_TRUE(in_machine.ok) << in_machine.error;
    EXPECT_EQ(layer_result, in_machine.value);
    EXPECT_EQ(v, mv);
    EXPECT_EQ(data_size, r.summary.blob_bytes);

    // The stand-in's budget is 1000 loop passes; the first script's for spent 3. The
    // runaway script's while makes the other 997, then every loop condition fails: the
    // do's body runs once, the for's not at all.
    double runaway_result = 0;
    long long budget_left = 0;
    out >> runaway_result >> budget_left;
    ASSERT_TRUE(out) << out.str();
    EXPECT_EQ(runaway_result, 997 + 10);
    EXPECT_EQ(budget_left, -3);
}

}  // namespace
