#include "document/flt16.h"

#include <cmath>

float flt16_decode(uint16_t code) {
    const int e = (code >> 10) & 15;
    const int m = code & 1023;
    float v = e == 0 ? m / 1024.0f : std::ldexp((1024 + m) / 1024.0f, e - 1);
    return (code & 0x8000) ? -v : v;
}

uint16_t flt16_encode(float value) {
    const bool negative = value < 0;
    float a = std::fabs(value);
    if (!(a < 32768.0f)) return negative ? 0xBFFF : 0x3FFF;  // also catches NaN/inf
    int e = 0;
    while (e < 15 && !(a < std::ldexp(1.0f, e))) ++e;
    // In double: the rounding step must not round twice (a float sum would push values
    // just below a half up).
    const double fraction = e == 0 ? a : a / std::ldexp(1.0, e - 1) - 1.0;
    int m = static_cast<int>(std::floor(fraction * 1024.0 + 0.5));
    if (m > 1023) m = 1023;  // a fraction that rounds up is not carried into the exponent
    uint16_t code = static_cast<uint16_t>(((e << 10) | m) & 0x3FFF);
    return negative ? static_cast<uint16_t>(code | 0x8000) : code;
}
