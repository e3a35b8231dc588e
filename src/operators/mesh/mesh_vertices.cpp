#include "operators/mesh/mesh_vertices.h"

#include <immintrin.h>

namespace {

// Position or normal of representative r as (x, y, z, next float): one load when the array
// goes on past it, two for the last element.
inline __m128 triple(const float* a, int32_t r, int32_t count) {
    const float* at = a + 3 * int64_t(r);
    if (r + 1 < count) return _mm_loadu_ps(at);
    return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))), _mm_load_ss(at + 2));
}

}  // namespace

bool mesh_fill_vertices(const Mesh& mesh, float* out) {
    if (!mesh.positions || !mesh.remap || !mesh.uvs || !mesh.normals) return false;
    const float* p = mesh.positions.get();
    const float* n = mesh.normals.get();
    const float* uv = mesh.uvs.get();
    const int32_t count = mesh.vertex_count;
    for (int32_t i = 0; i < count; ++i, out += kMeshVertexFloats) {
        const int32_t r = mesh.remap[i];
        const __m128 pos = triple(p, r, count), normal = triple(n, r, count);
        const __m128 texture = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uv + 2 * int64_t(i))));
        const __m128 z_nx = _mm_shuffle_ps(pos, normal, _MM_SHUFFLE(0, 0, 2, 2));
        _mm_storeu_ps(out, _mm_shuffle_ps(pos, z_nx, _MM_SHUFFLE(2, 0, 1, 0)));         // x y z nx
        _mm_storeu_ps(out + 4, _mm_shuffle_ps(normal, texture, _MM_SHUFFLE(1, 0, 2, 1)));  // ny nz u v
    }
    return true;
}
