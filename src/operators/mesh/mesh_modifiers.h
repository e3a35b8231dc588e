// What the mesh modifiers do to a mesh once their inputs have been evaluated. Each does
// nothing to a mesh without positions; the geometric ones move representatives only.
#pragma once
#include "operators/mesh/matrix.h"
#include "operators/mesh/mesh.h"

// A 32-bit image (bytes blue, green, red, alpha) read by Displace.
struct MeshImageView {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Computes normals, then pushes every representative along its normal by
// strength · blue/255, the blue channel sampled bilinearly with wrap-around at
// (u·256, v·256). The normals stay (they describe the undisplaced surface).
void mesh_displace(Mesh& mesh, const MeshImageView& image, float strength);

void mesh_transform(Mesh& mesh, const Matrix& m);
// P + w·(P·M − P) with each vertex's weight; nothing without weights.
void mesh_transform_weighted(Mesh& mesh, const Matrix& m);

// Wraps the band 0 ≤ y ≤ range around the X axis by `turns`; above it the rest follows
// rotated, below it nothing moves.
void mesh_bend(Mesh& mesh, float range, float turns);

// One weight per vertex from the ellipsoid: (1 − |d|)^gamma · alpha clamped to [0, 1].
void mesh_weight_sphere(Mesh& mesh, const float center[3], const float radius[3], float alpha,
                        float gamma);

// Blends every vertex by `factor` towards the average of its triangle neighbours.
void mesh_smooth(Mesh& mesh, float factor);

// The current mesh holds the input; it becomes `count` copies, copy k transformed k
// times by m. Count 0 empties it.
void mesh_multiply(Mesh& mesh, const Matrix& m, int count);
