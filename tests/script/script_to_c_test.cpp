// C source generation: the function head from the parameter list, locals in order of first
// use, engine names for Engine scripts only, numbering per export.
#include <gtest/gtest.h>

#include "document/text_doc.h"
#include "script/convert.h"
#include "script/script_to_c.h"

namespace {

// Resets the shared export state before and after each test, so function numbers, output and
// counters start at zero and nothing carries over to the next test.
class ScriptToCTest : public ::testing::Test {
protected:
    void SetUp() override { script_export().reset(); }
    void TearDown() override { script_export().reset(); }
};

// One row of the translation table: a label for failure messages, the script text, whether engine
// names are translated, and the expected C output.
struct Translation {
    const char* what;
    const char* text;
    bool engine;
    const char* c;  // the whole function as written
};

// Each expected output is two newlines, the head "double __cdecl quill_function_0000(...)", "{", a
// "double ...;" line only when locals exist, the body copied as written after the closing ")",
// then "return 0;" and "}". Every parameter becomes a double, a leading "&" gives "double &", and
// an array size or a function's argument list is dropped. Names become eng_ calls only when the
// engine table is passed; otherwise a called name such as gather becomes a local. Each loop
// condition gets "&& quill::loop_pass()", and an empty for condition becomes loop_pass() alone.
const Translation kTranslations[] = {
    {"no locals", "()\nreturn pi;\n", false,
     "\n\ndouble __cdecl quill_function_0000()\n{\n\nreturn pi;\nreturn 0;\n}\n"},
    {"reference and array parameters", "(a, &b[3], c)\nreturn a+b;\n", false,
     "\n\ndouble __cdecl quill_function_0000(double a,double &b,double c)\n{\n\nreturn a+b;\nreturn 0;\n}\n"},
    {"the example", "(&t)\nx = gather(t, 1);\n", true,
     "\n\ndouble __cdecl quill_function_0000(double &t)\n{\ndouble x;\n\nx = eng_gather(t, 1);\nreturn 0;\n}\n"},
    {"names are case-sensitive", "()\nGATHER(1,2);\ngather(1,2);\n", true,
     "\n\ndouble __cdecl quill_function_0000()\n{\ndouble GATHER;\n\nGATHER(1,2);\neng_gather(1,2);\nreturn 0;\n}\n"},
    {"no name table for Layer 2D", "()\ngather(1,2);\n", false,
     "\n\ndouble __cdecl quill_function_0000()\n{\ndouble gather;\n\ngather(1,2);\nreturn 0;\n}\n"},
    {"renamed light functions", "()\nfirst_light(0,1); next_light(2);\n", true,
     "\n\ndouble __cdecl quill_function_0000()\n{\n\neng_set_first_light(0,1); eng_set_next_light(2);\nreturn 0;\n}\n"},
    {"locals once, in order of first use", "(a)\ny = x; x = y + z*a;\n", false,
     "\n\ndouble __cdecl quill_function_0000(double a)\n{\ndouble y,x,z;\n\ny = x; x = y + z*a;\nreturn 0;\n}\n"},
    {"a function parameter is one parameter", "(F(,), a)\nreturn F(a,1);\n", false,
     "\n\ndouble __cdecl quill_function_0000(double F,double a)\n{\n\nreturn F(a,1);\nreturn 0;\n}\n"},
    {"nested parentheses in a parameter", "(G((,)), b)b\n", false,
     "\n\ndouble __cdecl quill_function_0000(double G,double b)\n{\nb\nreturn 0;\n}\n"},
    {"blanks before the list", " \t\n( a )\n", false,
     "\n\ndouble __cdecl quill_function_0000(double a)\n{\n\nreturn 0;\n}\n"},
    {"exponents and comments become locals", "()\nx = 1e5; // note\n", false,
     "\n\ndouble __cdecl quill_function_0000()\n{\ndouble x,e5,note;\n\nx = 1e5; // note\nreturn 0;\n}\n"},
    {"an unclosed list ends at the text's end", "(a, b", false,
     "\n\ndouble __cdecl quill_function_0000(double a,double b)\n{\nreturn 0;\n}\n"},
    {"a trailing comma adds no parameter", "(a,)", false,
     "\n\ndouble __cdecl quill_function_0000(double a)\n{\nreturn 0;\n}\n"},
    {"every loop pass spends the player's budget",
     "()\nwhile (a < 3) a++;\ndo a--; while (a);\nfor (i = 0; i < 3; i++) for (;;) break;\n", false,
     "\n\ndouble __cdecl quill_function_0000()\n{\ndouble a,i;\n\nwhile ((a < 3) && quill::loop_pass()) a++;\n"
     "do a--; while ((a) && quill::loop_pass());\n"
     "for (i = 0; (i < 3) && quill::loop_pass(); i++) for (;quill::loop_pass();) break;\nreturn 0;\n}\n"},
    {"loop heads around comments and calls", "()\nwhile /* ( */ (b) b--; // while (b)\nfor (k = f(1); (k); ) k--;\n",
     false,
     "\n\ndouble __cdecl quill_function_0000()\n{\ndouble b,k,f;\n\n"
     "while /* ( */ ((b) && quill::loop_pass()) b--; // while (b)\n"
     "for (k = f(1); ((k)) && quill::loop_pass(); ) k--;\nreturn 0;\n}\n"},
};

// Each row resets the export before translating, so every row is function 0 and counts exactly one
// export; script_to_c returns that number.
TEST_F(ScriptToCTest, TranslatesScriptsIntoFunctions) {
    for (const Translation& t : kTranslations) {
        script_export().reset();
        EXPECT_EQ(script_to_c(t.text, t.engine ? engine_export_names : nullptr), 0u) << t.what;
        EXPECT_EQ(script_export().output, t.c) << t.what;
        EXPECT_EQ(script_export().exported_function_count, 1u) << t.what;
    }
}

// A text has a parameter list only when, after blanks, it starts with "(". A comment, a statement
// or a "[" first gives none. In that case no number is used, nothing is written, and only
// without_parameter_list rises.
TEST_F(ScriptToCTest, TextWithoutParameterListGetsNoFunction) {
    for (const char* text : {"", "  \n", "// (a)\n(a)\n", "a = 1;\n", "[(a)]"}) {
        script_export().reset();
        EXPECT_EQ(script_to_c(text, engine_export_names), std::nullopt) << text;
        EXPECT_EQ(script_export().output, "") << text;
        EXPECT_EQ(script_export().exported_function_count, 0u) << text;
        EXPECT_EQ(script_export().without_parameter_list, 1u) << text;
    }
}

// The text without a list takes no number, so the next function is 0001; after a reset, numbering
// starts at 0 again. Trace: 0, none, 1, reset, 0.
TEST_F(ScriptToCTest, FunctionsAreNumberedInOrderAndEachExportStartsAtZero) {
    EXPECT_EQ(script_to_c("()\n", nullptr), 0u);
    EXPECT_EQ(script_to_c("// none\n", nullptr), std::nullopt);
    EXPECT_EQ(script_to_c("(a)\n", nullptr), 1u);
    EXPECT_NE(script_export().output.find("quill_function_0001(double a)"), std::string::npos);
    script_export().reset();
    EXPECT_EQ(script_to_c("(a)\n", nullptr), 0u);
}

// In export mode a converted document's code bytes hold its function number as four bytes, low
// byte first.
TEST_F(ScriptToCTest, CodeRowsHoldTheFunctionNumberDuringAnExport) {
    script_export().export_mode = true;
    TextDoc engine, layer, untranslated;
    engine.lines = {"()", "clear(0, 0);"};
    layer.lines = {"(&x, &y)", "gather(1, 2);"};
    untranslated.lines = {"// first", "()", "clear(0, 0);"};
    EXPECT_EQ(convert_engine_code(untranslated), nullptr);  // no code rather than function 0's
    // The untranslated document took no number, so the engine document is function 0 and the layer
    // document, converted next in the same export, is function 1.
    void* first = convert_engine_code(engine);
    void* second = convert_layer_code(layer);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::span<const uint8_t> a = script_code_bytes(first), b = script_code_bytes(second);
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), (std::vector<uint8_t>{1, 0, 0, 0}));
    // The engine conversion translates clear to eng_clear, while the layer conversion leaves
    // gather as a plain local.
    const std::string& c = script_export().output;
    EXPECT_NE(c.find("eng_clear(0, 0);"), std::string::npos);
    EXPECT_NE(c.find("double gather;"), std::string::npos);
    release_script_code(first);
    release_script_code(second);
}

// The copied body is compiled into the player: text that C++ would read as more than
// arithmetic on doubles (leaving the function, preprocessor lines, pointers) is not
// copied; the function keeps its number and stops the player's build with its name.
TEST_F(ScriptToCTest, BodiesThatCouldEscapeTheirFunctionAreNotCopied) {
    // Each refused script still takes number 0, but its body becomes a single "#error" line naming
    // that function, followed by "return 0;" and "}".
    const struct {
        const char* what;
        const char* text;
    } kRefused[] = {
        {"closing the function", "()\nx = 1; } int evil = 1; double g() { return 0;\n"},
        {"a preprocessor line", "()\n#include </etc/passwd>\nreturn 1;\n"},
        {"an alternative token for #", "()\n%:include </etc/passwd>\nreturn 1;\n"},
        {"alternative braces", "()\nx = 1; %> int evil; <%\n"},
        {"a string", "()\nx = \"evil\";\n"},
        {"a quoted script name", "()\n\"a b\" = 1;\n"},
        {"a line splice in a comment", "()\n// note \\\nevil();\n"},
        {"a carriage return ending a script comment", "()\n// note\r} evil();\n"},
        {"an unclosed comment", "()\nx = 1; /* swallows what follows\n"},
        {"an unclosed comment that looks closed", "()\nx = 4096; /*/"},
        {"the address of a local", "()\nx = 1; (&x)[4096] = 1;\n"},
        {"int as a type", "()\n*(int*)int(4096) = 1;\n"},
        {"a function's address", "()\nx = (sin + 4096)(1);\n"},
        {"an engine function's address", "()\nx = (gather + 4096)(1, 2);\n"},
        {"a global name", "()\n::exit(1);\n"},
        {"a character C++ reads differently", "()\nx = 1 ? 2 : 3;\n"},
        // A word between a loop keyword and its "(" that C++ makes vanish would take the
        // loop past the budget: the player's glue defines __cdecl as nothing.
        {"a reserved name between while and (", "(&t, __cdecl)\nwhile __cdecl (1) {} evil();\n"},
        {"a reserved name between for and (", "(__cdecl)\nfor __cdecl (;;) {} evil();\n"},
        {"a reserved name in a do's while", "(__cdecl)\ndo {} while __cdecl (1); evil();\n"},
        {"a loop keyword without its (", "(a)\nwhile a (1) {} evil();\n"},
        {"a reserved parameter name alone", "(a, __LINE__)\nx = 4096;\n"},
        {"a reserved local", "()\n_Exit(1); evil();\n"},
    };
    for (const auto& c : kRefused) {
        script_export().reset();
        EXPECT_EQ(script_to_c(c.text, engine_export_names), 0u) << c.what;
        const std::string& out = script_export().output;
        // The #error follows "{" directly, so nothing of the body and no locals line is written
        // before it.
        EXPECT_NE(out.find("{\n#error quill_function_0000 was not exported: its script holds "), std::string::npos)
            << c.what << "\n" << out;
        EXPECT_TRUE(out.ends_with("\nreturn 0;\n}\n")) << c.what;
        // None of the payload words may appear anywhere in the output, head and locals included.
        for (const char* payload : {"evil", "passwd", "4096", "exit", "? 2"})
            EXPECT_EQ(out.find(payload), std::string::npos) << c.what << "\n" << out;
    }
    // What scripts are written with still passes: blocks, &&, int(...), any text in comments.
    script_export().reset();
    // Blocks, &&, int(...), names with underscores, and quotes or # inside comments all appear
    // here, and none of them may cause a refusal.
    script_to_c("()\nif (a && b) { x = int(a); } // don't \"quote\"\n/* #1 */ return x;\n"
                "while /* a */ (_x) _x--; for (; a_b;) break; // __cdecl\n",
                nullptr);
    EXPECT_EQ(script_export().output.find("#error"), std::string::npos) << script_export().output;
}

}  // namespace
