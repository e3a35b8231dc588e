// Mesh operators evaluated through the document: each leaves its result in the current
// mesh after evaluating its inputs.
#include "document/evaluate.h"
#include "document/linking.h"
#include "operators/registry.h"
#include "document/page.h"
#include "operators/mesh/mesh_generators.h"
#include "operators/mesh/mesh_operators.h"
#include "operators/texture/texture_image.h"
#include "operators/texture/texture_operators.h"

#include <gtest/gtest.h>

#include <memory>
#include "support/put_operator.h"

namespace {

// Each test gets a fresh document, mesh state and texture state, and one empty page to place
// operators on.
struct MeshOperators : ::testing::Test {
    OperatorPage* page = nullptr;

    void SetUp() override {
        document().reset();
        mesh_state().reset();
        texture_state().reset();
        page = add_page();
    }
    // Resets the document and mesh state again so no operator or mesh outlives the test.
    void TearDown() override {
        document().reset();
        mesh_state().reset();
    }

    // Places an operator of the given type at (x, y) on this test's page, 4 wide unless told
    // otherwise.
    Operator* put(int32_t type, int x, int y, int width = 4) { return put_operator(*page, type, x, y, width); }
    // The returned reference is the shared current mesh, so a later run replaces what an earlier
    // caller read.
    static Mesh& run(Operator* op) {
        evaluate(op->block);
        return current_mesh();
    }
};

TEST_F(MeshOperators, GeneratorsReadTheirParameters) {
    Operator* plane = put(0x30301, 0, 0);
    params<PlaneParams>(plane->block).tesselate[0] = 3;
    params<PlaneParams>(plane->block).tesselate[1] = 2;
    params<PlaneParams>(plane->block).mode = 0xC3;  // bits above the topology are ignored
    Operator* cylinder = put(0x30308, 8, 0);
    relink_document();
    // A 3 × 2 tessellation gives (3 + 1)·(2 + 1) = 12 vertices.
    EXPECT_EQ(run(plane).vertex_count, 12);
    EXPECT_EQ(current_mesh().remap[11], 0);  // torus corner
    // The cylinder keeps the parameters it was placed with, and these counts match the generator
    // test's default case.
    EXPECT_EQ(run(cylinder).vertex_count, 70);  // the defaults
    EXPECT_EQ(current_mesh().triangle_count, 64);
}

TEST_F(MeshOperators, TransformChainAndWeights) {
    put(0x30301, 0, 0);
    Operator* sphere = put(0x30305, 0, 1);
    Operator* transform = put(0x30303, 0, 2);
    // After relinking, the transform at the bottom of the stack must be valid for the chain to
    // run.
    relink_document();
    ASSERT_EQ(transform->state, STATE_VALID);
    auto& w = params<WgtSphereParams>(sphere->block);
    w.radius[0] = w.radius[1] = w.radius[2] = 0.5f;
    // Centre x and y at 0.5 put the sphere over the middle of the unit plane.
    w.center[0] = w.center[1] = 0.5f;
    auto& t = params<MeshTransformParams>(transform->block);
    t.translate[2] = 1.0f;
    t.weight = 1;
    const Mesh& m = run(transform);
    ASSERT_TRUE(m.weights);
    EXPECT_FLOAT_EQ(m.positions[2], 0.0f);                 // vertex (0,0): outside the sphere
    // The default plane has 81 vertices on a 9 × 9 grid, so index 40 is (4, 4), at (0.5, 0.5),
    // where the weight is full.
    EXPECT_FLOAT_EQ(m.positions[3 * 40 + 2], 1.0f);        // vertex (4,4) at the centre
    t.weight = 0;
    // With weight 0 the transform ignores the weights and shifts every vertex by 1.
    EXPECT_FLOAT_EQ(run(transform).positions[2], 1.0f);  // unweighted: everything moves
}

TEST_F(MeshOperators, AddConcatenatesInputsLeftToRight) {
    put(0x30308, 4, 0);
    Operator* plane = put(0x30301, 0, 0);
    params<PlaneParams>(plane->block).tesselate[0] = 1;
    params<PlaneParams>(plane->block).tesselate[1] = 1;
    // Width 8 spans both operators above; the plane at x = 0 comes first, so its 4 vertices
    // precede the cylinder's 70.
    Operator* add = put(0x30309, 0, 1, 8);
    relink_document();
    const Mesh& m = run(add);
    EXPECT_EQ(m.vertex_count, 4 + 70);
    EXPECT_EQ(m.triangle_count, 2 + 64);
    EXPECT_EQ(m.remap[4 + 17], 4 + 1);  // the cylinder's top ring, offset by the plane
}

TEST_F(MeshOperators, MultiplyCounts) {
    Operator* plane = put(0x30301, 0, 0);
    Operator* multiply = put(0x3030A, 0, 1);
    relink_document();
    auto& p = params<MeshMultiplyParams>(multiply->block);
    p.translate[0] = 1.0f;
    p.count = 3;
    const Mesh& m = run(multiply);
    // Three copies of the default plane's 81 vertices.
    ASSERT_EQ(m.vertex_count, 3 * 81);
    // The third copy starts at vertex 162; its first vertex, at x = 0, has been shifted twice by
    // 1.
    EXPECT_FLOAT_EQ(m.positions[3 * (2 * 81)], 2.0f);
    p.count = 0;
    params<PlaneParams>(plane->block).tesselate[0] = 0;
    // A count of 0 leaves no mesh at all.
    EXPECT_EQ(run(multiply).vertex_count, 0);
    EXPECT_FALSE(current_mesh().positions);
}

TEST_F(MeshOperators, StorageEvaluatesItsInputOnlyWhenChanged) {
    Operator* plane = put(0x30301, 0, 0);
    Operator* storage = put(0x3030B, 0, 1);
    relink_document();
    invalidate_document();
    // The default plane gives 81 vertices, which the storage keeps.
    EXPECT_EQ(run(storage).vertex_count, 81);
    // A change the document does not know about: a Storage that evaluated its input
    // again would show it.
    params<PlaneParams>(plane->block).tesselate[0] = 1;
    invalidate_document();
    // The storage hands back its kept copy without rebuilding the plane.
    EXPECT_EQ(run(storage).vertex_count, 81);
    current_mesh().positions[0] = 5.0f;  // the copy is the current mesh's own
    // Position 0 reads 0 again, so the write above did not reach the kept copy.
    EXPECT_EQ(run(storage).positions[0], 0.0f);

    plane->block.flags |= BLOCK_CHANGED;  // as after a parameter edit
    invalidate_document();
    // The plane is now rebuilt with tessellation 1 by 8: (1 + 1)·(8 + 1) = 18 vertices.
    EXPECT_EQ(run(storage).vertex_count, 18);
}

TEST_F(MeshOperators, DisplaceSetsTheImageSizeAndReadsTheTexture) {
    put(0x30301, 0, 0);
    Operator* flat = put(0x20201, 4, 0);
    Operator* displace = put(0x30302, 0, 1, 8);
    relink_document();
    ASSERT_EQ(displace->state, STATE_VALID);
    params<DisplaceParams>(displace->block).strength = 0.5f;
    for (uint8_t& c : params<FlatParams>(flat->block).color) c = 255;
    // Evaluation replaces the 64 × 64 size set here with 256 × 256.
    set_image_size(64, 64);
    const Mesh& m = run(displace);
    EXPECT_EQ(image_size().width, 256);
    EXPECT_EQ(image_size().height, 256);
    // Colour 255 in every channel gives full blue, so strength 0.5 moves every vertex of the
    // -Z-facing plane to z = -0.5.
    for (int i = 0; i < m.vertex_count; ++i) ASSERT_FLOAT_EQ(m.positions[3 * i + 2], -0.5f) << i;
    ASSERT_TRUE(m.normals);

    for (uint8_t& c : params<FlatParams>(flat->block).color) c = 0;
    flat->block.flags |= BLOCK_CHANGED;
    // With colour 0 and the changed flag set, the texture is rebuilt and vertex 0 stays at z = 0.
    EXPECT_EQ(run(displace).positions[2], 0.0f);
}

TEST_F(MeshOperators, ModifiersOnAnInvalidInputChangeNothing) {
    Operator* smooth = put(0x30307, 0, 1);  // no input: invalid
    relink_document();
    EXPECT_EQ(smooth->state, STATE_INVALID);
    mesh_plane(current_mesh(), 1, 1, 0);
    // Evaluating the invalid operator leaves the one-cell plane already in the current mesh
    // untouched.
    EXPECT_EQ(run(smooth).vertex_count, 4);
}

}  // namespace
