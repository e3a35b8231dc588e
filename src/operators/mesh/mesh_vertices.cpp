/*
 * Interleaves a mesh into the drawn vertex layout, x y z nx then ny nz u v. Position and normal
 * are fetched through remap, and the texture coordinates by the vertex's own index.
 */
#include "operators/mesh/mesh_vertices.h"

#include "operators/mesh/mesh_simd.h"

bool mesh_fill_vertices(const Mesh& mesh, float* out) {
    if (!mesh.positions || !mesh.remap || !mesh.uvs || !mesh.normals) return false;
    const float* p = mesh.positions.get();
    const float* n = mesh.normals.get();
    const float* uv = mesh.uvs.get();
    const int32_t count = mesh.vertex_count;
    for (int32_t i = 0; i < count; ++i, out += kMeshVertexFloats) {
        const int32_t r = mesh.remap[i];
        const __m128 pos = mesh_load_triple(p, r, count), normal = mesh_load_triple(n, r, count);
        const __m128 texture = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uv + 2 * int64_t(i))));
        // z_nx is (z, z, nx, nx), which lets the next shuffle place z and nx after x and y.
        const __m128 z_nx = _mm_shuffle_ps(pos, normal, _MM_SHUFFLE(0, 0, 2, 2));
        _mm_storeu_ps(out, _mm_shuffle_ps(pos, z_nx, _MM_SHUFFLE(2, 0, 1, 0)));         // x y z nx
        _mm_storeu_ps(out + 4, _mm_shuffle_ps(normal, texture, _MM_SHUFFLE(1, 0, 2, 1)));  // ny nz u v
    }
    return true;
}
