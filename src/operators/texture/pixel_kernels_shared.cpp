// Kernels the scalar and SSE2 sets share: the byte lookup and the weighted row sum. They
// live apart from the scalar reference, which is built with vectorisation off.
#include "operators/texture/pixel_formulas.h"
#include "operators/texture/pixel_kernels.h"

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
