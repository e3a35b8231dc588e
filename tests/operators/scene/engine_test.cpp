// Engine functions, the Engine compute and its texts, on the recording device.
#include "scene_fixture.h"

#include "operators/scene/engine_operators.h"
#include "operators/scene/scene_operators.h"

#include <string>

namespace {

// Keeps each draw_text call as "x,y text" in a static list. The lambda captures nothing and
// reaches the list through texts().
struct Engine : SceneFixture {
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    void SetUp() override {
        SceneFixture::SetUp();
        // The list is static and outlives each test, so it is emptied here.
        texts().clear();
        render_host().draw_text = [](int32_t x, int32_t y, uint32_t, const char* text) {
            texts().push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
        };
        // The cursor at (100, 50) is where the texts checked below are placed: "124,50" for a
        // result, "100,62" for a compiler message.
        render_host().cursor_x = 100;
        render_host().cursor_y = 50;
    }
};

TEST_F(Engine, ChannelsAndCamerasIgnoreOutOfRangeNumbers) {
    channels()[5] = 2.5f;
    // 5.9 truncates to channel 5. 256 and -1 are out of range and read 0.
    EXPECT_EQ(eng_get_chan(5.9), 2.5);
    EXPECT_EQ(eng_get_chan(256), 0.0);
    EXPECT_EQ(eng_get_chan(-1), 0.0);
    eng_set_chan(300, 1);
    eng_set_chan(-0.5, 3);  // truncates to channel 0
    EXPECT_EQ(channels()[0], 3.0f);
    // A valid camera at list 1, slot 31 sets in_use. Each pair below puts list or camera out of
    // range, so in_use stays 1.
    list(1).cameras[31] = {matrix_identity(), 1, nullptr};
    eng_camera(1, 31);
    EXPECT_EQ(engine_state().camera.in_use, 1u);
    for (auto [l, c] : {std::pair{0.0, 32.0}, {4.0, 0.0}, {-1.0, 0.0}, {0.0, -1.0}, {1e300, 0.0}}) {
        eng_camera(l, c);
        EXPECT_EQ(engine_state().camera.in_use, 1u) << l << " " << c;
    }
}

TEST_F(Engine, ClearUsesTheLowThreeFlagBits) {
    // 9.5 truncates to 9, binary 1001, whose low three bits give 1. 8 keeps none of them.
    for (auto [flags, expected] : {std::pair{7.0, 7u}, {8.0, 0u}, {9.5, 1u}}) {
        device->forget_calls();
        eng_clear(flags);
        ASSERT_EQ(device->count("clear"), 1u);
        EXPECT_EQ(device->calls.back().args[1], expected) << flags;
    }
}

TEST_F(Engine, RenderTargetsAreDefinedOnceSelectedAndStretched) {
    eng_def_rt(1, 256, 128);
    // Defining the same slot and size again creates no second texture. Slots 5 and 0 create none
    // either.
    eng_def_rt(1, 256, 128);
    EXPECT_EQ(device->count("create_texture"), 1u);
    eng_def_rt(5, 64, 64);
    eng_def_rt(0, 64, 64);
    EXPECT_EQ(device->count("create_texture"), 1u);
    eng_set_rt(1);
    // 256 / 128 gives aspect 2.
    EXPECT_FLOAT_EQ(engine_state().aspect, 2.0f);
    gfx::Viewport vp;
    device->get_viewport(&vp);
    EXPECT_EQ(vp.width, 256u);
    eng_set_rt(3);  // missing: nothing changes
    EXPECT_FLOAT_EQ(engine_state().aspect, 2.0f);
    engine_state().main_viewport = {10, 20, 400, 200, 0, 1};
    // Slot 0 returns to the main viewport, x 10, and 400 / 200 keeps aspect 2.
    eng_set_rt(0);
    device->get_viewport(&vp);
    EXPECT_EQ(vp.x, 10u);
    EXPECT_FLOAT_EQ(engine_state().aspect, 2.0f);
    eng_stretch(1, 1);
    eng_stretch(2, 1);  // no texture 2
    EXPECT_EQ(device->count("stretch_rect"), 0u);
    eng_stretch(0, 1);
    ASSERT_EQ(device->count("stretch_rect"), 1u);
}

TEST_F(Engine, LightIterationFindsEachLightOfTheIdentifier) {
    RenderList& l = list(0);
    l.light_count = 3;
    l.lights[0] = {{1, 0, 0}, 255, {255, 128, 0, 255}, 1};
    l.lights[1] = {{2, 0, 0}, 1, {0, 0, 0, 0}, 2};
    l.lights[2] = {{3, 0, 0}, 1, {0, 0, 0, 0}, 1};
    // Lights 0 and 2 carry id 1. Light 0 comes first, at x 1.
    EXPECT_EQ(eng_set_first_light(0, 1), 1.0);
    EXPECT_EQ(material_state().light_position[0], 1.0f);
    const float* c15 = device->state().vs_const[15];
    EXPECT_FLOAT_EQ(c15[0], 255.0f);
    EXPECT_FLOAT_EQ(c15[1], 128.0f);
    // The next light skips light 1 (id 2) and lands on light 2 at x 3. A third call finds none.
    EXPECT_EQ(eng_set_next_light(), 1.0);
    EXPECT_EQ(material_state().light_position[0], 3.0f);
    EXPECT_EQ(eng_set_next_light(), 0.0);
    EXPECT_EQ(eng_set_first_light(4, 1), 0.0);
}

TEST_F(Engine, RenderWithoutCameraUsesTheDefaultProjection) {
    engine_state().aspect = 2;
    eng_render(0, 0);
    gfx::Matrix16 projection;
    device->get_transform(gfx::D3DTS_PROJECTION, projection.data());
    // With no camera, projection[5] follows the aspect of 2.
    EXPECT_NEAR(projection[0], 1.0f, 1e-6);
    EXPECT_NEAR(projection[5], 2.0f, 1e-6);
    EXPECT_EQ(material_state().pass_filter, 0);
}

TEST_F(Engine, ComputeRunsTheScriptAndShowsItsResult) {
    put(0x10003, 0, 0);
    put(0x10003, 4, 0);
    Operator* engine = put(0x60601, 0, 1, 8);
    relink_document();
    // The Engine is 8 wide, so it sits over both TestModels.
    ASSERT_EQ(engine->block.input_count, 2);
    set_code(*engine, "GATHER(1, 5);\nGATHER(2, 1);\nSET_CHAN(40, 3);\nRETURN 1.5;");
    // The 9 shows that GATHER clears list 2 before filling it.
    list(2).item_count = 9;
    evaluate(engine->block);
    EXPECT_EQ(list(1).item_count, 0);  // input 5 does not exist: nothing gathered
    EXPECT_EQ(list(2).item_count, 1);  // cleared, then the second TestModel
    EXPECT_EQ(channels()[40], 3.0f);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], "124,50 -- 1.500000 --");
}

TEST_F(Engine, WithoutCompiledCodeTheCompilerMessageIsShown) {
    put(0x10003, 0, 0);
    Operator* engine = put(0x60601, 0, 1);
    relink_document();
    set_code(*engine, "RETURN (;");
    ASSERT_EQ(slot_pointer(params<EngineParams>(engine->block).code), nullptr);
    list(0).item_count = 4;
    evaluate(engine->block);
    ASSERT_EQ(texts().size(), 1u);
    // The message sits 12 below the cursor. The preset count of 4 shows that no script ran.
    EXPECT_EQ(texts()[0], "100,62 " + std::string(script_error()));
    EXPECT_EQ(list(0).item_count, 4);  // nothing else happens
}

}  // namespace
