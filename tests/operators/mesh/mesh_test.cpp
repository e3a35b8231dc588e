#include "operators/mesh/mesh.h"
#include "operators/mesh/mesh_generators.h"
#include "operators/mesh/mesh_modifiers.h"
#include "operators/mesh/mesh_normals.h"
#include "operators/mesh/mesh_vertices.h"
#include "mesh_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct MeshTest : ::testing::Test {
    void SetUp() override { mesh_state().reset(); }
    void TearDown() override {
        mesh_state().reset();
        set_mesh_isa(MeshIsa::Avx2);  // the widest set supported
        set_mesh_threads(0);
    }
};

TEST_F(MeshTest, TakeMovesTheCurrentMeshOut) {
    mesh_plane(current_mesh(), 2, 1, 0);
    Mesh taken;
    mesh_plane(taken, 5, 5, 0);
    mesh_take(taken);
    EXPECT_EQ(taken.vertex_count, 6);
    EXPECT_TRUE(mesh_has_geometry(taken));
    EXPECT_FALSE(current_mesh().positions);
    EXPECT_FALSE(mesh_has_geometry(current_mesh()));
}

TEST_F(MeshTest, ConcatOffsetsLaterRecords) {
    Mesh records[2];
    mesh_plane(records[0], 1, 1, kTubeX | kTubeY);
    mesh_plane(records[1], 1, 1, kTubeX | kTubeY);
    set_position(records[1], 0, 7, 8, 9);
    records[0].weights.reset(new float[4]());
    mesh_concat(records);
    const Mesh& m = current_mesh();
    ASSERT_EQ(m.vertex_count, 8);
    ASSERT_EQ(m.triangle_count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.remap[4 + i], 4) << i;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.triangles[6 + i], records[1].triangles[i] + 4) << i;
    EXPECT_EQ(position(m, 4), position(records[1], 0));
    EXPECT_EQ(m.uvs[2 * 5], records[1].uvs[2]);
    EXPECT_FALSE(m.weights);
    EXPECT_FALSE(m.normals);
}

TEST_F(MeshTest, ConcatStopsAtARecordWithoutGeometry) {
    Mesh records[3];
    mesh_plane(records[0], 1, 1, 0);
    records[1].vertex_count = 50;  // counts but no arrays
    mesh_plane(records[2], 1, 1, 0);
    mesh_concat(records);
    EXPECT_EQ(current_mesh().vertex_count, 4);
    EXPECT_EQ(current_mesh().triangle_count, 2);
    EXPECT_FALSE(current_mesh().positions);
}

TEST_F(MeshTest, ConcatBeyondTheLimitGivesAnEmptyMesh) {
    Mesh big;
    ASSERT_TRUE(mesh_allocate(big, kMeshMaxVertices / 2 + 1, 1));
    const Mesh* both[] = {&big, &big};
    mesh_concat(both);
    EXPECT_EQ(current_mesh().vertex_count, 0);
    EXPECT_FALSE(current_mesh().positions);
}

TEST_F(MeshTest, NormalsOfAPlaneCellPointAlongMinusZ) {
    mesh_plane(current_mesh(), 3, 2, 0);
    mesh_normals();
    const Mesh& m = current_mesh();
    ASSERT_TRUE(m.normals);
    for (int i = 0; i < m.vertex_count; ++i) {
        EXPECT_FLOAT_EQ(m.normals[3 * i + 2], -1.0f) << i;
        EXPECT_FLOAT_EQ(m.normals[3 * i], 0.0f) << i;
    }
}

TEST_F(MeshTest, NormalsGatherOnRepresentativesAndDegenerateStaysZero) {
    Mesh& m = current_mesh();
    mesh_plane(m, 1, 1, 0);
    // Vertex 3 now shares vertex 1's point, so triangle (1, 3, 2) collapses and adds
    // nothing.
    m.remap[3] = 1;
    mesh_normals();
    EXPECT_FLOAT_EQ(m.normals[3 * 0 + 2], -1.0f);
    EXPECT_FLOAT_EQ(m.normals[3 * 1 + 2], -1.0f);
    EXPECT_FLOAT_EQ(m.normals[3 * 3 + 2], 0.0f);  // not a representative: untouched

    Mesh line;
    mesh_plane(line, 1, 1, 0);
    for (int i = 0; i < 4; ++i) set_position(line, i, 0, 0, 0);
    mesh_normals(line);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(line.normals[i], 0.0f);
}

// The per-triangle formula, one triangle at a time: normals are built four triangles at a
// time and must give the same bits, including for shared, repeated and zero-length corners.
void reference_normals(const Mesh& m, std::vector<float>& n) {
    auto normalise = [](float* v) {
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const float inv = len == 0.0f ? 0.0f : 1.0f / len;
        for (int k = 0; k < 3; ++k) v[k] *= inv;
    };
    n.assign(3 * size_t(m.vertex_count), 0.0f);
    const float* p = m.positions.get();
    for (int32_t t = 0; t < m.triangle_count; ++t) {
        const int32_t a = m.remap[m.triangles[3 * t]], b = m.remap[m.triangles[3 * t + 1]],
                      c = m.remap[m.triangles[3 * t + 2]];
        float e1[3], e2[3];
        for (int k = 0; k < 3; ++k) e1[k] = p[3 * b + k] - p[3 * a + k], e2[k] = p[3 * c + k] - p[3 * a + k];
        normalise(e1);
        normalise(e2);
        const float face[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e1[2] * e2[0],
                               e1[1] * e2[0] - e2[1] * e1[0]};
        for (int32_t v : {a, b, c})
            for (int k = 0; k < 3; ++k) n[3 * size_t(v) + k] += face[k];
    }
    for (int32_t i = 0; i < m.vertex_count; ++i) normalise(&n[3 * size_t(i)]);
}

// A plane of random points with two corners on one point, a point at the origin and a
// triangle on one vertex, less its last triangles; large planes also have a late vertex
// sharing an early one's point.
void odd_plane(Mesh& m, int columns, int rows, int dropped, int topology) {
    uint32_t seed = 11;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    mesh_plane(m, columns, rows, topology);
    m.triangle_count -= dropped;
    for (int i = 0; i < m.vertex_count; ++i)
        set_position(m, i, float(int(next() % 2001) - 1000) / 37.0f, float(int(next() % 7) - 3),
                     float(next() % 1000) * 1e-3f);
    m.remap[1] = 0;                                 // two corners on one point
    set_position(m, 2, 0, 0, 0);                    // and a point at the origin
    m.triangles[3] = m.triangles[4] = m.triangles[5];  // a triangle on one vertex
    if (m.vertex_count > 100) m.remap[m.vertex_count - 2] = 3;
}

// Triangle and vertex counts that leave every remainder of four and eight: {columns, rows,
// triangles left out at the end}; the last two have many blocks of triangles.
constexpr int kOddPlanes[][3] = {{5, 3, 1}, {7, 2, 1}, {1, 1, 0}, {6, 6, 0}, {4, 4, 3}, {40, 30, 5}, {63, 17, 7}};

// Each instruction set, on one thread, split over two or as chosen by size, gives the bits
// of the one-triangle formula for the normals, the drawn vertices and the indices: on the odd
// planes, also without the tube (the last vertex is then a corner, whose position ends the
// array), and on a plane as generated (flat) and smoothed.
TEST_F(MeshTest, EveryWayOfBuildingGivesTheSameVertices) {
    std::vector<Mesh> meshes;
    for (const auto& [columns, rows, dropped] : kOddPlanes)
        for (int topology : {int(kTubeX), 0}) odd_plane(meshes.emplace_back(), columns, rows, dropped, topology);
    mesh_plane(meshes.emplace_back(), 40, 30, kTubeX | kTubeY);
    mesh_plane(meshes.emplace_back(), 40, 30, kTubeX | kTubeY);
    mesh_smooth(meshes.back(), 0.5f);
    for (size_t n = 0; n < meshes.size(); ++n) {
        Mesh& m = meshes[n];
        std::vector<float> want;
        reference_normals(m, want);
        for (MeshIsa isa : {MeshIsa::Scalar, MeshIsa::Sse2, MeshIsa::Avx2}) {
            if (!mesh_isa_supported(isa)) continue;
            for (int threads : {0, 1, 2}) {
                set_mesh_isa(isa);
                set_mesh_threads(threads);
                const std::string where = "mesh " + std::to_string(n) + " isa " + std::to_string(int(isa)) + " threads " +
                                          std::to_string(threads) + " at ";
                mesh_normals(m);
                ASSERT_TRUE(m.normals);
                for (size_t i = 0; i < want.size(); ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(m.normals[i]), std::bit_cast<uint32_t>(want[i])) << where << i;
                std::vector<float> vertices(8 * size_t(m.vertex_count), -1.0f);
                std::vector<int32_t> indices(3 * size_t(m.triangle_count) + 1, -1);
                ASSERT_TRUE(mesh_build_vertices(m, vertices.data(), indices.data()));
                for (int32_t i = 0; i < m.vertex_count; ++i) {
                    const int32_t r = m.remap[i];
                    const float expected[8] = {m.positions[3 * r], m.positions[3 * r + 1], m.positions[3 * r + 2],
                                               want[3 * r],        want[3 * r + 1],        want[3 * r + 2],
                                               m.uvs[2 * i],       m.uvs[2 * i + 1]};
                    for (int k = 0; k < 8; ++k)
                        ASSERT_EQ(std::bit_cast<uint32_t>(vertices[8 * size_t(i) + k]), std::bit_cast<uint32_t>(expected[k]))
                            << where << i << "." << k;
                }
                for (int32_t i = 0; i < 3 * m.triangle_count; ++i) ASSERT_EQ(indices[i], m.triangles[i]) << where << i;
                EXPECT_EQ(indices.back(), -1) << where;
            }
        }
    }
}

TEST_F(MeshTest, NormalsNeedGeometry) {
    mesh_normals();
    EXPECT_FALSE(current_mesh().normals);
}

TEST_F(MeshTest, VerticesTakePositionAndNormalFromTheirRepresentative) {
    Mesh& m = current_mesh();
    mesh_plane(m, 1, 1, kTubeX);
    set_position(m, 0, 0, 0, -3);  // moves vertex 1's shared point too
    float v[4][8];
    ASSERT_TRUE(mesh_build_vertices(m, &v[0][0]));
    EXPECT_EQ(v[1][2], -3.0f);
    EXPECT_EQ(v[1][6], 1.0f);  // its own u
    for (int k = 0; k < 6; ++k) EXPECT_EQ(v[1][k], v[0][k]) << k;
    EXPECT_EQ(v[2][6], 0.0f);
    EXPECT_EQ(v[2][7], 1.0f);
}

}  // namespace
