// The vertex layout meshes are drawn with: position, normal, one 2-D texture coordinate
// (flexible vertex format 0x112), eight floats per vertex.
#pragma once
#include "operators/mesh/mesh.h"

inline constexpr uint32_t kMeshVertexFormat = 0x112;
inline constexpr uint32_t kMeshVertexStride = 32;
inline constexpr int kMeshVertexFloats = 8;

// Writes vertex_count × 8 floats: vertex i takes the position and normal (as mesh_normals
// computes it) of remap[i] and its own texture coordinates; and, unless indices is null, the
// triangles' indices. The normals go into the vertices only: the mesh is left without them.
// Needs positions, remap, uvs and triangles; false without them or when memory runs out.
bool mesh_build_vertices(Mesh& mesh, float* vertices, int32_t* indices = nullptr);
