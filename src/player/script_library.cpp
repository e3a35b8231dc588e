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

double eng_gather(double list, double input) { return budget_spent() ? 0 : ::eng_gather(list, input); }
double eng_render(double list, double pass) { return budget_spent() ? 0 : ::eng_render(list, pass); }
double eng_clear(double flags, double) { return budget_spent() ? 0 : ::eng_clear(flags); }
double eng_get_chan(double channel) { return budget_spent() ? 0 : ::eng_get_chan(channel); }
double eng_set_chan(double channel, double value) { return budget_spent() ? 0 : ::eng_set_chan(channel, value); }
double eng_set_rt(double target) { return budget_spent() ? 0 : ::eng_set_rt(target); }
double eng_def_rt(double target, double width, double height) {
    return budget_spent() ? 0 : ::eng_def_rt(target, width, height);
}
double eng_stretch(double source, double destination) {
    return budget_spent() ? 0 : ::eng_stretch(source, destination);
}
double eng_camera(double list, double camera) { return budget_spent() ? 0 : ::eng_camera(list, camera); }
double eng_qrender(double input, double pass) { return budget_spent() ? 0 : ::eng_qrender(input, pass); }
double eng_set_first_light(double list, double light) {
    return budget_spent() ? 0 : ::eng_set_first_light(list, light);
}
double eng_set_next_light(double) { return budget_spent() ? 0 : ::eng_set_next_light(); }

}  // namespace quill
