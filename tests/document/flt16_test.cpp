#include "document/flt16.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Flt16, DecodesKnownCodes) {
    struct Case { uint16_t code; float value; };
    const Case cases[] = {
        {0x0000, 0.0f}, {0x0400, 1.0f}, {0x1DA0, 90.0f}, {0x3FFF, 32752.0f},
        {0x8400, -1.0f}, {0x0200, 0.5f}, {0x0001, 1.0f / 1024}, {0x0800, 2.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(flt16_decode(c.code), c.value) << std::hex << c.code;
}

TEST(Flt16, EncodesWithRoundingAndLimits) {
    struct Case { float value; uint16_t code; };
    const Case cases[] = {
        {1.0f, 0x0400}, {90.0f, 0x1DA0}, {-1.0f, 0x8400}, {0.0f, 0x0000},
        {32752.0f, 0x3FFF}, {32768.0f, 0x3FFF}, {1e9f, 0x3FFF}, {-40000.0f, 0xBFFF},
        // fraction rounding up to 1024 stays at mantissa 1023 in the same exponent
        {1.9999f, 0x07FF},
        {0.5f, 0x0200}, {-2.0f, 0x8800},
        // just below half a step: rounds down (a float sum would round it up twice)
        {std::nextafter(1.0f / 2048, 0.0f), 0x0000},
    };
    for (const Case& c : cases) EXPECT_EQ(flt16_encode(c.value), c.code) << c.value;
}

TEST(Flt16, EveryPositiveCodeRoundTrips) {
    for (uint32_t code = 0; code <= 0x3FFF; ++code) {
        EXPECT_EQ(flt16_encode(flt16_decode(static_cast<uint16_t>(code))), code) << std::hex << code;
    }
}
