// The 16-bit float code used for float parameters, animation amplitudes, project files
// and export streams: bit 15 sign, bits 10..13 exponent e, bits 0..9 mantissa m, bit 14
// always 0. Value = m/1024 for e = 0, else 2^(e-1) * (1024 + m) / 1024. 0x0400 is 1.0.
#pragma once
#include <cstdint>

float flt16_decode(uint16_t code);
uint16_t flt16_encode(float value);
