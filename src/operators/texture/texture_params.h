// Runtime records of the texture operators (packed, matching their descriptor tables).
// Colours are four bytes in image byte order (blue, green, red, alpha), i.e. one pixel.
#pragma once
#include <cstdint>
#include <cstring>

inline uint32_t read_colour(const uint8_t* p) {
    uint32_t c;
    std::memcpy(&c, p, 4);
    return c;
}

#pragma pack(push, 1)
struct FlatParams { uint8_t color[4]; };
struct TexAddParams { uint8_t mode, pad[3], color1[4], color2[4], color_mode; };
struct GlowParams { uint8_t color[4], center[2], radius[2], alpha, gamma; };
struct DistortParams { uint8_t mode, height; };
struct ColorParams { uint8_t color1[4], color2[4], mode; };
struct CloudsParams { uint8_t color1[4], color2[4], level, lev_count, persistence, amplitude, seed; };
struct RotZoomParams { uint8_t center[2], zoom[2], rotate, mode; };
struct GradientParams { uint8_t a[4], b[4], c[4], d[4], mode; };
struct BlurParams { uint8_t mode, width, amp; };
struct RectParams { uint8_t color[4], start[2], end[2]; };
struct PixelsParams { uint8_t color1[4], color2[4], count, seed; };
#pragma pack(pop)

// Distort's "Mode" bits.
enum DistortMode : uint8_t {
    kDistortBlueGreen = 0x01,
    kDistortDirect = 0x02,
    kDistortAbsolute = 0x04,
    kDistortNoFilter = 0x08,
    kDistortClamp = 0x10,
    kDistortNoSmooth = 0x20,
};
