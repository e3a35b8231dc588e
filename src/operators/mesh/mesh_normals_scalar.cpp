// The normals' passes one triangle or vertex at a time: the smallest code, which the
// size-optimised player carries instead of choosing among the vector sets. Each lane of
// those does these very operations, so the bits are theirs.
#include "operators/mesh/mesh_normals_simd.h"

namespace {

struct Scalar {
    using F = float;
    static constexpr int kLanes = 1;
    static F add(F a, F b) { return a + b; }
    static F sub(F a, F b) { return a - b; }
    static F mul(F a, F b) { return a * b; }
    static F div(F a, F b) { return a / b; }
    // The instruction itself: the library's sqrtf would also set errno for negatives.
    static F sqrt(F a) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(a))); }
    static F inverse(F a) { return a == 0.0f ? 0.0f : 1.0f / a; }
    static void rows_in(const __m128* rows, F& x, F& y, F& z) { x = rows[0][0], y = rows[0][1], z = rows[0][2]; }
    static void rows_out(F x, F y, F z, __m128* rows) { rows[0] = _mm_setr_ps(x, y, z, 0.0f); }
    using Span = meshsimd::CornerSpan<kLanes>;
    static void widen(const int32_t* tri, const int32_t* remap, Span& span) { span.widen(tri, remap); }
};

using K = meshsimd::Kernels<Scalar>;

}  // namespace

const MeshNormalKernels kScalarMeshNormalKernels = {K::spans, K::sums, K::finish};
