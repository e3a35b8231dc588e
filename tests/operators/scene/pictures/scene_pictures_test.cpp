// The demo scenes drawn by their Engines on the headless OpenGL device, compared with
// golden pictures (CORVANE_UPDATE_GOLDENS=1 writes them again).
#include "operators/scene/demo_scenes.h"
#include "ui/ui_harness.h"

namespace {

struct ScenePictures : DemoScenes {
    std::unique_ptr<gfx::GlDevice> gl = ui_test::headless_device(kWidth, kHeight);

    void SetUp() override {
        DemoScenes::SetUp();
        render_host().device = gl.get();
    }
    void draw(const Built& b, const char* golden) {
        ASSERT_TRUE(gl);
        ASSERT_EQ(b.engine->state, STATE_VALID);
        gl->begin_scene();
        evaluate(b.engine->block);
        gl->end_scene();
        ui_test::expect_golden(*gl, std::string("operators/scene/pictures/golden/") + golden, 0, 0, kWidth, kHeight);
    }
};

TEST_F(ScenePictures, LitModelThroughTwoPasses) { draw(build_lit_model(), "lit_model"); }
TEST_F(ScenePictures, EffectGrid) { draw(build_effect_grid(), "effect_grid"); }
TEST_F(ScenePictures, RenderTargetsWithStretch) { draw(build_render_targets(), "render_targets"); }
TEST_F(ScenePictures, StencilShadowVolumes) { draw(build_shadow_volumes(), "shadow_volumes"); }

}  // namespace
