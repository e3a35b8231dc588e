// How the normals and the drawn vertices are worked out, in passes that each half of a
// large mesh can run on its own core, with the same bits whatever the split:
//   spans:  the lowest and highest representative corner of each block of triangles;
//   sums:   per representative, the face normals of its triangles added in triangle order;
//           a range of vertices works out the face normals of only the blocks that reach
//           into it, and copies out the indices of those whose lowest corner it holds;
//   finish: each vertex's sum normalised, and its drawn vertex written.
// On one thread there are no spans: the sums take every block and copy the indices.
#pragma once
#include <cstdint>

// Triangles per block.
inline constexpr int32_t kMeshFaceBlock = 64;

struct MeshNormalJob {
    const float* positions;    // 3 per vertex
    const int32_t* remap;      // 1 per vertex
    const int32_t* triangles;  // 3 per triangle
    const float* uvs;          // 2 per vertex; needed only with vertices
    int32_t vertex_count, triangle_count;
    int32_t* spans;            // 2 per block, or null
    float* sums;               // 4 per vertex
    float* normals;            // 3 per vertex, or null when there are vertices
    float* vertices;           // 8 per vertex (position, normal, u, v), or null
    int32_t* indices;          // 3 per triangle, or null
};

// The passes built for one instruction set. spans takes triangles [first, end) with first a
// multiple of kMeshFaceBlock; sums and finish take vertices [first, end).
struct MeshNormalKernels {
    void (*spans)(const MeshNormalJob& job, int32_t first, int32_t end);
    void (*sums)(const MeshNormalJob& job, int32_t first, int32_t end);
    void (*finish)(const MeshNormalJob& job, int32_t first, int32_t end);
};

extern const MeshNormalKernels kScalarMeshNormalKernels;
extern const MeshNormalKernels kSse2MeshNormalKernels;
extern const MeshNormalKernels kAvx2MeshNormalKernels;

// The passes run with the widest instruction set the processor has (the size-optimised
// player: with the scalar set alone) and, for a large mesh, on two threads. Tests and
// benchmarks may choose: an unsupported set is ignored; threads 1 runs everything on the
// calling thread, 2 splits any mesh of more than one block, 0 (the default) splits large
// meshes when there is a second core.
enum class MeshIsa { Scalar, Sse2, Avx2 };
bool mesh_isa_supported(MeshIsa isa);
void set_mesh_isa(MeshIsa isa);
void set_mesh_threads(int threads);
