// Numeric helpers of compiled scripts that the compiler also uses to fold constants.
#include "script/builtins.h"

#include <cmath>
#include <limits>

double script_gamma(double x) {
    if (!(x > -1.0) || x > 170.6243769562767) return std::numeric_limits<double>::infinity();
    const long double c = static_cast<long double>(x) + 1.0L;
    const long double n =
        ((((((2.506628275107298 * c + 83.8676043423952) * c + 1168.926494792211) * c +
            8687.245297053594) * c + 36308.29514770109) * c + 80916.62789524846) * c +
         75122.63315304522);
    const long double d =
        c * ((((((c + 21) * c + 175) * c + 735) * c + 1624) * c + 1764) * c + 720);
    const long double t = c + 5.5L;
    constexpr long double kLog2E = 1.442695040888963407359924681001892137L;
    // t^(c+0.5) * e^-t as one power of two, so the huge factors never overflow alone.
    const long double power = std::exp2l((c + 0.5L) * std::log2l(t) - t * kLog2E);
    return static_cast<double>(n / d * power);
}

double script_modulo(double a, double b) {
    const long double m = std::fabs(static_cast<long double>(b));
    return static_cast<double>(a - m * std::floor(a / m));
}

double script_truncate(double x) {
    return std::copysign(std::floor(std::fabs(x)), x);
}
