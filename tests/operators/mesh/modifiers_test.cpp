/*
 * Tests the mesh modifiers one at a time on small generated meshes: transforms, bend, sphere
 * weights, smoothing, multiply and displacement. Transform and displace move only representative
 * vertices, so a vertex merged by the plane's wrap keeps its generated position. Results are
 * checked against worked numbers. Each modifier is also run on a mesh without positions.
 */
#include "operators/mesh/mesh_generators.h"
#include "operators/mesh/mesh_modifiers.h"
#include "mesh_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Builds a matrix from nine values: scale, rotation in turns, then translation.
Matrix srt(std::array<float, 9> v) { return matrix_from_srt(v.data()); }

// A 2 × 2 plane whose last column and row wrap onto the first ones.
Mesh torus_plane() {
    Mesh m;
    // A 3 × 3 grid of 9 vertices whose column 2 and row 2 merge into column 0 and row 0.
    mesh_plane(m, 2, 2, kTubeX | kTubeY);
    return m;
}

TEST(Transform, MovesRepresentativesOnly) {
    Mesh m = torus_plane();
    mesh_transform(m, srt({1, 1, 1, 0, 0, 0, 5, 0, 0}));
    // Vertex 4 is column 1 of row 1, at (0.5, 0.5), so x becomes 0.5 + 5.
    EXPECT_EQ(position(m, 4)[0], 5.5f);  // (0.5, 0.5) interior
    EXPECT_EQ(position(m, 2)[0], 1.0f);  // wraps to vertex 0: not moved
}

TEST(Transform, WeightedBlendsByWeight) {
    const Matrix shift = srt({1, 1, 1, 0, 0, 0, 0, 0, 2});
    struct Case { float weight; float z; };
    // Each vertex moves by its weight times the shift: 0.25 · 2 = 0.5 in z.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{1.0f, 2.0f}, Case{0.25f, 0.5f}}) {
        Mesh m = torus_plane();
        m.weights.reset(new float[9]);
        for (int i = 0; i < 9; ++i) m.weights[i] = c.weight;
        mesh_transform_weighted(m, shift);
        EXPECT_FLOAT_EQ(position(m, 4)[2], c.z) << c.weight;
    }
    Mesh unweighted = torus_plane();
    // Without a weights array nothing moves.
    mesh_transform_weighted(unweighted, shift);
    EXPECT_EQ(position(unweighted, 4)[2], 0.0f);
}

TEST(Transform, DefaultParametersChangeNothing) {
    Mesh m = torus_plane(), before = torus_plane();
    mesh_transform(m, srt({1, 1, 1, 0, 0, 0, 0, 0, 0}));
    for (int i = 0; i < m.vertex_count; ++i) EXPECT_EQ(position(m, i), position(before, i));
}

TEST(Bend, Cases) {
    struct Case { float range, turns; std::array<float, 3> in, out; };
    const Case cases[] = {
        {1, 0, {3, 0.5f, 2}, {3, 0, 2}},        // angle 0 collapses the band to y = 0
        {1, 0, {3, 1.75f, 2}, {3, 0.75f, 2}},   // and moves what lies above down by Range
        {1, 0, {3, -1, 2}, {3, -1, 2}},         // below the band: unchanged
        {1, 0.5f, {0, 0.5f, 1}, {0, -1, 0}},    // a quarter turn of the half-turn wrap
        {1, 0.5f, {0, 1, 1}, {0, 0, -1}},       // the end of the band
        {1, 0.5f, {0, 2, 1}, {0, -1, -1}},      // beyond: rotated by the whole angle
        {0, 1, {0, 0, 4}, {0, 0, 4}},           // Range 0: y = 0 stays (0, z)
        {0, 1, {0, 1, 4}, {0, 1, 4}},           // above: rotated by a full turn
    };
    // Only vertex 0 of a one-cell plane is placed and read back after bending.
    for (const Case& c : cases) {
        Mesh m;
        mesh_plane(m, 1, 1, 0);
        set_position(m, 0, c.in[0], c.in[1], c.in[2]);
        mesh_bend(m, c.range, c.turns);
        const auto p = position(m, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[k], c.out[k], 1e-5f) << c.range << " " << c.turns << " " << c.in[1];
    }
}

TEST(Bend, ClosesAPlaneIntoATube) {
    Mesh m;
    mesh_plane(m, 4, 8, kTubeY);
    // With z at 0.5 and a full turn over range 1, each representative must end 0.5 from the x
    // axis.
    mesh_transform(m, srt({1, 1, 1, 0, 0, 0, 0, 0, 0.5f}));
    mesh_bend(m, 1, 1);
    for (int i = 0; i < m.vertex_count; ++i) {
        // Merged vertices are skipped because the bend does not move them.
        if (m.remap[i] != i) continue;
        const auto p = position(m, i);
        EXPECT_NEAR(p[1] * p[1] + p[2] * p[2], 0.25f, 1e-5f) << i;
    }
}

TEST(WgtSphere, Cases) {
    // The radius is per axis, so along x a point must be twice as far out to reach the surface.
    const float centre[3] = {1, 0, 0}, radius[3] = {2, 1, 1};
    struct Case { std::array<float, 3> p; float alpha, gamma, weight; };
    // At (2, 0, 0) the point is 1 out along the 2-long x radius, half way, giving 0.5; gamma 2
    // squares that to 0.25.
    const Case cases[] = {
        {{1, 0, 0}, 1, 1, 1},
        {{1, 0, 0}, 0.5f, 1, 0.5f},
        {{1, 0, 0}, 3, 1, 1},          // clamped
        {{1, 0, 0}, -1, 1, 0},         // clamped
        {{2, 0, 0}, 1, 1, 0.5f},       // half way along the 2-long axis
        {{2, 0, 0}, 1, 2, 0.25f},
        {{3, 0, 0}, 1, 1, 0},          // on the surface
        {{1, 0, 2}, 1, 1, 0},          // outside
    };
    for (const Case& c : cases) {
        Mesh m;
        mesh_plane(m, 1, 1, 0);
        set_position(m, 3, c.p[0], c.p[1], c.p[2]);
        mesh_weight_sphere(m, centre, radius, c.alpha, c.gamma);
        ASSERT_TRUE(m.weights);
        EXPECT_NEAR(m.weights[3], c.weight, 2e-6f) << c.p[0] << " " << c.p[2] << " " << c.gamma;
    }
    // A radius where the 1e-6 guard vanishes puts the surface at exactly 1: 0^0.5 is 0.
    Mesh m;
    mesh_plane(m, 1, 1, 0);
    const float origin[3] = {0, 0, 0}, big[3] = {1024, 1024, 1024};
    // Vertex 0 at x = 1024 lies exactly on the surface; vertex 3 at (1, 1, 0) is only about 0.0014
    // of the way out.
    set_position(m, 0, 1024, 0, 0);
    mesh_weight_sphere(m, origin, big, 1, 0.5f);
    EXPECT_EQ(m.weights[0], 0.0f);
    EXPECT_GT(m.weights[3], 0.99f);
}

TEST(Smooth, FactorZeroKeepsAndOneAverages) {
    Mesh m = torus_plane(), before = torus_plane();
    mesh_smooth(m, 0.0f);
    for (int i = 0; i < m.vertex_count; ++i) EXPECT_EQ(position(m, i), position(before, i));

    // One triangle: each corner moves to the mean of the other two.
    Mesh t;
    // A lone triangle built by hand, each vertex its own representative.
    mesh_allocate(t, 3, 1);
    const float pts[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}};
    for (int i = 0; i < 3; ++i) {
        set_position(t, i, pts[i][0], pts[i][1], pts[i][2]);
        t.remap[i] = t.triangles[i] = i;
    }
    mesh_normals(t);
    mesh_smooth(t, 1.0f);
    // Corner 0 moves to the mean of (2, 0, 0) and (0, 4, 0), which is (1, 2, 0).
    EXPECT_EQ(position(t, 0), (std::array<float, 3>{1, 2, 0}));
    EXPECT_EQ(position(t, 1), (std::array<float, 3>{0, 2, 0}));
    EXPECT_EQ(position(t, 2), (std::array<float, 3>{1, 0, 0}));
    // Smoothing leaves no normals, though they were computed above.
    EXPECT_FALSE(t.normals);
}

TEST(Multiply, RepeatsUnderACumulativeTransform) {
    Mesh& m = current_mesh();
    mesh_plane(m, 1, 1, 0);
    // Three copies of the 4-vertex cell, each one translation step further: vertex 1 at x = 1
    // lands at 1, 2 and 3, so the first copy is untransformed.
    mesh_multiply(m, srt({1, 1, 1, 0, 0, 0, 1, 0, 0}), 3);
    ASSERT_EQ(m.vertex_count, 12);
    ASSERT_EQ(m.triangle_count, 6);
    for (int copy = 0; copy < 3; ++copy) EXPECT_FLOAT_EQ(position(m, 4 * copy + 1)[0], 1.0f + copy);
    // The second copy's triangles are offset by its first vertex, 4.
    EXPECT_EQ(m.triangles[6], 4);

    mesh_plane(m, 1, 1, 0);
    // A single copy is the untransformed mesh, so vertex 3 stays at (1, 1, 0) despite the scale,
    // turn and shift.
    mesh_multiply(m, srt({2, 2, 2, 0.1f, 0, 0, 1, 0, 0}), 1);
    EXPECT_EQ(m.vertex_count, 4);
    EXPECT_EQ(position(m, 3), (std::array<float, 3>{1, 1, 0}));

    mesh_multiply(m, matrix_identity(), 0);
    EXPECT_EQ(m.vertex_count, 0);
    EXPECT_FALSE(m.positions);
    // m is the shared current mesh and this test has no fixture, so it is reset here.
    mesh_state().reset();
}

TEST(Multiply, TooManyCopiesGiveAnEmptyMesh) {
    Mesh m;
    ASSERT_TRUE(mesh_allocate(m, kMeshMaxVertices / 2 + 1, 1));  // never touched
    // Two copies of more than half kMeshMaxVertices exceed the limit, so the mesh is emptied.
    mesh_multiply(m, matrix_identity(), 2);
    EXPECT_EQ(m.vertex_count, 0);
    EXPECT_FALSE(m.positions);
}

TEST(Displace, MovesRepresentativesAlongNormalsByBlue) {
    std::vector<uint32_t> pixels(256 * 256, 0xFF0000FFu);  // blue 255
    const MeshImageView full{pixels.data(), 256, 256};
    Mesh flat;
    mesh_plane(flat, 2, 2, 0);
    // The flat plane's normals are all -Z, so full blue at strength 2 moves every vertex to z =
    // -2.
    mesh_displace(flat, full, 2.0f);
    for (int i = 0; i < flat.vertex_count; ++i) EXPECT_FLOAT_EQ(position(flat, i)[2], -2.0f) << i;
    ASSERT_TRUE(flat.normals);
    EXPECT_FLOAT_EQ(flat.normals[2], -1.0f);  // normals of the surface before displacement
    Mesh m = torus_plane();
    mesh_displace(m, full, 2.0f);
    EXPECT_EQ(position(m, 8)[2], 0.0f);  // merged into vertex 0: not moved itself

    // Blue 0 in column 1, 255 elsewhere: half way between columns 0 and 1 reads 127.5.
    for (int y = 0; y < 256; ++y) pixels[y * 256 + 1] = 0xFFFFFF00u;
    Mesh one;
    mesh_plane(one, 1, 1, 0);
    one.uvs[0] = 0.5f / 256.0f;
    one.uvs[1] = 0.0f;
    one.uvs[2] = 255.5f / 256.0f;  // wraps to column 0 on the right
    one.uvs[3] = 0.0f;
    // At strength 1, vertex 0's 127.5 of 255 moves it 0.5 and vertex 1's full 255 moves it 1, both
    // along -Z.
    mesh_displace(one, full, 1.0f);
    EXPECT_FLOAT_EQ(position(one, 0)[2], -0.5f);
    EXPECT_FLOAT_EQ(position(one, 1)[2], -1.0f);

    Mesh none = torus_plane();
    // An empty image view leaves the mesh unmoved.
    mesh_displace(none, MeshImageView{}, 1.0f);
    EXPECT_EQ(position(none, 4)[2], 0.0f);
}

// Each modifier leaves a mesh without positions as it was, and the weight sphere adds no weights
// to it.
TEST(Modifiers, DoNothingWithoutPositions) {
    Mesh m;
    const float v[3] = {1, 1, 1};
    mesh_transform(m, matrix_identity());
    mesh_bend(m, 1, 1);
    mesh_weight_sphere(m, v, v, 1, 1);
    mesh_smooth(m, 1);
    mesh_multiply(m, matrix_identity(), 3);
    EXPECT_FALSE(m.positions);
    EXPECT_FALSE(m.weights);
}

}  // namespace
