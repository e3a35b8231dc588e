// AVX2 kernels: eight pixels per register, chosen at run time when the processor has AVX2.
// The build compiles this whole file for AVX2; it includes nothing with inline functions of
// external linkage, so no AVX2 code can stand in for baseline code elsewhere.
#include <immintrin.h>

#include <utility>

#include "operators/texture/pixel_kernels.h"
#include "operators/texture/pixel_kernels_simd.h"

namespace {

struct Avx2 {
    using R = __m256i;
    static constexpr size_t kPixels = 8;
    static R load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const R*>(p)); }
    static void store(uint32_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<R*>(p), v); }
    static R zero() { return _mm256_setzero_si256(); }
    static R set1_32(uint32_t v) { return _mm256_set1_epi32(int(v)); }
    static R set1_64(uint32_t lo, uint32_t hi) {
        return _mm256_set1_epi64x(int64_t((uint64_t(hi) << 32) | lo));
    }
    static R add8(R a, R b) { return _mm256_add_epi8(a, b); }
    static R adds_u8(R a, R b) { return _mm256_adds_epu8(a, b); }
    static R adds_i8(R a, R b) { return _mm256_adds_epi8(a, b); }
    static R sub8(R a, R b) { return _mm256_sub_epi8(a, b); }
    static R subs_u8(R a, R b) { return _mm256_subs_epu8(a, b); }
    static R add16(R a, R b) { return _mm256_add_epi16(a, b); }
    static R sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
    static R add32(R a, R b) { return _mm256_add_epi32(a, b); }
    static R and_(R a, R b) { return _mm256_and_si256(a, b); }
    static R or_(R a, R b) { return _mm256_or_si256(a, b); }
    static R xor_(R a, R b) { return _mm256_xor_si256(a, b); }
    // Unpacks and packs work within 128-bit lanes; used in pairs they keep pixel order.
    static R unpacklo8(R a, R b) { return _mm256_unpacklo_epi8(a, b); }
    static R unpackhi8(R a, R b) { return _mm256_unpackhi_epi8(a, b); }
    static R unpacklo16(R a, R b) { return _mm256_unpacklo_epi16(a, b); }
    static R unpackhi16(R a, R b) { return _mm256_unpackhi_epi16(a, b); }
    static R srli16(R a, int n) { return _mm256_srli_epi16(a, n); }
    static R slli16(R a, int n) { return _mm256_slli_epi16(a, n); }
    static R srli32(R a, int n) { return _mm256_srli_epi32(a, n); }
    static R slli32(R a, int n) { return _mm256_slli_epi32(a, n); }
    static R srai32(R a, int n) { return _mm256_srai_epi32(a, n); }
    static R mulhi16(R a, R b) { return _mm256_mulhi_epi16(a, b); }
    static R mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static R madd16(R a, R b) { return _mm256_madd_epi16(a, b); }
    static R min_i16(R a, R b) { return _mm256_min_epi16(a, b); }
    static R packus16(R a, R b) { return _mm256_packus_epi16(a, b); }
    static R packs32(R a, R b) { return _mm256_packs_epi32(a, b); }
};

using K = pxsimd::Kernels<Avx2>;

void copy(const uint32_t* s, uint32_t* d, size_t n) {
    if (s == d) return;
    for (size_t i = 0; i < n; i += 8) Avx2::store(d + i, Avx2::load(s + i));
}

// The byte table as sixteen 16-entry shuffles, one per row of 16 entries (the high nibble).
// A shuffle yields 0 where its index byte has bit 7 set. For bytes below 128, adding
// 16 * (7 - k) with unsigned saturation keeps bit 7 clear exactly in rows 0..k and keeps the
// low nibble; bytes from 128 do the same after their bit 7 is flipped. Step k looks up row k
// XOR row k + 1 (rows 7 and 15 alone), so the XOR of steps h..7 is row h: three operations
// per row (add, shuffle, XOR) on the vector ports. Gathers were no faster on random bytes
// and far slower in some runs: from a 1 KiB table every byte is a load of its own, and a
// 128 KiB table of byte pairs does not stay in the first-level cache.
struct NibbleRows {
    __m256i step[16];  // 0..7 for bytes below 128, 8..15 for bytes from 128

    explicit NibbleRows(const uint8_t* table) {
        for (int k = 0; k < 16; ++k) {
            alignas(16) uint8_t row[16];
            for (int lo = 0; lo < 16; ++lo)
                row[lo] = uint8_t(table[16 * k + lo] ^ ((k & 7) == 7 ? 0 : table[16 * (k + 1) + lo]));
            step[k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(row)));
        }
    }

    // Rows 7, 6, .., 0 of one half, written out (K = 0..6) so the steps stay in registers.
    template <size_t... K>
    static __m256i half(__m256i x, const __m256i* rows, std::index_sequence<K...>) {
        const __m256i sixteen = _mm256_set1_epi8(16);
        __m256i r = _mm256_shuffle_epi8(rows[7], x);
        ((x = _mm256_adds_epu8(x, sixteen),
          r = _mm256_xor_si256(r, _mm256_shuffle_epi8(rows[6 - K], x))), ...);
        return r;
    }

    __m256i apply(__m256i v) const {
        const __m256i flip = _mm256_set1_epi8(char(0x80));
        const auto steps = std::make_index_sequence<7>();
        return _mm256_xor_si256(half(v, step, steps), half(_mm256_xor_si256(v, flip), step + 8, steps));
    }
};

// Takes any n: whole registers, then the last pixels one byte at a time.
void lut(uint32_t* image, size_t n, const uint8_t* table) {
    const NibbleRows rows(table);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) Avx2::store(image + i, rows.apply(Avx2::load(image + i)));
    scalar_pixel_lut(image + i, n - i, table);
}

// Two pixels per register as eight 32-bit lanes; two registers per step.
__m256i tap_sum(const uint32_t* const* rows, const int32_t* taps, int tap_count, size_t j) {
    __m256i sum = _mm256_setzero_si256();
    for (int t = 0; t < tap_count; ++t) {
        const __m128i px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[t] + j));
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(px),
                                                        _mm256_set1_epi32(taps[t])));
    }
    return _mm256_min_epu32(_mm256_srli_epi32(sum, 16), _mm256_set1_epi32(255));
}

void weighted_sum(const uint32_t* const* rows, const int32_t* taps, int tap_count,
                  uint32_t* out, size_t n) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (size_t j = 0; j < n; j += 4) {
        const __m256i a = tap_sum(rows, taps, tap_count, j);      // pixels j, j+1
        const __m256i b = tap_sum(rows, taps, tap_count, j + 2);  // pixels j+2, j+3
        const __m256i w = _mm256_packus_epi32(a, b);  // lane 0: j, j+2; lane 1: j+1, j+3
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w, w), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm256_castsi256_si128(bytes));
    }
}

}  // namespace

const PixelKernels kAvx2PixelKernels = {
    "avx2", K::fill, copy, K::add_wrap, K::add_clamp, K::sub_wrap, K::sub_clamp, K::multiply,
    K::add_signed, K::multiply2x, K::make_alpha, K::lerp, K::from_range, K::mono, lut,
    weighted_sum,
};
