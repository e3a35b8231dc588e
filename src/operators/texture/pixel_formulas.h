// Per-byte formulas of the packed pixel helpers, written out plainly. The scalar kernels
// are built from them and the vector kernels use them for nothing but must match them bit
// for bit. Internal linkage on purpose: this header is also compiled into translation units
// built for wider instruction sets, whose copies must never replace the baseline ones.
#pragma once
#include <cstdint>

namespace pxf {

static inline int sat_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// A byte expanded to 16 bits: duplicated into both halves, shifted right by 4 (0..4095).
static inline int expand(int v) { return (v * 257) >> 4; }

// Signed 16 x 16 product, upper 16 bits (arithmetic shift).
static inline int mulhi(int a, int b) { return (a * b) >> 16; }

static inline int byte_of(uint32_t p, int c) { return int((p >> (8 * c)) & 255); }

static inline int add_signed(int d, int s) {
    int r = (d - 128) + (s - 128);
    r = r < -128 ? -128 : (r > 127 ? 127 : r);
    return r + 128;
}

static inline int multiply(int d, int s) { return mulhi(expand(d), expand(s)); }

static inline int multiply2x(int d, int s) { return sat_byte(2 * multiply(d, s)); }

static inline int lerp(int v, int a, int b) { return sat_byte(a + mulhi(expand(v), (b - a) * 16)); }

static inline int range_factor(int a, int b) { return a == b ? 0 : 32767 / (b - a); }

static inline int from_range(int v, int a, int k) {
    int r = ((expand(v) - expand(a)) * k) >> 11;
    r = r < -32768 ? -32768 : (r > 32767 ? 32767 : r);
    return sat_byte(r);
}

// Applies a per-byte function to the four bytes of a pixel.
template <class F>
static inline uint32_t per_byte(uint32_t p, F f) {
    uint32_t r = 0;
    for (int c = 0; c < 4; ++c) r |= uint32_t(f(byte_of(p, c), c)) << (8 * c);
    return r;
}

static inline uint32_t lerp_pixel(uint32_t p, uint32_t a, uint32_t b) {
    return per_byte(p, [&](int v, int c) { return lerp(v, byte_of(a, c), byte_of(b, c)); });
}

static inline uint32_t mono_pixel(uint32_t p) {
    int s = byte_of(p, 0) + byte_of(p, 1) + byte_of(p, 2) + byte_of(p, 3);
    if (s > 255) s = 255;
    return uint32_t(s) * 0x01010101u;
}

}  // namespace pxf
