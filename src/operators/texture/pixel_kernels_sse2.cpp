// SSE2 kernels (the x86-64 baseline): four pixels per register.
#include <emmintrin.h>

#include <cstring>

#include "operators/texture/pixel_kernels.h"
#include "operators/texture/pixel_kernels_simd.h"

namespace {

// Register adapter for pxsimd::Kernels. Each member wraps one SSE2 intrinsic on a 128-bit
// register, under the name the shared templates call.
struct Sse2 {
    using R = __m128i;
    // Four 32-bit pixels fit in one register, and Kernels advances every loop by this step.
    static constexpr size_t kPixels = 4;
    static R load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    static void store(uint32_t* p, R v) { _mm_storeu_si128(reinterpret_cast<R*>(p), v); }
    static R zero() { return _mm_setzero_si128(); }
    static R set1_32(uint32_t v) { return _mm_set1_epi32(int(v)); }
    // lo fills the lower and hi the upper 32 bits of both 64-bit halves. A 64-bit pattern, such as
    // the four 16-bit channel factors of one expanded pixel, therefore repeats for the two pixels
    // a half-register holds after expansion.
    static R set1_64(uint32_t lo, uint32_t hi) { return _mm_set_epi32(int(hi), int(lo), int(hi), int(lo)); }
    static R add8(R a, R b) { return _mm_add_epi8(a, b); }
    static R adds_u8(R a, R b) { return _mm_adds_epu8(a, b); }
    static R adds_i8(R a, R b) { return _mm_adds_epi8(a, b); }
    static R sub8(R a, R b) { return _mm_sub_epi8(a, b); }
    static R subs_u8(R a, R b) { return _mm_subs_epu8(a, b); }
    static R add16(R a, R b) { return _mm_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm_sub_epi16(a, b); }
    static R add32(R a, R b) { return _mm_add_epi32(a, b); }
    static R and_(R a, R b) { return _mm_and_si128(a, b); }
    static R or_(R a, R b) { return _mm_or_si128(a, b); }
    static R xor_(R a, R b) { return _mm_xor_si128(a, b); }
    static R unpacklo8(R a, R b) { return _mm_unpacklo_epi8(a, b); }
    static R unpackhi8(R a, R b) { return _mm_unpackhi_epi8(a, b); }
    static R unpacklo16(R a, R b) { return _mm_unpacklo_epi16(a, b); }
    static R unpackhi16(R a, R b) { return _mm_unpackhi_epi16(a, b); }
    static R srli16(R a, int n) { return _mm_srli_epi16(a, n); }
    static R slli16(R a, int n) { return _mm_slli_epi16(a, n); }
    static R srli32(R a, int n) { return _mm_srli_epi32(a, n); }
    static R slli32(R a, int n) { return _mm_slli_epi32(a, n); }
    static R srai32(R a, int n) { return _mm_srai_epi32(a, n); }
    // Returns the upper half of the signed 16-bit product, (a * b) >> 16. On two expanded full
    // bytes, 4095 * 4095 >> 16 = 255, which is how multiply maps 255 * 255 back to 255.
    static R mulhi16(R a, R b) { return _mm_mulhi_epi16(a, b); }
    static R mullo16(R a, R b) { return _mm_mullo_epi16(a, b); }
    static R madd16(R a, R b) { return _mm_madd_epi16(a, b); }
    static R min_i16(R a, R b) { return _mm_min_epi16(a, b); }
    // Saturates signed 16-bit lanes to 0..255, so negative results become 0 and results above 255
    // become 255.
    static R packus16(R a, R b) { return _mm_packus_epi16(a, b); }
    static R packs32(R a, R b) { return _mm_packs_epi32(a, b); }
};

using K = pxsimd::Kernels<Sse2>;

// memmove tolerates overlapping buffers, and equal pointers need no work. n counts pixels, hence n
// * 4 bytes.
void copy(const uint32_t* s, uint32_t* d, size_t n) {
    if (s != d) std::memmove(d, s, n * 4);
}

}  // namespace

// The byte lookup and the weighted sum have no SSE2 versions here, so this set uses the shared
// scalar kernels.
const PixelKernels kSse2PixelKernels = {
    "sse2", K::fill, copy, K::add_wrap, K::add_clamp, K::sub_wrap, K::sub_clamp, K::multiply,
    K::add_signed, K::multiply2x, K::make_alpha, K::lerp, K::from_range, K::mono,
    scalar_pixel_lut, scalar_weighted_sum,
};
