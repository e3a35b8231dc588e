// Scene operators in the gather phase: the matrix stack, instancing, models, cameras,
// lights and splines recorded into render list 0.
#include "scene_fixture.h"

#include "operators/mesh/mesh_operators.h"
#include "operators/scene/scene_compute.h"
#include "operators/scene/scene_operators.h"
#include "operators/spline/spline.h"

#include <cmath>
#include <cstring>

namespace {

using Gather = SceneFixture;

Matrix translation_matrix(float x) { return matrix_translation(x, 0, 0); }

TEST(MatrixStack, PushComposesAndRefusesBeyondCapacity) {
    render_state().reset();
    ASSERT_TRUE(matrix_push(translation_matrix(1)));
    ASSERT_TRUE(matrix_push(matrix_scale(2, 2, 2)));
    // The newer matrix applies first: (1,0,0) scaled to (2,0,0), then moved to (3,0,0).
    EXPECT_FLOAT_EQ(transform_point({1, 0, 0}, render_state().top()).x, 3.0f);
    while (render_state().depth < kMatrixStackSize) ASSERT_TRUE(matrix_push(matrix_identity()));
    const Matrix before = render_state().top();
    EXPECT_FALSE(matrix_push(translation_matrix(5)));
    EXPECT_EQ(render_state().depth, kMatrixStackSize);
    EXPECT_EQ(std::memcmp(&before, &render_state().top(), sizeof before), 0);
    for (int i = 0; i < 200; ++i) matrix_pop();
    EXPECT_EQ(render_state().depth, 1);  // the bottom entry stays
}

TEST_F(Gather, TransformsNestChildFirstAndDefaultsLeaveTheTop) {
    put(0x10003, 0, 0);                    // TestModel
    Operator* inner = put(0x10002, 0, 1);  // Transform: scale 2
    put(0x10002, 0, 2);                    // Transform with defaults
    Operator* outer = put(0x10002, 0, 3);  // Transform: translate x 1
    relink_document();
    params<SceneTransformParams>(inner->block).scale[0] = 2;
    params<SceneTransformParams>(outer->block).translate[0] = 1;
    gather(outer);
    ASSERT_EQ(list().item_count, 1);
    EXPECT_EQ(list().items[0].object, nullptr);
    EXPECT_EQ(list().items[0].material, nullptr);
    EXPECT_FLOAT_EQ(transform_point({1, 0, 0}, list().items[0].matrix).x, 3.0f);
    EXPECT_EQ(render_state().depth, 1);
}

TEST_F(Gather, NestingBeyondTheStackSkipsTheDeepBranch) {
    put(0x10003, 0, 0);
    Operator* top = nullptr;
    for (int y = 1; y <= 130; ++y) top = put(0x10002, 0, y);
    relink_document();
    ASSERT_EQ(top->state, STATE_VALID);
    gather(top);
    EXPECT_EQ(list().item_count, 0);  // 130 transforms need 131 entries
    EXPECT_EQ(render_state().depth, 1);
}

// Animates a float of the operator's runtime record by a channel (amplitude 1, base 0).
void animate(Operator* op, const void* field, uint8_t channel) {
    const int offset = int(static_cast<const uint8_t*>(field) - op->block.data);
    add_animation(*op, offset);
    op->block.anims[op->block.anim_count - 1].channel = channel;
}

TEST_F(Gather, MultiplyGathersInstancesWithChannelTen) {
    put(0x10003, 0, 0);
    Operator* shift = put(0x10002, 0, 1);  // its y follows channel 10
    Operator* multiply = put(0x10004, 0, 2);
    relink_document();
    animate(shift, &params<SceneTransformParams>(shift->block).translate[1], 10);
    auto& p = params<SceneMultiplyParams>(multiply->block);
    p.count = 3;
    p.translate[0] = 1;
    channels()[10] = 7;
    gather(multiply);
    ASSERT_EQ(list().item_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(list().items[i].matrix.m[3][0], float(i)) << i;
        EXPECT_FLOAT_EQ(list().items[i].matrix.m[3][1], float(i)) << i;
    }
    EXPECT_EQ(channels()[10], 7.0f);
}

// Copies beyond a full list add nothing, so they are not gathered; the drawn result is
// the same: the list's items, and a camera at the last copy's place.
TEST_F(Gather, MultipliesBeyondAFullListStopGathering) {
    put(0x10003, 0, 0);                      // TestModel
    Operator* camera = put(0x10007, 4, 0);   // Camera
    put(0x10001, 0, 1, 8);                   // Add of both
    Operator* inner = put(0x10004, 0, 2);    // Multiply
    Operator* outer = put(0x10004, 0, 3);    // Multiply of the Multiply
    relink_document();
    ASSERT_EQ(outer->state, STATE_VALID);
    for (Operator* m : {inner, outer}) {
        params<SceneMultiplyParams>(m->block).count = 65535;
        params<SceneMultiplyParams>(m->block).translate[0] = 1;
    }
    params<CameraParams>(camera->block).id = 1;
    gather(outer);  // 65535 x 65535 copies would take minutes
    ASSERT_EQ(list().item_count, kMaxDrawItems);
    EXPECT_FLOAT_EQ(list().items[kMaxDrawItems - 1].matrix.m[3][0], float(kMaxDrawItems - 1));
    EXPECT_EQ(list().cameras[1].camera, &camera->block);
    EXPECT_FLOAT_EQ(list().cameras[1].matrix.m[3][0], 2.0f * 65534);
    EXPECT_EQ(render_state().depth, 1);
}

TEST_F(Gather, MatLinkSnapshotsChannelsAndStaysCurrent) {
    put(0x50502, 4, 0);                       // MatPass
    put(0x10003, 0, 1);                       // TestModel
    Operator* material = put(0x50501, 4, 1);  // Material
    Operator* link = put(0x10006, 0, 2, 8);   // MatLink: scene left, material right
    put(0x10003, 8, 2);                       // a second TestModel beside it
    Operator* add = put(0x10001, 0, 3, 12);   // Add of both
    relink_document();
    ASSERT_EQ(link->state, STATE_VALID);
    channels()[0] = 1.5f;
    channels()[3] = -2;
    gather(add);
    ASSERT_EQ(list().item_count, 2);
    EXPECT_EQ(list().items[0].material, &material->block);
    EXPECT_FLOAT_EQ(list().items[0].snapshot[0], 1.5f);
    EXPECT_FLOAT_EQ(list().items[0].snapshot[3], -2.0f);
    EXPECT_EQ(list().items[1].material, &material->block);  // not reset after the MatLink
}

// Overwrites the first float of the model's vertex buffer; a rebuild writes it again.
void mark_vertices(ModelBuffers& b) {
    void* data = nullptr;
    ASSERT_TRUE(gfx::succeeded(b.vertices->lock(0, 4, &data, 0)));
    const float mark = 1234.5f;
    std::memcpy(data, &mark, sizeof mark);
    ASSERT_TRUE(gfx::succeeded(b.vertices->unlock()));
}
bool marked(const ModelBuffers& b) {
    float first;
    std::memcpy(&first, b.vertices->contents(), sizeof first);
    return first == 1234.5f;
}

TEST_F(Gather, ModelRecordsItselfAndRebuildsOnlyWhenNeeded) {
    Operator* plane = put(0x30301, 0, 0);
    Operator* model = put(0x10005, 0, 1);  // Model
    relink_document();
    gather(model);
    ASSERT_EQ(list().item_count, 1);
    EXPECT_EQ(list().items[0].object, &model->block);
    EXPECT_EQ(list().items[0].material, nullptr);
    EXPECT_EQ(device->count("create_vertex_buffer"), 1u);
    ModelBuffers& b = model_buffers(model->block);
    mark_vertices(b);
    gather(model);  // unchanged: the buffers are kept as they are
    EXPECT_TRUE(marked(b));
    int32_t frame = 1;
    render_host().frame_counter = &frame;
    params<ModelParams>(model->block).flags = 1;  // Animated: rebuilt once per frame
    gather(model);
    EXPECT_FALSE(marked(b));
    mark_vertices(b);
    gather(model);
    EXPECT_TRUE(marked(b));
    // A rebuild of the same size refills the buffers it has; another size gets new ones.
    EXPECT_EQ(device->count("create_vertex_buffer"), 1u);
    params<PlaneParams>(plane->block).tesselate[0] = 4;
    frame = 2;
    gather(model);
    EXPECT_EQ(device->count("create_vertex_buffer"), 2u);
    EXPECT_EQ(b.info.vertex_count, 5 * 9);
    gfx::device_resources_release_all();  // a device reset empties the slots
    gather(model);
    EXPECT_EQ(device->count("create_vertex_buffer"), 3u);
    EXPECT_EQ(list().item_count, 1);
}

TEST_F(Gather, CamerasFillTheirSlotsAndIgnoreHighIdentifiers) {
    Operator* first = put(0x10007, 0, 0);
    Operator* second = put(0x10007, 4, 0);
    Operator* high = put(0x10007, 8, 0);
    Operator* add = put(0x10001, 0, 1, 12);
    relink_document();
    params<CameraParams>(first->block).id = 3;
    params<CameraParams>(second->block).id = 3;
    params<CameraParams>(high->block).id = 40;
    gather(add);
    int used = 0;
    for (const CameraRecord& c : list().cameras) used += c.in_use;
    EXPECT_EQ(used, 1);
    EXPECT_EQ(list().cameras[3].camera, &second->block);  // the later one wins
}

TEST_F(Gather, LightsGetWorldPositionsAndTheListHoldsThirtyTwo) {
    Operator* light = put(0x10008, 0, 0);
    Operator* moved = put(0x10002, 0, 1);
    Operator* many = put(0x10004, 0, 2);
    relink_document();
    auto& lp = params<LightParams>(light->block);
    lp.position[0] = 1;
    lp.color[0] = 10;
    lp.id = 2;
    params<SceneTransformParams>(moved->block).translate[2] = 5;
    params<SceneMultiplyParams>(many->block).count = 33;
    gather(many);
    ASSERT_EQ(list().light_count, kMaxLights);
    EXPECT_FLOAT_EQ(list().lights[0].position[0], 1.0f);
    EXPECT_FLOAT_EQ(list().lights[0].position[2], 5.0f);
    EXPECT_EQ(list().lights[0].color[0], 10);
    EXPECT_EQ(list().lights[0].id, 2);
}

SplineData spline_of(int params_count, float value_scale) {
    SplineData s;
    spline_edit(s, -1, -1, true, false);
    for (int j = 0; j < params_count; ++j) spline_edit(s, -1, -1, false, true);
    for (int j = 0; j < params_count; ++j) spline_set_key_value(s, 0, j, value_scale * float(j + 1));
    return s;
}

TEST_F(Gather, SplineModesPlaceTheirInput) {
    put(0x10003, 0, 0);
    Operator* spline = put(0x1000B, 0, 1);
    relink_document();
    auto& sp = params<SplineParams>(spline->block);
    auto* s = static_cast<SplineData*>(slot_pointer(sp.spline));
    ASSERT_NE(s, nullptr);
    *s = spline_of(6, 0.25f);  // curves 0..5 hold 0.25, 0.5, ... 1.5
    const Matrix rotate0 = matrix_multiply(
        matrix_multiply(matrix_rotation_x(0.5f), matrix_rotation_y(0.25f)), matrix_rotation_z(0.75f));
    const Matrix rotate3 = matrix_multiply(
        matrix_multiply(matrix_rotation_x(1.25f), matrix_rotation_y(1.0f)), matrix_rotation_z(1.5f));
    struct Case {
        uint8_t mode;
        Matrix expected;
    };
    const Case cases[] = {
        {1, matrix_translation(0.25f, 0.5f, 0.75f)},
        {2, rotate0},  // Y from curve 0, X from 1, Z from 2
        {3, matrix_multiply(rotate3, matrix_translation(0.25f, 0.5f, 0.75f))},
    };
    for (const Case& c : cases) {
        sp.mode = c.mode;
        gather(spline);
        ASSERT_EQ(list().item_count, 1);
        const Vec3 got = transform_point({0.3f, 0.7f, 1.1f}, list().items[0].matrix);
        const Vec3 want = transform_point({0.3f, 0.7f, 1.1f}, c.expected);
        EXPECT_NEAR(got.x, want.x, 1e-5) << int(c.mode);
        EXPECT_NEAR(got.y, want.y, 1e-5) << int(c.mode);
        EXPECT_NEAR(got.z, want.z, 1e-5) << int(c.mode);
    }
}

TEST_F(Gather, SplineChannelsModeSetsOnlyItsCurvesAndRestores) {
    put(0x10003, 0, 0);
    Operator* shift = put(0x10002, 0, 1);
    Operator* spline = put(0x1000B, 0, 2);
    relink_document();
    auto& t = params<SceneTransformParams>(shift->block);
    animate(shift, &t.translate[0], 20);
    animate(shift, &t.translate[1], 21);
    animate(shift, &t.translate[2], 22);
    auto& sp = params<SplineParams>(spline->block);
    *static_cast<SplineData*>(slot_pointer(sp.spline)) = spline_of(2, 0.25f);
    sp.mode = 0;
    sp.chan[0] = 20;
    sp.chan[1] = 21;
    sp.chan[2] = 22;
    channels()[20] = 9;
    channels()[21] = 9;
    channels()[22] = 9;
    gather(spline);
    ASSERT_EQ(list().item_count, 1);
    EXPECT_FLOAT_EQ(list().items[0].matrix.m[3][0], 0.25f);
    EXPECT_FLOAT_EQ(list().items[0].matrix.m[3][1], 0.5f);
    EXPECT_FLOAT_EQ(list().items[0].matrix.m[3][2], 9.0f);  // no third curve
    EXPECT_EQ(channels()[20], 9.0f);
    EXPECT_EQ(channels()[21], 9.0f);
}

TEST(CameraMatrices, ProjectionAndViewNumbers) {
    const Matrix p = camera_projection(90, 4.0f / 3.0f);
    EXPECT_NEAR(p.m[0][0], 1.0f, 1e-6);
    EXPECT_NEAR(p.m[1][1], 4.0f / 3.0f, 1e-6);
    EXPECT_FLOAT_EQ(p.m[2][2], 0.9999f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -0.009999f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    // A camera at (1, 2, 3) looking along +z: the view only moves the world.
    const Matrix v = view_from_camera_matrix(matrix_translation(1, 2, 3));
    const Vec3 eye = transform_point({1, 2, 3}, v);
    EXPECT_FLOAT_EQ(eye.x, 0);
    EXPECT_FLOAT_EQ(eye.y, 0);
    EXPECT_FLOAT_EQ(eye.z, 0);
    // Turned a quarter around y: its forward (+x in the world) becomes +z of the view.
    const Vec3 ahead = transform_point({1, 0, 0}, view_from_camera_matrix(matrix_rotation_y(0.25f)));
    EXPECT_NEAR(ahead.z, 1.0f, 1e-6);
    // Forward along the up vector leaves no cross product: the fallback keeps y up.
    Matrix degenerate = matrix_identity();
    degenerate.m[2][0] = 0; degenerate.m[2][1] = 1; degenerate.m[2][2] = 0;
    const Matrix dv = view_from_camera_matrix(degenerate);
    EXPECT_FLOAT_EQ(dv.m[1][1], 1.0f);
}

}  // namespace
