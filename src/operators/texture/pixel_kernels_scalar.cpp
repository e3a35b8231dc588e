// Plain per-byte kernels: the reference the vector kernels are measured and checked against.
#include "operators/texture/pixel_formulas.h"
#include "operators/texture/pixel_kernels.h"

// The reference kernels stay scalar: without this the compiler would vectorise the simple
// ones itself and the benchmarks would compare vector code with vector code.
#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize")

namespace {

using namespace pxf;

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
void make_alpha(const uint32_t* s, uint32_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = (d[i] & 0x00FFFFFFu) | (s[i] << 24);
}
void lerp_k(const uint32_t* s, uint32_t* d, size_t n, uint32_t a, uint32_t b) {
    for (size_t i = 0; i < n; ++i) d[i] = lerp_pixel(s[i], a, b);
}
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

#pragma GCC pop_options

void scalar_pixel_lut(uint32_t* image, size_t n, const uint8_t* table) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(image);
    for (size_t i = 0; i < n * 4; ++i) bytes[i] = table[bytes[i]];
}
void scalar_weighted_sum(const uint32_t* const* rows, const int32_t* taps, int tap_count,
                         uint32_t* out, size_t n) {
    for (size_t j = 0; j < n; ++j) {
        int32_t sum[4] = {0, 0, 0, 0};
        for (int t = 0; t < tap_count; ++t)
            for (int c = 0; c < 4; ++c) sum[c] += taps[t] * pxf::byte_of(rows[t][j], c);
        uint32_t p = 0;
        for (int c = 0; c < 4; ++c) p |= uint32_t(sum[c] >= (1 << 24) ? 255 : sum[c] >> 16) << (8 * c);
        out[j] = p;
    }
}

const PixelKernels kScalarPixelKernels = {
    "scalar", fill, copy, add_wrap, add_clamp, sub_wrap, sub_clamp, mul, add_sgn, mul2x,
    make_alpha, lerp_k, from_range_k, mono, scalar_pixel_lut, scalar_weighted_sum,
};
