// The normals' passes eight triangles or vertices at a time, chosen at run time when the
// processor has AVX2. The build compiles this whole file for AVX2; it includes nothing with
// inline functions of external linkage, so no AVX2 code can stand in for baseline code.
#include "operators/mesh/mesh_normals_simd.h"

namespace {

struct Avx2 {
    using F = __m256;
    static constexpr int kLanes = 8;
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F sqrt(F a) { return _mm256_sqrt_ps(a); }
    static F inverse(F a) {  // the comparison as SSE's cmpeqps
        return _mm256_andnot_ps(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_EQ_OQ), _mm256_div_ps(_mm256_set1_ps(1.0f), a));
    }
    // Row k in the low half, row k + 4 in the high half, then a 4 x 4 transpose per half.
    static void rows_in(const __m128* rows, F& x, F& y, F& z) {
        F r[4];
#pragma GCC unroll 8
        for (int k = 0; k < 4; ++k) r[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(rows[k]), rows[k + 4], 1);
        const F t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpacklo_ps(r[2], r[3]);
        const F t2 = _mm256_unpackhi_ps(r[0], r[1]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        x = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        y = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        z = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    }
    static void rows_out(F x, F y, F z, __m128* rows) {
        const F w = _mm256_setzero_ps();
        const F t0 = _mm256_unpacklo_ps(x, y), t1 = _mm256_unpacklo_ps(z, w);
        const F t2 = _mm256_unpackhi_ps(x, y), t3 = _mm256_unpackhi_ps(z, w);
        const F r[4] = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)),
                        _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
#pragma GCC unroll 8
        for (int k = 0; k < 4; ++k) {
            rows[k] = _mm256_castps256_ps128(r[k]);
            rows[k + 4] = _mm256_extractf128_ps(r[k], 1);
        }
    }
    struct Span {
        __m256i lo = _mm256_set1_epi32(INT32_MAX), hi = _mm256_set1_epi32(INT32_MIN);
        void store(int32_t* out) const {
            __m128i l = _mm_min_epi32(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
            __m128i h = _mm_max_epi32(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
            l = _mm_min_epi32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(1, 0, 3, 2)));
            h = _mm_max_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
            out[0] = _mm_cvtsi128_si32(_mm_min_epi32(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(2, 3, 0, 1))));
            out[1] = _mm_cvtsi128_si32(_mm_max_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1))));
        }
    };
    // Three gathers of eight representatives each.
    static void widen(const int32_t* tri, const int32_t* remap, Span& span) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const __m256i r = _mm256_i32gather_epi32(remap, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tri + 8 * k)), 4);
            span.lo = _mm256_min_epi32(span.lo, r);
            span.hi = _mm256_max_epi32(span.hi, r);
        }
    }
};

using K = meshsimd::Kernels<Avx2>;

}  // namespace

const MeshNormalKernels kAvx2MeshNormalKernels = {K::spans, K::sums, K::finish};
