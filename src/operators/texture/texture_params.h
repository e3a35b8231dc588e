// Reading the texture operators' runtime records (declared with their classes). Colours
// are four bytes in image byte order (blue, green, red, alpha), i.e. one pixel.
#pragma once
#include <cstdint>
#include <cstring>

#include "operators/texture/texture_operators.h"

inline uint32_t read_colour(const uint8_t* p) {
    uint32_t c;
    std::memcpy(&c, p, 4);
    return c;
}

// Distort's "Mode" bits.
enum DistortMode : uint8_t {
    kDistortBlueGreen = 0x01,
    kDistortDirect = 0x02,
    kDistortAbsolute = 0x04,
    kDistortNoFilter = 0x08,
    kDistortClamp = 0x10,
    kDistortNoSmooth = 0x20,
};
