// Kernels behind the packed pixel helpers, one table per instruction set. The helpers run
// the best table the processor supports; tests and benchmarks may pick any table.
#pragma once
#include <cstddef>
#include <cstdint>

using PixelBinaryKernel = void (*)(const uint32_t* src, uint32_t* dst, size_t n);
using PixelRangeKernel = void (*)(const uint32_t* src, uint32_t* dst, size_t n, uint32_t a,
                                  uint32_t b);

struct PixelKernels {
    const char* name;
    void (*fill)(uint32_t* dst, size_t n, uint32_t colour);
    void (*copy)(const uint32_t* src, uint32_t* dst, size_t n);
    PixelBinaryKernel add_wrap, add_clamp, sub_wrap, sub_clamp, multiply, add_signed,
        multiply2x, make_alpha;
    PixelRangeKernel lerp, from_range;
    PixelBinaryKernel mono;
    void (*lut)(uint32_t* image, size_t n, const uint8_t* table);
    // Blur line: out[j] byte c = min(255, (sum over t of taps[t] * rows[t][j] byte c) >> 16)
    // for non-negative taps whose sum times 255 stays below 2^31.
    void (*weighted_sum)(const uint32_t* const* rows, const int32_t* taps, int tap_count,
                         uint32_t* out, size_t n);
};

// Avx512 is the AVX2 table with the byte table lookup done by AVX-512 VBMI.
enum class PixelIsa { Scalar, Sse2, Avx2, Avx512, Count };

// Vector kernels need n to be a multiple of 16 pixels (every legal image is); the byte
// lookup takes any n.
const PixelKernels& pixel_kernels(PixelIsa isa);
bool pixel_isa_supported(PixelIsa isa);

// The table the helpers use: the widest supported one unless a test chose another.
const PixelKernels& active_pixel_kernels();
void set_pixel_isa(PixelIsa isa);  // ignored when unsupported
PixelIsa best_pixel_isa();
PixelIsa active_pixel_isa();

// The scalar kernels that the SSE2 table shares (SSE2 has no byte shuffle or 32-bit multiply).
void scalar_pixel_lut(uint32_t* image, size_t n, const uint8_t* table);
void scalar_weighted_sum(const uint32_t* const* rows, const int32_t* taps, int tap_count,
                         uint32_t* out, size_t n);

void avx512_vbmi_lut(uint32_t* image, size_t n, const uint8_t* table);

extern const PixelKernels kScalarPixelKernels;
extern const PixelKernels kSse2PixelKernels;
extern const PixelKernels kAvx2PixelKernels;
