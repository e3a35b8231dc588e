// The built-ins of the generated scripts, with the meanings the script compiler gives
// them, and the engine functions with the scripts' argument counts (doing nothing once
// the call's budget is spent: the call is over).
#include <cmath>

#include "operators/scene/engine_compute.h"
#include "player/generated_code.h"
#include "script/builtins.h"
#include "script/script_runtime.h"

namespace quill {

double abs(double x) { return std::fabs(x); }
double acos(double x) { return std::acos(x); }
double asin(double x) { return std::asin(x); }
double atan(double x) { return std::atan(x); }
double atn(double x) { return std::atan(x); }
double atan2(double y, double x) { return std::atan2(y, x); }
double ceil(double x) { return std::ceil(x); }
double cos(double x) { return std::cos(x); }
double exp(double x) { return std::exp(x); }
double fact(double x) { return script_gamma(x); }
double floor(double x) { return std::floor(x); }
double fmod(double a, double b) { return std::fmod(a, b); }
double log(double x) { return std::log(x); }
double log(double x, double base) { return std::log(x) / std::log(base); }
double max(double a, double b) { return a > b ? a : b; }
double min(double a, double b) { return a <= b ? a : b; }
double pow(double a, double b) { return double(script_pow(a, b)); }
double sgn(double x) { return x > 0 ? 1.0 : x == 0 ? 0.0 : -1.0; }  // NaN: -1, as in the machine
double sin(double x) { return std::sin(x); }
double sqr(double x) { return std::sqrt(x); }
double sqrt(double x) { return std::sqrt(x); }
double tan(double x) { return std::tan(x); }
double unit(double x) { return x > 0 ? 1.0 : x == 0 ? 0.5 : 0.0; }  // NaN: 0
double int_of(double x) { return std::trunc(x); }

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
