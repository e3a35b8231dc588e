// The normals' passes four triangles or vertices at a time, on every x86-64 processor.
#include "operators/mesh/mesh_normals_simd.h"

#include <climits>

namespace {

struct Sse2 {
    using F = __m128;
    static constexpr int kLanes = 4;
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    static F sqrt(F a) { return _mm_sqrt_ps(a); }
    static F eq(F a, F b) { return _mm_cmpeq_ps(a, b); }
    static F andnot(F mask, F a) { return _mm_andnot_ps(mask, a); }
    static F zero() { return _mm_setzero_ps(); }
    static F one() { return _mm_set1_ps(1.0f); }
    static void rows_in(const __m128* rows, F& x, F& y, F& z) {
        __m128 r0 = rows[0], r1 = rows[1], r2 = rows[2], r3 = rows[3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        x = r0, y = r1, z = r2;
    }
    struct Span {
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        void store(int32_t* out) const { out[0] = lo, out[1] = hi; }
        int32_t high() const { return hi; }
    };
    static bool corners(const int32_t* tri, const int32_t* remap, int32_t last, int32_t* at3, int32_t* at4,
                        Span& span) {
        int32_t hi = span.hi;
#pragma GCC unroll 12
        for (int k = 0; k < 3 * kLanes; ++k) {
            const int32_t r = remap[tri[k]];
            at3[k] = 3 * r, at4[k] = 4 * r;
            hi = std::max(hi, r);
        }
        span.hi = hi;
        return hi < last;
    }
    static void widen(const int32_t* tri, const int32_t* remap, Span& span) {
#pragma GCC unroll 12
        for (int k = 0; k < 3 * kLanes; ++k) {
            const int32_t r = remap[tri[k]];
            span.lo = std::min(span.lo, r);
            span.hi = std::max(span.hi, r);
        }
    }
    static bool own(const int32_t* remap, int32_t i, int count, int32_t* at3, int32_t* at4) {
        bool all = true;
#pragma GCC unroll 4
        for (int k = 0; k < kLanes; ++k) {
            const int32_t v = i + std::min(k, count - 1), r = remap[v];
            at3[k] = 3 * r, at4[k] = 4 * r;
            all &= r == v;
        }
        return all;
    }
    static void rows_out(F x, F y, F z, __m128* rows) {
        __m128 w = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(x, y, z, w);
        rows[0] = x, rows[1] = y, rows[2] = z, rows[3] = w;
    }
};

using K = meshsimd::Kernels<Sse2>;

}  // namespace

const MeshNormalKernels kSse2MeshNormalKernels = {"sse2", K::spans, K::sums, K::finish};
