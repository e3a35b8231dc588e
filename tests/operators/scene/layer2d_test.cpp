// Layer2D in Effect mode: the grid its script places, drawn from inside a running engine
// script, and the largest grid the scratch arrays hold.
#include "scene_fixture.h"

#include "operators/scene/scene_compute.h"
#include "operators/scene/scene_operators.h"
#include "platform/ia32/machine.h"

#include <string>

namespace {

struct Layer2D : SceneFixture {
    std::string shown;
    Operator* layer = nullptr;
    Operator* engine = nullptr;

    // Pass, Material, Layer2D (Effect, tesselation tx × ty) and an Engine, one per row.
    void build(uint8_t tx, uint8_t ty, const std::string& layer_code, const std::string& engine_code) {
        put(0x50502, 0, 0);
        put(0x50501, 0, 1);
        layer = put(0x1000A, 0, 2);
        engine = put(0x60601, 0, 3);
        relink_document();
        ASSERT_EQ(engine->state, STATE_VALID);
        Layer2DParams& p = params<Layer2DParams>(layer->block);
        p.mode = 1;
        p.tesselate[0] = tx;
        p.tesselate[1] = ty;
        p.center[0] = 0.5f;
        p.size[0] = 2;
        set_code(*layer, layer_code);
        set_code(*engine, engine_code);
        static std::string* text;
        text = &shown;
        render_host().draw_text = [](int32_t, int32_t, uint32_t, const char* t) { *text = t; };
    }
    const gfx::RecordingDevice::Draw* grid_draw() const {
        for (const auto& d : device->draws)
            if (d.call.indexed && d.fvf == (gfx::D3DFVF_XYZ | gfx::D3DFVF_TEX1)) return &d;
        return nullptr;
    }
    // The grid is drawn from the scratch arrays, which keep it after the draw.
    struct Vertex { float x, y, z, u, v; };
    static const Vertex& vertex(uint32_t i) { return reinterpret_cast<const Vertex*>(scratch_a())[i]; }
    static uint32_t index(uint32_t i) { return scratch_b()[i]; }
};

// The engine script keeps values on its stack across RENDER, which runs the layer's
// script once per grid point before the engine script goes on.
TEST_F(Layer2D, EffectScriptRunsInsideTheEngineScript) {
    build(2, 1, "(&x, &y, &u, &v, cx, cy, sx, sy)\nx = x * sx + cx;\nv = 1 - v;\nRETURN 0;",
          "()\na = GET_CHAN(20);\nb = GET_CHAN(21);\nGATHER(0, 0);\nRENDER(0, -1);\nRETURN a * 10 + b;");
    channels()[20] = 3;
    channels()[21] = 4;
    evaluate(engine->block);
    EXPECT_EQ(shown, "-- 34.000000 --");
    const auto* d = grid_draw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->call.type, gfx::D3DPT_TRIANGLELIST);
    EXPECT_EQ(d->call.primitive_count, 4u);
    // Grid point (j, i) = (2, 1) is vertex 5: x = 1 · 2 + 0.5, v = 1 − 1.
    EXPECT_FLOAT_EQ(vertex(5).x, 2.5f);
    EXPECT_FLOAT_EQ(vertex(5).y, 1.0f);
    EXPECT_FLOAT_EQ(vertex(5).u, 1.0f);
    EXPECT_FLOAT_EQ(vertex(5).v, 0.0f);
    EXPECT_FLOAT_EQ(vertex(1).x, 1.5f);
}

TEST_F(Layer2D, TheLargestTesselationFitsTheScratchArrays) {
    // 256 × 256 grid points: one script call each. The grid size is under test here, not
    // the machines, so the calls run translated only.
    ia32::Machine& m = ia32::machine();
    const ia32::Engine was = m.engine;
    m.engine = ia32::Engine::Native;
    build(255, 255, "(&x, &y, &u, &v, cx, cy, sx, sy)\nu = 2 * u;\nRETURN 0;", "()\nGATHER(0, 0);\nRENDER(0, -1);");
    evaluate(engine->block);
    m.engine = was;
    const auto* d = grid_draw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->call.primitive_count, 2u * 255 * 255);
    EXPECT_EQ(d->call.max_vertex, 256u * 256);
    EXPECT_FLOAT_EQ(vertex(256 * 256 - 1).x, 1.0f);
    EXPECT_FLOAT_EQ(vertex(256 * 256 - 1).u, 2.0f);
    EXPECT_EQ(index(6 * 255 * 255 - 1), 256u * 256 - 1);  // the last cell's far corner

    struct Case { int32_t tx, ty; bool fits; };
    for (const Case& c : {Case{255, 255, true}, Case{1, 1, true}, Case{418, 418, true}, Case{419, 419, false},
                          Case{1, 200000, false}, Case{0, 5, false}})
        EXPECT_EQ(layer2d_grid_fits(c.tx, c.ty), c.fits) << c.tx << "x" << c.ty;
}

}  // namespace
