// The built form of a mesh outside the device: the drawn vertex array, its bounds and
// checksum, and a Wavefront OBJ writer for viewing a mesh in other 3D tools.
#pragma once
#include "operators/mesh/mesh.h"

#include <cstdio>
#include <vector>

struct BuiltMesh {
    std::vector<float> vertices;  // vertex_count × 8 floats, as drawn
    const int32_t* triangles = nullptr;  // the mesh's own triangle array
    int32_t vertex_count = 0;
    int32_t triangle_count = 0;
};

// Computes the normals and the drawn vertices. False for a mesh without geometry.
bool mesh_build_vertex_array(Mesh& mesh, BuiltMesh& out);

// Smallest and largest drawn position.
void built_mesh_bounds(const BuiltMesh& built, float min[3], float max[3]);

// FNV-1a over the bytes of the drawn vertices.
uint32_t built_mesh_checksum(const BuiltMesh& built);

// Positions, texture coordinates, normals and faces. Converted to OBJ's conventions:
// right-handed (z negated, so the clockwise front faces become counter-clockwise) and v
// running upwards (1 − v). False when writing fails.
bool built_mesh_write_obj(const BuiltMesh& built, std::FILE* file);
