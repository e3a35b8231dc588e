// The demo scenes of the picture tests, drawn by their Engines on the recording device:
// the calls that decide the pictures, over two frames (the second replays what the first
// recorded).
#include "demo_scenes.h"

#include "platform/ia32/machine.h"

#include <string>

namespace {

struct SceneCalls : DemoScenes {
    // One frame with the script run once: the machines are compared elsewhere, and Check
    // mode would run every engine function twice.
    void frame(const Built& b) {
        ia32::Machine& m = ia32::machine();
        const ia32::Engine was = m.engine;
        m.engine = ia32::Engine::Native;
        device->forget_calls();
        device->begin_scene();
        evaluate(b.engine->block);
        device->end_scene();
        m.engine = was;
    }
    // The pass each draw was made with, told by its vertex shader.
    std::vector<Operator*> drawn_passes(const Built& b) const {
        std::vector<Operator*> out;
        for (const auto& d : device->draws)
            for (Operator* p : b.passes)
                if (d.shader && d.shader == pass_objects(p->block).shader) out.push_back(p);
        return out;
    }
    // Two frames: the first records a state block and a reset block per pass and creates
    // each pass's shader; the second only replays them and draws the same.
    void expect_recorded_once(const Built& b) {
        const size_t passes = b.passes.size();
        ASSERT_EQ(b.engine->state, STATE_VALID);
        frame(b);
        EXPECT_EQ(device->count("begin_state_block"), 2 * passes);
        EXPECT_EQ(device->count("create_vertex_shader"), passes);
        const std::vector<Operator*> first = drawn_passes(b);
        const size_t applied = device->count("apply_state_block");
        frame(b);
        EXPECT_EQ(device->count("begin_state_block"), 0u);
        EXPECT_EQ(device->count("create_vertex_shader"), 0u);
        EXPECT_EQ(device->count("create_texture"), 0u);
        EXPECT_EQ(device->count("apply_state_block"), applied);
        EXPECT_EQ(drawn_passes(b), first);
    }
};

TEST_F(SceneCalls, LitModelDrawsItsPassesNearestFirst) {
    const Built b = build_lit_model();
    expect_recorded_once(b);
    EXPECT_EQ(drawn_passes(b), b.passes);  // the diffuse pass, then the wireframe on top
    ASSERT_EQ(device->draws.size(), 2u);
    EXPECT_TRUE(device->draws[0].call.indexed && device->draws[0].call.vb != nullptr);  // the model's buffers
    // Diffuse lighting from the light: c14 holds its position in the model's space, c15
    // its colour times its intensity.
    const auto& c = device->state().vs_const;
    EXPECT_FLOAT_EQ(c[15][0], 1.0f);
    EXPECT_FLOAT_EQ(c[14][3], 1.0f);
}

TEST_F(SceneCalls, EffectGridDrawsWithTheMaterialTexture) {
    const Built b = build_effect_grid();
    expect_recorded_once(b);
    ASSERT_EQ(device->draws.size(), 1u);
    const auto& d = device->draws[0];
    EXPECT_EQ(d.call.primitive_count, 2u * 8 * 6);
    EXPECT_EQ(d.fvf, uint32_t(gfx::D3DFVF_XYZ | gfx::D3DFVF_TEX1));
    ASSERT_NE(vidtex_objects(b.vidtex->block).texture, nullptr);
    EXPECT_EQ(d.textures[0], vidtex_objects(b.vidtex->block).texture);
    EXPECT_EQ(vidtex_objects(b.vidtex->block).texture->width(), 64u);
}

TEST_F(SceneCalls, RenderTargetIsDefinedOnceStretchedAndSampled) {
    const Built b = build_render_targets();
    expect_recorded_once(b);  // the target keeps its size: no second texture
    EXPECT_EQ(device->count("stretch_rect"), 1u);
    ASSERT_EQ(drawn_passes(b), b.passes);
    const gfx::BaseTexture* target = render_target_texture(1);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->width(), 32u);
    EXPECT_EQ(device->draws[0].textures[0], nullptr);
    EXPECT_EQ(device->draws[1].textures[0], target);
    // The Engine starts on the back buffer, the script draws into the target, goes back
    // for the stretch and the textured quad, and the Engine ends on the back buffer.
    std::vector<std::string> order;
    for (const auto& call : device->calls)
        if (call.name == "set_render_target" || call.name == "stretch_rect" || call.name == "draw_primitive_up")
            order.push_back(call.name == "set_render_target" ? "target" : call.name);
    const std::vector<std::string> want = {"target", "target", "draw_primitive_up", "target",
                                           "stretch_rect", "draw_primitive_up", "target"};
    EXPECT_EQ(order, want);
}

TEST_F(SceneCalls, ShadowVolumesFollowThePassFilter) {
    const Built b = build_shadow_volumes();
    expect_recorded_once(b);
    // RENDER(0, 0) lights the floor and the cylinder, RENDER(0, 1) and (0, 2) count the
    // cylinder's volume, RENDER(1, 3) darkens.
    EXPECT_EQ(drawn_passes(b), b.passes);
    EXPECT_EQ(device->draws.size(), b.passes.size());
}

}  // namespace
