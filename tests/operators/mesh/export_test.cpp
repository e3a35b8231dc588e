/*
 * Checks that an empty mesh builds nothing and that a one-cell plane builds into interleaved
 * vertices whose bounds and checksum follow its data. It also checks that the OBJ writer emits
 * positions, texture coordinates, normals and faces.
 */
#include "operators/mesh/mesh_export.h"
#include "operators/mesh/mesh_generators.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(MeshExport, BoundsChecksumAndObj) {
    Mesh m;
    BuiltMesh built;
    EXPECT_FALSE(mesh_build_vertex_array(m, built));
    mesh_plane(m, 1, 1, 0);
    ASSERT_TRUE(mesh_build_vertex_array(m, built));
    // Four vertices of eight floats each.
    EXPECT_EQ(built.vertices.size(), 32u);
    float lo[3], hi[3];
    built_mesh_bounds(built, lo, hi);
    EXPECT_EQ(lo[0], 0.0f);
    EXPECT_EQ(hi[1], 1.0f);
    EXPECT_EQ(hi[2], 0.0f);

    const uint32_t sum = built_mesh_checksum(built);
    m.uvs[7] = 0.5f;  // texture coordinates count
    ASSERT_TRUE(mesh_build_vertex_array(m, built));
    EXPECT_NE(built_mesh_checksum(built), sum);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(built_mesh_write_obj(built, file));
    std::rewind(file);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    // The plane's z of 0 is written as -0, so the writer negates z; normals that point along -Z
    // therefore come out as 0 0 1.
    EXPECT_NE(text.find("\nv 1 1 -0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvt 1 0.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvn 0 0 1\n"), std::string::npos) << text;  // -Z faces the viewer
    // Triangle (1, 3, 2) of the cell, shifted to OBJ's 1-based indices with its winding kept.
    EXPECT_NE(text.find("\nf 2/2/2 4/4/4 3/3/3\n"), std::string::npos) << text;
}

}  // namespace
