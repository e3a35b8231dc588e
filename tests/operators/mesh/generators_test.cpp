/*
 * Tests the plane and cylinder generators: vertex and triangle counts, positions, texture
 * coordinates, triangle order and the remap array. The remap array sends each vertex to the
 * representative whose position it shares. Representatives map to themselves, so wrapped borders,
 * seams, poles and cap rings point at a single vertex. Cylinder normals are checked after
 * mesh_normals.
 */
#include "operators/mesh/mesh_generators.h"
#include "mesh_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Representative of vertex (k, j) of a plane with cx columns of cells.
int32_t rep(const Mesh& m, int cx, int k, int j) { return m.remap[j * (cx + 1) + k]; }

// A 4 × 2 plane has a 5 × 3 grid of 15 vertices and two triangles per cell, 16 in all.
TEST(Plane, CountsPositionsAndCellTriangles) {
    Mesh m;
    mesh_plane(m, 4, 2, 0);
    ASSERT_EQ(m.vertex_count, 15);
    ASSERT_EQ(m.triangle_count, 16);
    // Vertex 7 is column 2 of row 1 (7 = 1·5 + 2), so x = 2/4 and y = 1/2, and its uv takes the
    // same fractions.
    EXPECT_EQ(position(m, 7), (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(m.uvs[2 * 7], 0.5f);
    EXPECT_EQ(m.uvs[2 * 7 + 1], 0.5f);
    // The first cell's triangles are (0, 1, 5) and (1, 6, 5), with 5 the row stride.
    const int32_t first_cell[6] = {0, 1, 5, 1, 6, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.triangles[i], first_cell[i]);
    // Topology 0 merges nothing: every vertex is its own representative.
    for (int i = 0; i < m.vertex_count; ++i) EXPECT_EQ(m.remap[i], i);

    mesh_plane(m, 0, 0, 0);  // tessellation 0 counts as 1
    // That is a 2 × 2 grid of vertices and one cell.
    EXPECT_EQ(m.vertex_count, 4);
    EXPECT_EQ(m.triangle_count, 2);
}

TEST(Plane, TopologyMergesBorderVertices) {
    const int n = 8, last = n;
    struct Case { const char* name; int topology; int k, j, want_k, want_j; };
    // Each case names a vertex by column k and row j of a 9 × 9 grid, and the column and row of
    // the vertex it must merge into; the topology value selects the wraps, as each case name says.
    const Case cases[] = {
        {"Tube X", 1, last, 3, 0, 3},
        {"Tube Y", 2, 3, last, 3, 0},
        {"Torus corner", 3, last, last, 0, 0},
        {"Torus edge", 3, last, 0, 0, 0},
        {"Sphere X col 0", 14, 0, 5, 0, 0},
        {"Sphere X col 8", 14, last, 5, last, 0},
        {"Sphere X last row", 14, 4, last, 4, 0},
        {"Sphere Y row 0", 49, 5, 0, 0, 0},
        {"Sphere Y last row", 49, 5, last, 0, last},
        {"Sphere Y seam", 49, last, 4, 0, 4},
        {"Hemisphere X1", 10, last, 2, last, 0},
        {"Hemisphere Y1 corner", 33, last, last, 0, last},
        {"Fan X0", 4, 0, 7, 0, 0},
        {"Fan Y1 interior", 32, 2, 3, 2, 3},
    };
    for (const Case& c : cases) {
        Mesh m;
        mesh_plane(m, n, n, c.topology);
        // The expected index is row times the stride n + 1 plus column; for Tube Y, (3, 8) goes to
        // (3, 0), index 3.
        EXPECT_EQ(rep(m, n, c.k, c.j), c.want_j * (n + 1) + c.want_k) << c.name;
    }
    // On one cell a torus wraps both ways, so all four corners merge into vertex 0.
    Mesh one;
    mesh_plane(one, 1, 1, 3);
    EXPECT_EQ((std::array<int32_t, 4>{one.remap[0], one.remap[1], one.remap[2], one.remap[3]}),
              (std::array<int32_t, 4>{0, 0, 0, 0}));
}

// For each of the 64 topology values remap must be idempotent: a representative is its own
// representative, never the start of a chain.
TEST(Plane, EveryFlagCombinationNamesRepresentatives) {
    for (int topology = 0; topology < 64; ++topology) {
        Mesh m;
        mesh_plane(m, 3, 2, topology);
        for (int i = 0; i < m.vertex_count; ++i)
            ASSERT_EQ(m.remap[m.remap[i]], m.remap[i]) << "topology " << topology << " vertex " << i;
    }
}

TEST(Cylinder, Counts) {
    struct Case { int r, h, flags; int vertices, triangles; };
    // For 6 segments with the top only there is a centre and 7 ring vertices, making 6 fan
    // triangles; flat sides on 4 segments use 8 vertices per ring, two rings, 4 quads.
    const Case cases[] = {
        {16, 1, 0x2F, 70, 64},          // default: caps 18 + 18, sides 17·2
        {2, 1, 0x2F, 5 + 5 + 8, 3 + 3 + 6},  // 2 segments become 3
        {16, 1, 0x28, 70, 64},          // nothing chosen builds everything
        {4, 1, 0x04, 16, 8},            // flat sides
        {4, 0, 0x0C, 10, 8},            // height 0 counts as 1
        {6, 3, 0x01, 8, 6},             // top only
        {5, 2, 0x0E, 7 + 18, 5 + 20},   // bottom and smooth sides
    };
    for (const Case& c : cases) {
        Mesh m;
        mesh_cylinder(m, c.r, c.h, c.flags);
        EXPECT_EQ(m.vertex_count, c.vertices) << c.r << " " << c.h << " " << c.flags;
        EXPECT_EQ(m.triangle_count, c.triangles) << c.r << " " << c.h << " " << c.flags;
    }
}

TEST(Cylinder, SmoothSidesShareTheSeamAndSpanTheUnitCylinder) {
    Mesh m;
    mesh_cylinder(m, 8, 2, kCylSides | kCylSmooth);
    // Eight segments give 9 vertices per ring, the ninth closing the seam, and height 2 gives 3
    // rings: 27.
    ASSERT_EQ(m.vertex_count, 27);
    for (int ring = 0; ring < 3; ++ring) {
        const int first = ring * 9;
        // Each ring's seam vertex maps to the ring's first vertex while keeping its own u of 1.
        EXPECT_EQ(m.remap[first + 8], first);
        // Rings run from y = 1 down to y = -1.
        EXPECT_FLOAT_EQ(m.positions[3 * first + 1], 1.0f - ring);
        EXPECT_FLOAT_EQ(m.uvs[2 * (first + 8)], 1.0f);       // u runs round to 1
        EXPECT_FLOAT_EQ(m.uvs[2 * first + 1], ring / 2.0f);  // v down the height
    }
    for (int i = 0; i < m.vertex_count; ++i) {
        const auto p = position(m, i);
        EXPECT_NEAR(p[0] * p[0] + p[2] * p[2], 1.0f, 1e-5f);
    }
    // First quad: a = 0, b = 9.
    const int32_t quad[6] = {0, 9, 1, 1, 9, 10};
    // Each side quad is the triangles (a, b, a+1) and (a+1, b, b+1), where b is the same ring
    // position one ring down.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.triangles[i], quad[i]);
}

TEST(Cylinder, FlatSidesDuplicateEverySegmentCorner) {
    Mesh m;
    mesh_cylinder(m, 4, 1, kCylSides);
    // Ring: v0 v1 v1' v2 v2' v3 v3' v4; each copy its own representative.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.remap[i], i);
    // Copies 1 and 2, and 5 and 6, are one corner at one position, kept as separate
    // representatives so normals gathered per representative are not shared across segments.
    EXPECT_EQ(position(m, 1), position(m, 2));
    EXPECT_EQ(position(m, 5), position(m, 6));
    // Segment 1 uses vertices 2 and 3 above, 10 and 11 below.
    const int32_t quad[6] = {2, 10, 3, 3, 10, 11};
    // With 8 vertices in the upper ring the lower ring starts at 8; segment 1's triangles are
    // entries 6 to 11.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.triangles[6 + i], quad[i]);
}

TEST(Cylinder, CapsArePlanarAndFaceOutwards) {
    Mesh m;
    mesh_cylinder(m, 4, 1, kCylTop | kCylBottom | kCylSideAlign);
    // The top cap's centre comes first; four segments give 5 ring vertices, so the bottom cap's
    // centre is vertex 6.
    EXPECT_EQ(position(m, 0), (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(position(m, 6), (std::array<float, 3>{0, -1, 0}));
    // Side align: the first ring vertex sits half a segment round, on radius 1/cos(π/4).
    const auto p = position(m, 1);
    EXPECT_NEAR(p[0], 1.0f, 1e-5f);
    EXPECT_NEAR(p[2], 1.0f, 1e-5f);
    EXPECT_NEAR(m.uvs[2], 1.0f, 1e-5f);  // planar (x + 1) / 2
    // Ring vertex 5 closes the cap's ring onto vertex 1.
    EXPECT_EQ(m.remap[5], 1);
    mesh_normals(m);
    // normals[1] and normals[19] are the y components of vertices 0 and 6 (3·6 + 1).
    EXPECT_NEAR(m.normals[1], 1.0f, 1e-5f);   // top centre faces +Y
    EXPECT_NEAR(m.normals[19], -1.0f, 1e-5f);  // bottom centre faces -Y
}

TEST(Cylinder, SmoothSideNormalsPointAwayFromTheAxis) {
    Mesh m;
    mesh_cylinder(m, 16, 1, kCylSides | kCylSmooth);
    mesh_normals(m);
    const auto p = position(m, 3);
    // normals[9] and normals[11] are x and z of vertex 3, so this dot product with its radial
    // position is near 1 only when the normal points outward.
    EXPECT_GT(m.normals[9] * p[0] + m.normals[11] * p[2], 0.9f);
}

}  // namespace
