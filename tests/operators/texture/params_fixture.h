// Runtime records with their table defaults, and colour setters, for the compute tests.
#pragma once
#include <cstdint>
#include <cstring>

#include "operators/texture/texture_params.h"

// Copies the four bytes of colour in host byte order, so on a little-endian host 0x11223344 gives
// dst = {0x44, 0x33, 0x22, 0x11}.
inline void set_colour(uint8_t (&dst)[4], uint32_t colour) { std::memcpy(dst, &colour, 4); }

// The value-initialised record leaves every field zero except the colour written after it.
inline FlatParams flat_params(uint32_t colour) {
    FlatParams p{};
    set_colour(p.color, colour);
    return p;
}
// The braced values fill the CloudsParams fields in declaration order, so reordering those fields
// in the header changes what each number sets.
inline CloudsParams clouds_defaults() { return {{0, 0, 0, 0}, {255, 255, 255, 255}, 0, 7, 128, 16, 0}; }
inline GradientParams gradient_params(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint8_t mode) {
    GradientParams p{};
    set_colour(p.a, a);
    set_colour(p.b, b);
    set_colour(p.c, c);
    set_colour(p.d, d);
    p.mode = mode;
    return p;
}
inline RectParams rect_params(uint32_t colour, uint8_t sx, uint8_t sy, uint8_t ex, uint8_t ey) {
    // The colour starts as zero bytes and is overwritten below; the two pairs are stored as given.
    RectParams p{{0, 0, 0, 0}, {sx, sy}, {ex, ey}};
    set_colour(p.color, colour);
    return p;
}
// White over the whole 0 to 255 range on both axes.
inline RectParams rect_defaults() { return rect_params(0xFFFFFFFFu, 0, 0, 255, 255); }
inline PixelsParams pixels_params(uint32_t c1, uint32_t c2, uint8_t count, uint8_t seed) {
    PixelsParams p{{0, 0, 0, 0}, {0, 0, 0, 0}, count, seed};
    set_colour(p.color1, c1);
    set_colour(p.color2, c2);
    return p;
}
inline TexAddParams add_params(uint8_t mode, uint32_t c1, uint32_t c2, uint8_t colour_mode) {
    // The three zero bytes between the mode and the first colour are a member of their own, kept
    // zero-filled.
    TexAddParams p{mode, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, colour_mode};
    set_colour(p.color1, c1);
    set_colour(p.color2, c2);
    return p;
}
// Like the other defaults, these values follow the field order of the record.
inline GlowParams glow_defaults() { return {{255, 255, 255, 255}, {128, 128}, {128, 128}, 128, 128}; }
inline ColorParams color_params(uint32_t c1, uint32_t c2, uint8_t mode) {
    ColorParams p{{0, 0, 0, 0}, {0, 0, 0, 0}, mode};
    set_colour(p.color1, c1);
    set_colour(p.color2, c2);
    return p;
}
inline RotZoomParams rotzoom_defaults() { return {{128, 128}, {64, 64}, 0, 0}; }
