// Byte table lookup with AVX-512 VBMI: two 128-entry permutes cover the 256 entries, 64
// bytes per step, the last pixels one by one. Chosen at run time; the rest of that table is
// the AVX2 one.
#include <immintrin.h>

#include "operators/texture/pixel_kernels.h"

void avx512_vbmi_lut(uint32_t* image, size_t n, const uint8_t* table) {
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i v = _mm512_loadu_si512(image + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);   // entries 0..127
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);  // entries 128..255
        _mm512_storeu_si512(image + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    scalar_pixel_lut(image + i, n - i, table);
}
