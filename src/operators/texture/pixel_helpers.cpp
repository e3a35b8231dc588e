/*
 * Routes every whole-image pixel helper through a table of kernel function pointers. The first
 * call of isa_choice stores best_pixel_isa(), and set_pixel_isa may later replace it with another
 * supported set. Each helper passes the pixel count of the current image size. px_color_range
 * chains the lerp, from-range and mono kernels, while lerp_colour computes a single colour with
 * the scalar formula.
 */
#include "operators/texture/pixel_helpers.h"

#include "operators/texture/pixel_formulas.h"
#include "operators/texture/pixel_kernels.h"
#include "operators/texture/texture_image.h"

namespace {

struct IsaChoice {
    // As a function-local static, the choice is made on the first call of isa_choice, and only
    // once.
    PixelIsa isa = best_pixel_isa();
};

IsaChoice& isa_choice() {
    static IsaChoice choice;
    return choice;
}

const PixelKernels& k() { return active_pixel_kernels(); }
size_t n() { return image_size().pixel_count(); }

}  // namespace

#ifdef CORVANE_ONE_KERNEL_SET
// The size-optimised player carries one set of kernels, the one every x86-64 processor
// runs; every set computes the same pixels.
bool pixel_isa_supported(PixelIsa isa) { return isa == PixelIsa::Sse2; }

const PixelKernels& pixel_kernels(PixelIsa) { return kSse2PixelKernels; }

PixelIsa best_pixel_isa() { return PixelIsa::Sse2; }
#else
bool pixel_isa_supported(PixelIsa isa) {
    switch (isa) {
        case PixelIsa::Scalar:
        case PixelIsa::Sse2: return true;
        case PixelIsa::Avx2: return __builtin_cpu_supports("avx2");
        case PixelIsa::Avx512:
            // Besides the three AVX-512 features used by the table's byte lookup, AVX2 is required
            // because every other kernel in that table is an AVX2 kernel.
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
        default: return false;
    }
}

const PixelKernels& pixel_kernels(PixelIsa isa) {
    switch (isa) {
        case PixelIsa::Scalar: return kScalarPixelKernels;
        case PixelIsa::Avx2: return kAvx2PixelKernels;
        case PixelIsa::Avx512: {
            // Built on the first Avx512 request: a copy of the AVX2 table with only its name and
            // lut replaced.
            static const PixelKernels table = [] {
                PixelKernels t = kAvx2PixelKernels;
                t.name = "avx512vbmi";
                t.lut = avx512_vbmi_lut;
                return t;
            }();
            return table;
        }
        // Sse2 and any other value, such as Count, get the SSE2 table.
        default: return kSse2PixelKernels;
    }
}

PixelIsa best_pixel_isa() {
    if (pixel_isa_supported(PixelIsa::Avx512)) return PixelIsa::Avx512;
    return pixel_isa_supported(PixelIsa::Avx2) ? PixelIsa::Avx2 : PixelIsa::Sse2;
}
#endif

const PixelKernels& active_pixel_kernels() { return pixel_kernels(isa_choice().isa); }

void set_pixel_isa(PixelIsa isa) {
    // An unsupported request leaves the current choice unchanged.
    if (pixel_isa_supported(isa)) isa_choice().isa = isa;
}

PixelIsa active_pixel_isa() { return isa_choice().isa; }

// n() is read on every call, so each helper follows the image size current at that moment.
void px_fill(uint32_t* image, uint32_t colour) { k().fill(image, n(), colour); }
void px_copy(const uint32_t* src, uint32_t* dst) { k().copy(src, dst, n()); }
void px_add_wrap(const uint32_t* s, uint32_t* d) { k().add_wrap(s, d, n()); }
void px_add_clamp(const uint32_t* s, uint32_t* d) { k().add_clamp(s, d, n()); }
void px_sub_wrap(const uint32_t* s, uint32_t* d) { k().sub_wrap(s, d, n()); }
void px_sub_clamp(const uint32_t* s, uint32_t* d) { k().sub_clamp(s, d, n()); }
void px_multiply(const uint32_t* s, uint32_t* d) { k().multiply(s, d, n()); }
void px_add_signed(const uint32_t* s, uint32_t* d) { k().add_signed(s, d, n()); }
void px_multiply2x(const uint32_t* s, uint32_t* d) { k().multiply2x(s, d, n()); }
void px_make_alpha(const uint32_t* s, uint32_t* d) { k().make_alpha(s, d, n()); }
void px_lerp(const uint32_t* src, uint32_t* dst, uint32_t a, uint32_t b) {
    k().lerp(src, dst, n(), a, b);
}
void px_from_range(const uint32_t* src, uint32_t* dst, uint32_t a, uint32_t b) {
    k().from_range(src, dst, n(), a, b);
}
void px_mono(const uint32_t* src, uint32_t* dst) { k().mono(src, dst, n()); }
void px_lut(uint32_t* image, const uint8_t* table) { k().lut(image, n(), table); }

void px_color_range(const uint32_t* src, uint32_t* dst, uint32_t c1, uint32_t c2, unsigned mode) {
    switch (mode) {
        case kIntoRange: px_lerp(src, dst, c1, c2); break;
        case kFromRange: px_from_range(src, dst, c1, c2); break;
        case kMono:
            // Mono runs in place in three passes: scale each channel by c1's byte, sum the four
            // bytes (clamped to 255) into every byte, then map 0..255 onto 0..c2.
            px_lerp(src, dst, 0, c1);
            px_mono(dst, dst);
            px_lerp(dst, dst, 0, c2);
            break;
        default: break;
    }
}

uint32_t lerp_colour(unsigned factor, uint32_t a, uint32_t b) {
    // The factor's low byte is repeated into all four bytes, so each channel blends a and b by the
    // same amount. For example, factor 128 with a byte of 0 and b byte of 200 gives expand 2056,
    // and (2056 * 3200) >> 16 = 100.
    return pxf::lerp_pixel((factor & 255) * 0x01010101u, a, b);
}
