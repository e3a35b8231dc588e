// C source generation: during an export every script becomes the text of one C++ function
// instead of machine code. The translation is textual: the parameter list becomes the
// function head, every other name in the body is declared as a local double, engine
// functions are renamed to their C names, and the body is copied unchanged but for its
// loop conditions, which also spend the player's budget (quill::loop_pass). The result is
// valid C++ only for scripts written in the common subset of the two languages (lower-case
// keywords and built-ins, no RND, NRND, ENUM or GOTO, no "^" or "%" on doubles); the player
// defines the built-ins C++ lacks and the engine functions.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/bindings.h"

// Process-wide state of an export in progress. While export_mode is set, the Code
// converters translate what compiles instead of keeping its machine code, and every translation is appended to
// `output` as the generated function (script/generated_names.h) of the next number.
struct ScriptExportState {
    bool export_mode = false;
    uint32_t exported_function_count = 0;
    uint32_t without_parameter_list = 0;  // texts not translated: they get no function
    uint32_t not_compiling = 0;           // texts the compiler refuses: not translated either
    std::string output;  // the generated functions, in the order they were translated
    void reset() { *this = ScriptExportState{}; }
};
ScriptExportState& script_export();

// Translates one script text (lines ended by line feeds, as the converters join them).
// `names` maps script names to C names (engine_export_names for Engine scripts, nullptr
// for Layer 2D scripts). Appends the function to script_export().output and returns its
// number. A text that does not start with "(" after blanks, tabs and line feeds has no
// head to write: it gets no function and no number (its row holds no code in the export,
// so no player can call another script in its place). A function parameter such as F(,)
// counts as one parameter.
std::optional<uint32_t> script_to_c(std::string_view text, const ScriptExportName* names);
