// Runtime parameter values of the texture operators, decoded from a block's runtime area.
// Colours are four bytes in image byte order (blue, green, red, alpha), i.e. one pixel.
#pragma once
#include <cstdint>
#include <cstring>

inline uint32_t read_colour(const uint8_t* p) {
    uint32_t c;
    std::memcpy(&c, p, 4);
    return c;
}

inline uint16_t read_u16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

struct FlatParams {
    uint32_t colour = 0;
};

struct CloudsParams {
    uint32_t colour1 = 0, colour2 = 0xFFFFFFFFu;
    uint8_t level = 0, lev_count = 7, persistence = 128, amplitude = 16, seed = 0;
};

struct GradientParams {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    uint8_t mode = 0;  // bit 0: cosine
};

struct RectParams {
    uint32_t colour = 0xFFFFFFFFu;
    uint8_t start_x = 0, start_y = 0, end_x = 255, end_y = 255;
};

struct PixelsParams {
    uint32_t colour1 = 0xFFFFFFFFu, colour2 = 0xFFFFFFFFu;
    uint8_t count = 10, seed = 0;
};

struct AddParams {
    uint8_t mode = 1;
    uint32_t colour1 = 0xFFFFFFFFu, colour2 = 0xFFFFFFFFu;
    uint8_t colour_mode = 0;
};

struct GlowParams {
    uint32_t colour = 0xFFFFFFFFu;
    uint8_t center_x = 128, center_y = 128, radius_x = 128, radius_y = 128;
    uint8_t alpha = 128, gamma = 128;
};

enum DistortMode : uint8_t {
    kDistortBlueGreen = 0x01,
    kDistortDirect = 0x02,
    kDistortAbsolute = 0x04,
    kDistortNoFilter = 0x08,
    kDistortClamp = 0x10,
    kDistortNoSmooth = 0x20,
};

struct DistortParams {
    uint8_t mode = 0;
    uint8_t height = 64;
};

struct ColorParams {
    uint32_t colour1 = 0, colour2 = 0xFFFFFFFFu;
    uint8_t mode = 0;
};

struct RotZoomParams {
    uint8_t center_x = 128, center_y = 128, zoom_x = 64, zoom_y = 64, rotate = 0;
    uint8_t mode = 0;  // 1 clamp x, 2 clamp y, 4 no filtering, 8 mirroring
};

struct BlurParams {
    uint8_t mode = 0;  // bits 0-1: 0 both, 2 x, 1 y; bit 2: clamp
    uint8_t width = 16;
    uint8_t amp = 16;
};
