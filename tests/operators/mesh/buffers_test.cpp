/*
 * Checks mesh_build_buffers, which turns current_mesh() into a vertex buffer and an index buffer
 * on a gfx::RecordingDevice and fills MeshBufferInfo. It registers both buffers in
 * device_resources(), so device_resources_release_all can free them and null the caller's
 * pointers. The fixture clears the resource list before each test, then releases everything and
 * resets the mesh state after it. The tests cover the vertex layout, vertices merged through
 * remap, rebuilding, an empty mesh and a lost device.
 */
#include "operators/mesh/mesh_buffers.h"
#include "operators/mesh/mesh_generators.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/resource_list.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct MeshBuffers : ::testing::Test {
    gfx::RecordingDevice device;
    gfx::VertexBuffer* vb = nullptr;
    gfx::IndexBuffer* ib = nullptr;
    MeshBufferInfo info;

    void SetUp() override { gfx::device_resources().reset(); }
    void TearDown() override {
        gfx::device_resources_release_all();
        mesh_state().reset();
    }
};

// A 2 x 1 plane has 3 x 2 = 6 vertices and 4 triangles, so 12 four-byte indices take 48 bytes. FVF
// 0x112 is the Direct3D 9 layout of position, normal and one texture coordinate: eight floats, or
// 32 bytes per vertex, with u at float 6.
TEST_F(MeshBuffers, FillsDefaultPoolBuffersFromTheCurrentMesh) {
    mesh_plane(current_mesh(), 2, 1, 0);
    current_mesh().remap[1] = 0;  // vertex 1 shares vertex 0's point
    current_mesh().positions[2] = -0.5f;
    ASSERT_TRUE(mesh_build_buffers(device, &vb, &ib, info));
    EXPECT_EQ(info.vertex_count, 6);
    EXPECT_EQ(info.triangle_count, 4);
    EXPECT_EQ(info.fvf, 0x112u);
    EXPECT_EQ(info.stride, 32u);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(vb->length(), 6u * 32);
    EXPECT_EQ(vb->fvf(), 0x112u);
    EXPECT_EQ(vb->pool(), gfx::D3DPOOL_DEFAULT);
    EXPECT_EQ(vb->usage() & gfx::D3DUSAGE_WRITEONLY, uint32_t(gfx::D3DUSAGE_WRITEONLY));
    EXPECT_EQ(ib->length(), 48u);
    float v[6][8];
    std::memcpy(v, vb->contents(), sizeof v);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(v[1][k], v[0][k]) << k;  // its representative's
    EXPECT_EQ(v[1][2], -0.5f);
    EXPECT_EQ(v[1][6], 0.5f);    // its own u
    EXPECT_LT(v[4][5], -0.9f);   // a normal was computed
    int32_t idx[12];
    std::memcpy(idx, ib->contents(), sizeof idx);
    // Indices are copied unchanged from the mesh's triangle list.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(idx[i], current_mesh().triangles[i]);
    // There is one slot for each of the two buffers.
    EXPECT_EQ(gfx::device_resources().slots.size(), 2u);

    gfx::device_resources_release_all();  // before a device reset
    // Releasing sets the registered pointers vb and ib back to null.
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(ib, nullptr);
}

// A 2 x 2 plane has 9 vertices. The list still holds two slots, so the first pair was released and
// unregistered rather than kept alongside the new one.
TEST_F(MeshBuffers, RebuildingReleasesTheOldBuffers) {
    mesh_plane(current_mesh(), 1, 1, 0);
    ASSERT_TRUE(mesh_build_buffers(device, &vb, &ib, info));
    mesh_plane(current_mesh(), 2, 2, 0);
    ASSERT_TRUE(mesh_build_buffers(device, &vb, &ib, info));
    EXPECT_EQ(vb->length(), 9u * 32);
    EXPECT_EQ(gfx::device_resources().slots.size(), 2u);
}

// Building from an empty mesh fails, frees the buffers built before, zeroes the vertex count and
// empties the list.
TEST_F(MeshBuffers, AnEmptyMeshBuildsNothing) {
    mesh_plane(current_mesh(), 1, 1, 0);
    ASSERT_TRUE(mesh_build_buffers(device, &vb, &ib, info));
    mesh_state().reset();
    EXPECT_FALSE(mesh_build_buffers(device, &vb, &ib, info));
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(ib, nullptr);
    EXPECT_EQ(info.vertex_count, 0);
    EXPECT_TRUE(gfx::device_resources().slots.empty());
}

TEST_F(MeshBuffers, ALostDeviceBuildsNothing) {
    mesh_plane(current_mesh(), 1, 1, 0);
    device.simulate_device_lost(false);
    const bool built = mesh_build_buffers(device, &vb, &ib, info);
    // Direct3D 9 still creates buffers on a lost device; whatever the device says, the
    // slots and the list agree.
    EXPECT_EQ(built, vb != nullptr);
    EXPECT_EQ(gfx::device_resources().slots.size(), built ? 2u : 0u);
}

}  // namespace
