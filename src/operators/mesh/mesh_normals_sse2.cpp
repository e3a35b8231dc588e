// The normals' passes four triangles or vertices at a time, on every x86-64 processor.
#include "operators/mesh/mesh_normals_simd.h"

namespace {

// The operations that meshsimd::Kernels runs on, over F values of four float lanes.
struct Sse2 {
    using F = __m128;
    static constexpr int kLanes = 4;
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    static F sqrt(F a) { return _mm_sqrt_ps(a); }
    // Per-lane reciprocal that gives 0 where a lane is exactly zero: the equality mask clears the
    // infinity that 1/0 would give, so (2, 0, 4, 0) becomes (0.5, 0, 0.25, 0).
    static F inverse(F a) { return _mm_andnot_ps(_mm_cmpeq_ps(a, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(1.0f), a)); }
    // Transposes four (x, y, z, w) rows so that x, y and z each hold one component of all four
    // rows; w is dropped.
    static void rows_in(const __m128* rows, F& x, F& y, F& z) {
        __m128 r0 = rows[0], r1 = rows[1], r2 = rows[2], r3 = rows[3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        x = r0, y = r1, z = r2;
    }
    // The inverse transpose; each written row gets a zero fourth float.
    static void rows_out(F x, F y, F z, __m128* rows) {
        __m128 w = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(x, y, z, w);
        rows[0] = x, rows[1] = y, rows[2] = z, rows[3] = w;
    }
    using Span = meshsimd::CornerSpan<kLanes>;
    static void widen(const int32_t* tri, const int32_t* remap, Span& span) { span.widen(tri, remap); }
};

using K = meshsimd::Kernels<Sse2>;

}  // namespace

const MeshNormalKernels kSse2MeshNormalKernels = {K::spans, K::sums, K::finish};
