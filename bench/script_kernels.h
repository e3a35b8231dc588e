// The benchmark scripts' computations as C++, for each file that compiles them with its own
// flags (plain -O2, or x87 code): internal linkage gives every includer its own copy.
#pragma once
#include <cmath>

namespace {

inline void vertex_kernel(double& x, double& y, double& u, double& v, double cx, double cy, double sx, double sy) {
    const double a = std::sin(x * 6.283 + cy) * 0.05;
    const double b = std::cos(y * 6.283 + cx) * 0.05;
    x = (x - 0.5) * sx + cx + a;
    y = (y - 0.5) * sy + cy + b;
    u = u + a;
    v = v - b;
}

inline double engine_kernel() {
    double s = 0;
    for (double i = 0; i < 200; i = i + 1) {
        s = s + std::sqrt(i) * 0.5 - std::floor(i / 3);
        if (s > 1000) s = s - 1000;
    }
    return s;
}

}  // namespace
