// Plain per-byte kernels: the reference the vector kernels are measured and checked against.
#include "operators/texture/pixel_formulas.h"
#include "operators/texture/pixel_kernels.h"
// Built with vectorisation off (CMakeLists.txt): the reference stays scalar code.

namespace {

using namespace pxf;

// Applies f to each destination byte together with the source byte of the same channel, the
// destination byte first. The source pixel is read into sp before d[i] is written, so s and d may
// be the same buffer.
template <class F>
void binary(const uint32_t* s, uint32_t* d, size_t n, F f) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t sp = s[i];
        d[i] = per_byte(d[i], [&](int v, int c) { return f(v, byte_of(sp, c)); });
    }
}

void fill(uint32_t* d, size_t n, uint32_t colour) {
    for (size_t i = 0; i < n; ++i) d[i] = colour;
}
void copy(const uint32_t* s, uint32_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
}
void add_wrap(const uint32_t* s, uint32_t* d, size_t n) {
    binary(s, d, n, [](int a, int b) { return (a + b) & 255; });
}
void add_clamp(const uint32_t* s, uint32_t* d, size_t n) {
    binary(s, d, n, [](int a, int b) { return a + b > 255 ? 255 : a + b; });
}
void sub_wrap(const uint32_t* s, uint32_t* d, size_t n) {
    binary(s, d, n, [](int a, int b) { return (a - b) & 255; });
}
void sub_clamp(const uint32_t* s, uint32_t* d, size_t n) {
    binary(s, d, n, [](int a, int b) { return a - b < 0 ? 0 : a - b; });
}
void mul(const uint32_t* s, uint32_t* d, size_t n) { binary(s, d, n, multiply); }
void add_sgn(const uint32_t* s, uint32_t* d, size_t n) { binary(s, d, n, add_signed); }
void mul2x(const uint32_t* s, uint32_t* d, size_t n) { binary(s, d, n, multiply2x); }
// The source's lowest byte becomes the destination's alpha, and its upper bytes shift out past bit
// 31. For example, s = 0x000000AB and d = 0x11223344 give 0xAB223344.
void make_alpha(const uint32_t* s, uint32_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = (d[i] & 0x00FFFFFFu) | (s[i] << 24);
}
void lerp_k(const uint32_t* s, uint32_t* d, size_t n, uint32_t a, uint32_t b) {
    for (size_t i = 0; i < n; ++i) d[i] = lerp_pixel(s[i], a, b);
}
// The per-channel factors depend only on a and b, so they are computed once, before the pixel
// loop.
void from_range_k(const uint32_t* s, uint32_t* d, size_t n, uint32_t a, uint32_t b) {
    int k[4];
    for (int c = 0; c < 4; ++c) k[c] = range_factor(byte_of(a, c), byte_of(b, c));
    for (size_t i = 0; i < n; ++i)
        d[i] = per_byte(s[i], [&](int v, int c) { return from_range(v, byte_of(a, c), k[c]); });
}
void mono(const uint32_t* s, uint32_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = mono_pixel(s[i]);
}
}  // namespace

// This is an aggregate initialiser, so entries are matched to PixelKernels' members by position
// and their order must follow that struct. The last two are the shared kernels from
// pixel_kernels_shared.cpp.
const PixelKernels kScalarPixelKernels = {
    "scalar", fill, copy, add_wrap, add_clamp, sub_wrap, sub_clamp, mul, add_sgn, mul2x,
    make_alpha, lerp_k, from_range_k, mono, scalar_pixel_lut, scalar_weighted_sum,
};
