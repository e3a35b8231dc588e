// What the generated scripts of an export (export.inc) are compiled against, in namespace
// quill: the built-ins with the script language's meanings, the engine functions under
// their C names with the scripts' argument counts, and the entry type of the function
// table. Deliberately without any library include: no library macro is in scope where
// the generated code is, so a script's names can only mean what is declared here or its
// own locals. The headers of ours it reads hold nothing but the built-ins' and the engine
// functions' rows and the template that declares the latter.
#pragma once
#include "script/doubles_function.h"

namespace quill {

using EngineScript = double (*)();
using LayerScript = double (*)(double&, double&, double&, double&, double, double, double, double);

// One entry of the function table, typed by its function's parameter list: an Engine
// script takes nothing, a Layer 2D script its four references and four values. Any other
// list can never be called (the hosts pass one of the two).
struct ExportedScript {
    enum Shape : unsigned char { Other, Engine, Layer };
    Shape shape = Other;
    EngineScript engine = nullptr;
    LayerScript layer = nullptr;

    constexpr ExportedScript() = default;
    constexpr ExportedScript(EngineScript f) : shape(Engine), engine(f) {}
    constexpr ExportedScript(LayerScript f) : shape(Layer), layer(f) {}
    template <class... Parameters>
    constexpr ExportedScript(double (*)(Parameters...)) {}
};

constexpr double pi = 3.141592653589793;

// The budget of the call in progress, in loop passes. Every pass of a generated loop spends
// one (its condition reads (C) && quill::loop_pass()); once it is spent every loop
// condition fails and the engine functions do nothing, so the call runs to its end at once
// and fails. Scripts that engine functions call spend from their caller's budget.
inline long long loop_budget = 0;
inline bool loop_pass() { return --loop_budget >= 0; }
inline bool budget_spent() { return loop_budget < 0; }

// The built-ins under their C names (INT as int_of, which the build maps int(x) to).
#define BUILTIN_PARAMETERS_1 double
#define BUILTIN_PARAMETERS_2 double, double
#define SCRIPT_BUILTIN(NAME, opcode, c_name, function, arity, value) double function(BUILTIN_PARAMETERS_##arity);
#include "script/builtin_rows.h"
#undef SCRIPT_BUILTIN
#undef BUILTIN_PARAMETERS_1
#undef BUILTIN_PARAMETERS_2

// The engine functions under their C names, taking as many arguments as scripts pass.
#define ENGINE_FUNCTION(id, NAME, arity, c_name, c_arity) DoublesFunction<arity>::type c_name;
#include "script/engine_function_rows.h"
#undef ENGINE_FUNCTION

}  // namespace quill
