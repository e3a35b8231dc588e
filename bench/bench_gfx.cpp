// The graphics device on llvmpipe: the editor's load of 10,000 small pre-transformed
// quads per frame (one draw call each), and a frame that changes texture-stage states
// between draws with a warm program cache. References in the same run: the same
// geometry in a single draw call, and the same draws without state changes.
#include "export/headless_session.h"
#include "platform/gfx/gl_device.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace gfx;

namespace {

const HeadlessSession session;  // the layers, for the whole program

struct TlVertex {
    float x, y, z, rhw;
    uint32_t color;
};

std::unique_ptr<GlDevice> make_device() {
    PresentParameters p;
    p.back_buffer_width = 1024;
    p.back_buffer_height = 768;
    p.presentation_interval = D3DPRESENT_INTERVAL_IMMEDIATE;
    std::string error;
    auto d = GlDevice::create_headless(p, error);
    if (!d) {
        std::fprintf(stderr, "no headless OpenGL 3.3 context: %s\n", error.c_str());
        std::exit(1);
    }
    d->set_render_state(D3DRS_ZENABLE, 0);
    d->set_fvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    return d;
}

// Quad i of a 100 x 100 grid of 8 x 6 pixel boxes.
void quad_vertices(int i, TlVertex* v) {
    float x = float(i % 100) * 10, y = float(i / 100) * 7;
    uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u) >> 8;
    v[0] = {x, y, 0, 1, c};
    v[1] = {x + 8, y, 0, 1, c};
    v[2] = {x + 8, y + 6, 0, 1, c};
    v[3] = {x, y + 6, 0, 1, c};
}

void end_frame(GlDevice& d) {
    d.present();
    d.finish();
}

void BM_Quads10kOneDrawEach(benchmark::State& state) {
    auto d = make_device();
    std::vector<TlVertex> v(40000);
    for (int i = 0; i < 10000; ++i) quad_vertices(i, &v[size_t(i) * 4]);
    for (auto _ : state) {
        d->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        for (int i = 0; i < 10000; ++i)
            d->draw_primitive_up(D3DPT_TRIANGLEFAN, 2, &v[size_t(i) * 4], sizeof(TlVertex));
        end_frame(*d);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Quads10kOneDrawEach)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same 20,000 triangles in one draw.
void BM_Quads10kSingleDraw(benchmark::State& state) {
    auto d = make_device();
    std::vector<TlVertex> v;
    for (int i = 0; i < 10000; ++i) {
        TlVertex q[4];
        quad_vertices(i, q);
        for (int k : {0, 1, 2, 0, 2, 3}) v.push_back(q[k]);
    }
    for (auto _ : state) {
        d->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        d->draw_primitive_up(D3DPT_TRIANGLELIST, 20000, v.data(), sizeof(TlVertex));
        end_frame(*d);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Quads10kSingleDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 draws, each with its own texture-stage set-up out of eight (argument 1: 1 =
// change states between draws, 0 = keep one set-up).
void BM_StageStateFrame(benchmark::State& state) {
    bool change = state.range(0) != 0;
    auto d = make_device();
    Texture* t = nullptr;
    d->create_texture(64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    d->set_texture(0, t);
    d->set_texture(1, t);
    d->set_fvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    struct V { float x, y, z, rhw; uint32_t c; float u, v; };
    const uint32_t ops[8] = {D3DTOP_MODULATE, D3DTOP_ADD, D3DTOP_SELECTARG1, D3DTOP_MODULATE2X,
                             D3DTOP_SUBTRACT, D3DTOP_ADDSIGNED, D3DTOP_BLENDTEXTUREALPHA, D3DTOP_LERP};
    auto setup = [&](int k) {
        d->set_texture_stage_state(0, D3DTSS_COLOROP, ops[k]);
        d->set_texture_stage_state(1, D3DTSS_COLOROP, k & 1 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        d->set_render_state(D3DRS_ALPHATESTENABLE, k & 2 ? 1 : 0);
        d->set_render_state(D3DRS_TEXTUREFACTOR, 0xFF000000u | uint32_t(k) * 0x111111u);
    };
    auto frame = [&] {
        d->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        for (int i = 0; i < 1000; ++i) {
            if (change) setup(i % 8);
            float x = float(i % 40) * 25, y = float(i / 40) * 30;
            V v[4] = {{x, y, 0, 1, 0xFFFFFFFF, 0, 0}, {x + 24, y, 0, 1, 0xFFFFFFFF, 1, 0},
                      {x + 24, y + 24, 0, 1, 0xFFFFFFFF, 1, 1}, {x, y + 24, 0, 1, 0xFFFFFFFF, 0, 1}};
            d->draw_primitive_up(D3DPT_TRIANGLEFAN, 2, v, sizeof(V));
        }
        end_frame(*d);
    };
    setup(0);
    frame();  // warms the program cache
    uint64_t builds = d->program_builds();
    for (auto _ : state) frame();
    if (d->program_builds() != builds) state.SkipWithError("a program was built during a timed frame");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["programs"] = double(d->program_count());
    t->release();
}
BENCHMARK(BM_StageStateFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
