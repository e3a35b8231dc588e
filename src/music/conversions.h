// The synthesizer's value conversions. Each is computed in double and rounded to float,
// so that renders are reproducible bit for bit.
#pragma once
#include <cmath>

// 128 = unity, six steps per doubling.
inline float conv_gain(double b) { return static_cast<float>(std::exp2((b - 128.0) / 6.0)); }
// Seconds: 140 = 1 s, 20 steps per doubling.
inline float conv_time(double b) { return static_cast<float>(std::exp2((b - 140.0) / 20.0)); }
inline float conv_level(double b) { return static_cast<float>(b / 255.0); }
// ((b - 128) * 0.05)^3: 128 = 0.
inline float conv_amount(double b) {
    const double a = (b - 128.0) * 0.05;
    return static_cast<float>(a * a * a);
}
