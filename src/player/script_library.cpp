// The built-ins of the generated scripts, with the meanings the script compiler gives
// them, and the engine functions with the scripts' argument counts (doing nothing once
// the call's budget is spent: the call is over).
#include <cmath>

#include "operators/scene/engine_compute.h"
#include "player/generated_code.h"
#include "script/builtins.h"
#include "script/script_runtime.h"

namespace quill {

// Each built-in computes its row's value from its arguments a and b.
#define BUILTIN_PARAMETERS_1 double a
#define BUILTIN_PARAMETERS_2 double a, double b
#define SCRIPT_BUILTIN(NAME, opcode, c_name, function, arity, value) \
    double function(BUILTIN_PARAMETERS_##arity) { return value; }
#include "script/builtin_rows.h"
#undef SCRIPT_BUILTIN

// Each engine function takes its row's script arity and passes on its C arity.
#define ENGINE_PARAMETERS_1 [[maybe_unused]] double a
#define ENGINE_PARAMETERS_2 ENGINE_PARAMETERS_1, [[maybe_unused]] double b
#define ENGINE_PARAMETERS_3 ENGINE_PARAMETERS_2, [[maybe_unused]] double c
#define ENGINE_ARGUMENTS_0
#define ENGINE_ARGUMENTS_1 a
#define ENGINE_ARGUMENTS_2 a, b
#define ENGINE_ARGUMENTS_3 a, b, c
#define ENGINE_FUNCTION(id, NAME, arity, c_name, c_arity)  \
    double c_name(ENGINE_PARAMETERS_##arity) {              \
        return budget_spent() ? 0 : ::c_name(ENGINE_ARGUMENTS_##c_arity); \
    }
#include "script/engine_function_rows.h"
#undef ENGINE_FUNCTION

}  // namespace quill
