// The triangle mesh record shared by the mesh operators, and the current mesh through
// which they hand results to each other: an operator evaluates its input (which fills
// the current mesh) and then changes the current mesh in place.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

// Every array is sized exactly to its count and null when absent. remap[i] names the
// representative whose position and normal vertex i shares (remap[r] == r); vertices
// sharing a representative are one surface point with their own texture coordinates.
// Modifiers move representatives only.
struct Mesh {
    std::unique_ptr<float[]> positions;    // vertex_count * (x, y, z)
    std::unique_ptr<int32_t[]> remap;      // vertex_count
    std::unique_ptr<int32_t[]> triangles;  // triangle_count * 3 vertex indices
    std::unique_ptr<float[]> normals;      // vertex_count * 3, null until computed
    std::unique_ptr<float[]> uvs;          // vertex_count * (u, v)
    std::unique_ptr<float[]> weights;      // vertex_count, only after a weighting operator
    int32_t vertex_count = 0;
    int32_t triangle_count = 0;
};

// Largest mesh any operation builds. A result beyond it (deep Multiply chains) becomes an
// empty mesh instead of an allocation the machine cannot hold.
inline constexpr int32_t kMeshMaxVertices = 1 << 24;
inline constexpr int32_t kMeshMaxTriangles = 1 << 25;

struct MeshState {
    Mesh current;
    void reset();
};

MeshState& mesh_state();
inline Mesh& current_mesh() { return mesh_state().current; }

// True when the mesh has every array a consumer needs (positions, remap, uvs, triangles).
bool mesh_has_geometry(const Mesh& mesh);

// Frees every array; the counts are left as they were.
void mesh_clear(Mesh& mesh);
// Frees every array and sets both counts to 0.
void mesh_empty(Mesh& mesh);

// Replaces the mesh with fresh positions, remap, uvs and triangles of the given counts
// (contents unset). Returns false and leaves an empty mesh when the counts are beyond the
// limits or memory runs out.
bool mesh_allocate(Mesh& mesh, int64_t vertex_count, int64_t triangle_count);

// Frees target's arrays and moves the current mesh (arrays and counts) into it; the
// current mesh keeps its counts but no arrays.
void mesh_take(Mesh& target, Mesh& source = current_mesh());

// Replaces out with the concatenation of the records, remap entries and triangle indices
// offset by each record's vertex base. Normals and weights are not carried over. A record
// without geometry stops the concatenation: out keeps the counts summed so far and no
// arrays. out must not be one of the records.
void mesh_concat(std::span<const Mesh> records, Mesh& out = current_mesh());
void mesh_concat(std::span<const Mesh* const> records, Mesh& out = current_mesh());

// Vertex normals accumulated on representatives from unnormalised face normals, then
// normalised (zero stays zero). Needs positions, remap and triangles.
void mesh_normals(Mesh& mesh = current_mesh());
