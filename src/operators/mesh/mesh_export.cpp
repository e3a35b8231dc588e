/*
 * Builds a mesh's drawn vertices in ordinary memory and reads them back for bounds, a checksum and
 * an OBJ file. Each drawn vertex is eight floats: position at 0 to 2, normal at 3 to 5 and texture
 * coordinates at 6 and 7. BuiltMesh holds a raw pointer to the mesh's own triangle array, so it is
 * usable only while that array is unchanged.
 */
#include "operators/mesh/mesh_export.h"

#include "operators/mesh/mesh_vertices.h"

#include <algorithm>
#include <cstring>

bool mesh_build_vertex_array(Mesh& mesh, BuiltMesh& out) {
    out = BuiltMesh{};
    if (!mesh_has_geometry(mesh)) return false;
    out.vertices.resize(size_t(mesh.vertex_count) * kMeshVertexFloats);
    if (!mesh_build_vertices(mesh, out.vertices.data())) return false;
    out.triangles = mesh.triangles.get();
    out.vertex_count = mesh.vertex_count;
    out.triangle_count = mesh.triangle_count;
    return true;
}

void built_mesh_bounds(const BuiltMesh& built, float min[3], float max[3]) {
    // The first position seeds both bounds; with no vertices, every bound is 0.
    for (int k = 0; k < 3; ++k) min[k] = max[k] = built.vertex_count ? built.vertices[size_t(k)] : 0.0f;
    for (int32_t i = 0; i < built.vertex_count; ++i)
        for (int k = 0; k < 3; ++k) {
            const float v = built.vertices[size_t(i) * kMeshVertexFloats + size_t(k)];
            min[k] = std::min(min[k], v);
            max[k] = std::max(max[k], v);
        }
}

uint32_t built_mesh_checksum(const BuiltMesh& built) {
    uint32_t hash = 2166136261u;
    const auto* bytes = reinterpret_cast<const unsigned char*>(built.vertices.data());
    // Raw bytes are hashed, so 0.0 and -0.0 give different checksums.
    for (size_t i = 0; i < built.vertices.size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

bool built_mesh_write_obj(const BuiltMesh& built, std::FILE* file) {
    std::fprintf(file, "# corvane mesh: %d vertices, %d triangles\n", built.vertex_count, built.triangle_count);
    for (int32_t i = 0; i < built.vertex_count; ++i) {
        const float* v = &built.vertices[size_t(i) * kMeshVertexFloats];
        std::fprintf(file, "v %.9g %.9g %.9g\n", v[0], v[1], -v[2]);
    }
    for (int32_t i = 0; i < built.vertex_count; ++i) {
        const float* v = &built.vertices[size_t(i) * kMeshVertexFloats];
        // A v of 0.25 is written as 0.75.
        std::fprintf(file, "vt %.9g %.9g\n", v[6], 1.0f - v[7]);
    }
    for (int32_t i = 0; i < built.vertex_count; ++i) {
        const float* v = &built.vertices[size_t(i) * kMeshVertexFloats];
        std::fprintf(file, "vn %.9g %.9g %.9g\n", v[3], v[4], -v[5]);
    }
    for (int32_t t = 0; t < built.triangle_count; ++t) {
        const int32_t* f = &built.triangles[3 * size_t(t)];
        // OBJ counts from 1, and each vertex has its position, texture coordinate and normal at
        // one index: corners 0, 1 and 2 give f 1/1/1 2/2/2 3/3/3.
        std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", f[0] + 1, f[0] + 1, f[0] + 1, f[1] + 1,
                     f[1] + 1, f[1] + 1, f[2] + 1, f[2] + 1, f[2] + 1);
    }
    return std::fflush(file) == 0 && !std::ferror(file);
}
