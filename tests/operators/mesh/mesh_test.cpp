#include "operators/mesh/mesh.h"
#include "operators/mesh/mesh_generators.h"
#include "mesh_fixture.h"

#include <gtest/gtest.h>

namespace {

struct MeshTest : ::testing::Test {
    void SetUp() override { mesh_state().reset(); }
    void TearDown() override { mesh_state().reset(); }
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

TEST_F(MeshTest, NormalsNeedGeometry) {
    mesh_normals();
    EXPECT_FALSE(current_mesh().normals);
}

}  // namespace

#include "operators/mesh/mesh_vertices.h"

namespace {

TEST_F(MeshTest, VerticesTakePositionAndNormalFromTheirRepresentative) {
    Mesh& m = current_mesh();
    mesh_plane(m, 1, 1, kTubeX);
    set_position(m, 0, 0, 0, -3);  // moves vertex 1's shared point too
    float unbuilt[8];
    EXPECT_FALSE(mesh_fill_vertices(m, unbuilt));
    mesh_normals();
    float v[4][8];
    ASSERT_TRUE(mesh_fill_vertices(m, &v[0][0]));
    EXPECT_EQ(v[1][2], -3.0f);
    EXPECT_EQ(v[1][6], 1.0f);  // its own u
    for (int k = 0; k < 6; ++k) EXPECT_EQ(v[1][k], v[0][k]) << k;
    EXPECT_EQ(v[2][6], 0.0f);
    EXPECT_EQ(v[2][7], 1.0f);
}

}  // namespace
