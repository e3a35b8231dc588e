#include "operators/mesh/mesh_vertices.h"

bool mesh_fill_vertices(const Mesh& mesh, float* out) {
    if (!mesh.positions || !mesh.remap || !mesh.uvs || !mesh.normals) return false;
    const float* p = mesh.positions.get();
    const float* n = mesh.normals.get();
    for (int32_t i = 0; i < mesh.vertex_count; ++i, out += kMeshVertexFloats) {
        const int32_t r = mesh.remap[i];
        out[0] = p[3 * r], out[1] = p[3 * r + 1], out[2] = p[3 * r + 2];
        out[3] = n[3 * r], out[4] = n[3 * r + 1], out[5] = n[3 * r + 2];
        out[6] = mesh.uvs[2 * i], out[7] = mesh.uvs[2 * i + 1];
    }
    return true;
}
