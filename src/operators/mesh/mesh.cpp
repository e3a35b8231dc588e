/*
 * Handles mesh memory: allocation within the size limits, dropping arrays, moving one mesh into
 * another and joining records end to end. Concatenation makes two passes. The first sums the
 * counts and checks that every record has geometry; the second allocates once and copies each
 * record at running vertex and triangle bases. Every user of mesh_state shares one function-local
 * static whose buffers persist between evaluations.
 */
#include "operators/mesh/mesh.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool complete(const Mesh& m) { return m.positions && m.remap && m.uvs && m.triangles; }

void append(Mesh& out, const Mesh& r, int32_t vbase, int32_t tbase) {
    std::memcpy(&out.positions[3 * int64_t(vbase)], r.positions.get(), sizeof(float) * 3 * size_t(r.vertex_count));
    std::memcpy(&out.uvs[2 * int64_t(vbase)], r.uvs.get(), sizeof(float) * 2 * size_t(r.vertex_count));
    int32_t* remap = &out.remap[vbase];
    // Indices are shifted to out's numbering: with vbase 100, a record's remap entry 0 and
    // triangle corner 0 both become 100.
    for (int32_t i = 0; i < r.vertex_count; ++i) remap[i] = r.remap[i] + vbase;
    int32_t* tris = &out.triangles[3 * int64_t(tbase)];
    for (int64_t i = 0; i < 3 * int64_t(r.triangle_count); ++i) tris[i] = r.triangles[i] + vbase;
}

template <typename Get>
void concat(size_t n, Get get, Mesh& out) {
    mesh_empty(out);
    // The sums are 64-bit so that totals past the int32 range cannot wrap before mesh_allocate
    // rejects them.
    int64_t vertices = 0, triangles = 0;
    for (size_t i = 0; i < n; ++i) {
        const Mesh& r = get(i);
        if (!complete(r)) {
            // out was emptied above, so it keeps no arrays; the partial sums are clamped, so 20
            // 000 000 vertices are stored as 16 777 216.
            out.vertex_count = static_cast<int32_t>(std::min<int64_t>(vertices, kMeshMaxVertices));
            out.triangle_count = static_cast<int32_t>(std::min<int64_t>(triangles, kMeshMaxTriangles));
            return;
        }
        vertices += r.vertex_count;
        triangles += r.triangle_count;
    }
    if (!mesh_allocate(out, vertices, triangles)) return;
    int32_t vbase = 0, tbase = 0;
    for (size_t i = 0; i < n; ++i) {
        const Mesh& r = get(i);
        append(out, r, vbase, tbase);
        vbase += r.vertex_count;
        tbase += r.triangle_count;
    }
}

}  // namespace

void MeshState::reset() {
    // Moves swap, so the old memory ends up in the temporaries and is freed with them; after reset
    // no memory is kept.
    current = Mesh{};
    scratch = MeshArray<float>{};
    spans = MeshArray<int32_t>{};
    multiply_input = Mesh{};
    records.clear();
    records_used = 0;
}

MeshState& mesh_state() {
    static MeshState state;
    return state;
}

bool mesh_has_geometry(const Mesh& mesh) { return complete(mesh); }

void mesh_clear(Mesh& mesh) {
    mesh.positions.reset();
    mesh.remap.reset();
    mesh.triangles.reset();
    mesh.normals.reset();
    mesh.uvs.reset();
    mesh.weights.reset();
}

void mesh_empty(Mesh& mesh) {
    mesh_clear(mesh);
    mesh.vertex_count = 0;
    mesh.triangle_count = 0;
}

bool mesh_allocate(Mesh& mesh, int64_t vertex_count, int64_t triangle_count) {
    mesh_empty(mesh);
    // The check comes after emptying, so every false return leaves counts of 0 and no arrays.
    if (vertex_count < 0 || triangle_count < 0 || vertex_count > kMeshMaxVertices ||
        triangle_count > kMeshMaxTriangles)
        return false;
    const size_t v = static_cast<size_t>(vertex_count), t = static_cast<size_t>(triangle_count);
    // Normals and weights stay absent. If any allocation fails, all four arrays are dropped,
    // including those that succeeded.
    if (!mesh.positions.allocate(3 * v) || !mesh.remap.allocate(v) || !mesh.uvs.allocate(2 * v) ||
        !mesh.triangles.allocate(3 * t)) {
        mesh_clear(mesh);
        return false;
    }
    mesh.vertex_count = static_cast<int32_t>(vertex_count);
    mesh.triangle_count = static_cast<int32_t>(triangle_count);
    return true;
}

void mesh_take(Mesh& target, Mesh& source) {
    // Taking from itself would clear the arrays before moving them.
    if (&target == &source) return;
    mesh_clear(target);
    target.positions = std::move(source.positions);
    target.remap = std::move(source.remap);
    target.triangles = std::move(source.triangles);
    target.normals = std::move(source.normals);
    target.uvs = std::move(source.uvs);
    target.weights = std::move(source.weights);
    target.vertex_count = source.vertex_count;
    target.triangle_count = source.triangle_count;
}

void mesh_concat(std::span<const Mesh> records, Mesh& out) {
    concat(records.size(), [&](size_t i) -> const Mesh& { return records[i]; }, out);
}

void mesh_concat(std::span<const Mesh* const> records, Mesh& out) {
    concat(records.size(), [&](size_t i) -> const Mesh& { return *records[i]; }, out);
}
