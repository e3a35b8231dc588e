// The renderer, each against a reference in the same run:
// - gathering 8,192 items through two Multiply operators (128 x 64 instances of a
//   TestModel) against a plain loop that writes the same 8,192 records;
// - draw_list of 1,000 items through a two-pass material on the recording device against
//   making the same device calls directly (calls per item reported);
// - the same draw_list on llvmpipe, issuing only the OpenGL states that changed since the
//   last draw against issuing all of them on every draw (state calls per draw reported);
// - one Engine frame of a 10,000-triangle lit scene on llvmpipe at 800 x 600, against the
//   same frame on the recording device: the script, gather, draw_list and the device's
//   state tracking without any OpenGL (its share of the GL frame is reported; the OpenGL
//   backend's own translation work counts as inside the driver there).
#include "document/evaluate.h"
#include "document/linking.h"
#include "document/page.h"
#include "document/text_doc.h"
#include "document/animation.h"
#include "operators/registry.h"
#include "operators/scene/engine_compute.h"
#include "operators/scene/engine_operators.h"
#include "operators/scene/material_compute.h"
#include "operators/scene/material_operators.h"
#include "operators/scene/render_state.h"
#include "operators/scene/scene_compute.h"
#include "operators/scene/scene_operators.h"
#include "operators/mesh/mesh.h"
#include "operators/mesh/mesh_operators.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/recording_device.h"
#include "export/headless_session.h"
#include "support/put_operator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kAdd = 0x10001, kTestModel = 0x10003, kMultiply = 0x10004,
                  kModel = 0x10005, kMatLink = 0x10006, kCamera = 0x10007, kLight = 0x10008, kPlane = 0x30301,
                  kMaterial = 0x50501, kMatPass = 0x50502, kEngine = 0x60601;

// A fresh session for one benchmark, with one page; rendering on the device given.
struct Session {
    HeadlessSession layers;
    OperatorPage* page = add_page();
    Session() = default;
    explicit Session(gfx::Device& device) : layers(device) {}
    Operator* put(int32_t type, int x, int y, int width = 4) { return put_operator(*page, type, x, y, width); }
    void check_valid() const {
        relink_document();
        for (const auto& op : page->operators)
            if (op->state != STATE_VALID) {
                std::fprintf(stderr, "bench scene: operator at (%d, %d) is not valid\n", op->x, op->y);
                std::exit(1);
            }
    }
};

void set_code(Operator& op, const std::string& text) {
    for (const ParamDescriptor* row = op.descriptors; row && row->type != PT_END; ++row) {
        if (row->type != PT_TEXT) continue;
        text_set(*row_text(op, *row), text);
        if (!compile_text_row(op, *row)) {
            std::fprintf(stderr, "bench scene: the script does not compile\n");
            std::exit(1);
        }
        return;
    }
}

void per_second(benchmark::State& state, const char* name, double per_iteration) {
    state.counters[name] = benchmark::Counter(per_iteration * double(state.iterations()), benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------------------------------
// Gather

void BM_GatherMultiplyChains(benchmark::State& state) {
    Session s;
    s.put(kTestModel, 0, 0);
    Operator* inner = s.put(kMultiply, 0, 1);
    Operator* outer = s.put(kMultiply, 0, 2);
    s.check_valid();
    SceneMultiplyParams& a = params<SceneMultiplyParams>(inner->block);
    a.count = 64;
    a.translate[0] = 0.5f;
    SceneMultiplyParams& b = params<SceneMultiplyParams>(outer->block);
    b.count = 128;
    b.translate[1] = 0.5f;
    b.rotate[2] = 0.01f;
    for (auto _ : state) {
        render_list_clear(0);
        evaluate(outer->block);
        benchmark::DoNotOptimize(render_state().lists[0].items[8191]);
    }
    if (render_state().lists[0].item_count != 8192) state.SkipWithError("gathered the wrong number of items");
    per_second(state, "items/s", 8192);
}
BENCHMARK(BM_GatherMultiplyChains)->Unit(benchmark::kMicrosecond);

// Reference: the same 8,192 records, each instance matrix made from the two steps as the
// Multiplys make it, written by a plain loop.
void BM_GatherReferenceLoop(benchmark::State& state) {
    render_state().reset();
    const Matrix step_a = matrix_translation(0.5f, 0, 0);
    const float srt[9] = {1, 1, 1, 0, 0, 0.01f, 0, 0.5f, 0};
    const Matrix step_b = matrix_from_srt(srt);
    float snapshot[4] = {};
    for (auto _ : state) {
        RenderList& list = render_state().lists[0];
        list.item_count = 0;
        Matrix b = matrix_identity();
        for (int i = 0; i < 128; ++i) {
            Matrix a = matrix_identity();
            for (int j = 0; j < 64; ++j) {
                DrawItem& item = list.items[list.item_count++];
                item.matrix = matrix_multiply(a, b);
                std::memcpy(item.snapshot, snapshot, sizeof snapshot);
                item.object = nullptr;
                item.material = nullptr;
                a = matrix_multiply(step_a, a);
            }
            b = matrix_multiply(step_b, b);
        }
        benchmark::DoNotOptimize(list.items[8191]);
    }
    per_second(state, "items/s", 8192);
}
BENCHMARK(BM_GatherReferenceLoop)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------
// draw_list on the recording device

//   y0             MatPass(4)
//   y1  Plane(0)   MatPass(4)
//   y2  Model(0)   Material(4)
//   y3  MatLink(0, wide 8)
//   y4  Multiply(0, wide 8): 1,000 instances
struct DrawListScene {
    Session s;
    Operator* top = nullptr;
    Operator* passes[2] = {};  // in drawing order: the one nearest the Material first
    explicit DrawListScene(gfx::Device& device) : s(device) {
        passes[1] = s.put(kMatPass, 4, 0);
        s.put(kPlane, 0, 1);
        passes[0] = s.put(kMatPass, 4, 1);
        s.put(kModel, 0, 2);
        s.put(kMaterial, 4, 2);
        s.put(kMatLink, 0, 3, 8);
        top = s.put(kMultiply, 0, 4, 8);
        s.check_valid();
        params<MatPassParams>(passes[0]->block).vs_col0 = 1;
        params<MatPassParams>(passes[1]->block).fillmode = 2;
        SceneMultiplyParams& m = params<SceneMultiplyParams>(top->block);
        m.count = 1000;
        m.translate[0] = 0.01f;
        render_list_clear(0);
        evaluate(top->block);
        material_state().pass_filter = -1;
    }
};

void BM_DrawList1000Items2Passes(benchmark::State& state) {
    gfx::RecordingDevice device;
    DrawListScene scene(device);
    draw_list(0);  // records the state blocks and creates the shaders
    size_t calls = 0;
    for (auto _ : state) {
        device.forget_calls();
        draw_list(0);
        calls = device.calls.size();
    }
    state.counters["calls/item"] = double(calls) / 1000.0;
    per_second(state, "items/s", 1000);
}
BENCHMARK(BM_DrawList1000Items2Passes)->Unit(benchmark::kMicrosecond);

// Reference: the calls draw_list makes for each item and pass, made directly with the
// same objects and constants computed beforehand.
void BM_DrawListReferenceCalls(benchmark::State& state) {
    gfx::RecordingDevice device;
    DrawListScene scene(device);
    draw_list(0);
    struct Pass {
        gfx::StateBlock *block, *reset;
        float constants[13][4];
    };
    Pass passes[2];
    for (int k = 0; k < 2; ++k) {
        PassObjects& o = pass_objects(scene.passes[k]->block);
        passes[k].block = o.block;
        passes[k].reset = o.reset_block;
        std::memcpy(passes[k].constants, device.state().vs_const, sizeof passes[k].constants);
    }
    const ModelBuffers* model = nullptr;
    for (const auto& op : scene.s.page->operators)
        if (op->type.type_code == uint32_t(kModel)) model = &model_buffers(op->block);
    const RenderList& list = render_state().lists[0];
    size_t calls = 0;
    for (auto _ : state) {
        device.forget_calls();
        for (int i = 0; i < list.item_count; ++i)
            for (Pass& p : passes) {
                p.block->apply();
                device.set_vertex_shader_constant_f(0, &p.constants[0][0], 4);
                device.set_vertex_shader_constant_f(4, &p.constants[4][0], 4);
                device.set_vertex_shader_constant_f(8, &p.constants[8][0], 5);
                device.set_stream_source(0, model->vertices, 0, model->info.stride);
                device.set_fvf(model->info.fvf);
                device.set_indices(model->indices);
                device.draw_indexed_primitive(gfx::D3DPT_TRIANGLELIST, 0, 0, uint32_t(model->info.vertex_count), 0,
                                              uint32_t(model->info.triangle_count));
                p.reset->apply();
            }
        calls = device.calls.size();
    }
    state.counters["calls/item"] = double(calls) / 1000.0;
    per_second(state, "items/s", 1000);
}
BENCHMARK(BM_DrawListReferenceCalls)->Unit(benchmark::kMicrosecond);

// draw_list of the same 1,000 items on the OpenGL device (llvmpipe, 256 x 256), issuing
// only the pipeline states that changed since the last draw (state_cache 1) against
// issuing all of them on every draw (0): OpenGL state calls per draw and the time.
void BM_GlDrawList1000Items2Passes(benchmark::State& state) {
    std::string error;
    std::unique_ptr<gfx::GlDevice> gl = gfx::GlDevice::create_offscreen(256, 256, error);
    if (!gl) {
        state.SkipWithError(("no headless OpenGL 3.3 context: " + error).c_str());
        return;
    }
    gl->state_cache().issue_all = state.range(0) == 0;
    DrawListScene scene(*gl);
    gl->begin_scene();
    draw_list(0);
    gl->finish();
    const gfx::GlStateCache& cache = gl->state_cache();
    const uint64_t calls = cache.calls(), draws = cache.draws();
    for (auto _ : state) {
        draw_list(0);
        gl->finish();
    }
    gl->end_scene();
    const uint64_t drawn = std::max<uint64_t>(1, cache.draws() - draws);
    state.counters["gl_state_calls/draw"] = double(cache.calls() - calls) / double(drawn);
    per_second(state, "items/s", 1000);
}
BENCHMARK(BM_GlDrawList1000Items2Passes)
    ->ArgName("state_cache")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------------------
// An Engine frame

//   y0  Plane(0)   MatPass(4)
//   y1  Model(0)   Material(4)
//   y2  MatLink(0, wide 8)      Light(8)  Camera(12)
//   y3  Add(0, wide 16)
//   y4  Engine(0)
struct EngineScene {
    Session s;
    Operator* engine = nullptr;
    explicit EngineScene(gfx::Device& device) : s(device) {
        Operator* plane = s.put(kPlane, 0, 0);
        Operator* pass = s.put(kMatPass, 4, 0);
        s.put(kModel, 0, 1);
        s.put(kMaterial, 4, 1);
        s.put(kMatLink, 0, 2, 8);
        Operator* light = s.put(kLight, 8, 2);
        Operator* camera = s.put(kCamera, 12, 2);
        s.put(kAdd, 0, 3, 16);
        engine = s.put(kEngine, 0, 4);
        s.check_valid();
        PlaneParams& p = params<PlaneParams>(plane->block);
        p.tesselate[0] = 50;  // 50 x 100 cells: 10,000 triangles
        p.tesselate[1] = 100;
        params<MatPassParams>(pass->block).vs_col0 = 16;
        params<LightParams>(light->block).position[2] = -2;
        CameraParams& c = params<CameraParams>(camera->block);
        c.position[0] = c.position[1] = 0.5f;
        c.position[2] = -1;
        set_code(*engine, "()\nCLEAR(7, 0);\nGATHER(0, 0);\nCAMERA(0, 0);\nFIRST_LIGHT(0, 0);\nRENDER(0, -1);");
        engine_state().main_viewport = {0, 0, 800, 600, 0.0f, 1.0f};
    }
    void frame(gfx::Device& d) {
        d.set_viewport({0, 0, 800, 600, 0.0f, 1.0f});
        d.begin_scene();
        evaluate(engine->block);
        d.end_scene();
        d.present();
    }
};

void BM_EngineFrame10kTriangles(benchmark::State& state) {
    gfx::PresentParameters pp;
    pp.back_buffer_width = 800;
    pp.back_buffer_height = 600;
    pp.presentation_interval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
    std::string error;
    std::unique_ptr<gfx::GlDevice> gl = gfx::GlDevice::create_headless(pp, error);
    if (!gl) {
        state.SkipWithError(("no headless OpenGL 3.3 context: " + error).c_str());
        return;
    }
    double outside = 0;
    {
        // The same frames without a driver: everything the program does itself.
        gfx::RecordingDevice recording(pp);
        EngineScene scene(recording);
        scene.frame(recording);
        const int n = 200;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            recording.forget_calls();
            scene.frame(recording);
        }
        outside = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
    }
    EngineScene scene(*gl);
    scene.frame(*gl);
    gl->finish();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scene.frame(*gl);
        gl->finish();
    }
    const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                         double(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["outside_us"] = outside * 1e6;
    state.counters["outside_fraction"] = outside / frame;
}
BENCHMARK(BM_EngineFrame10kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
