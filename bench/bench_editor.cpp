// The editor's frame at 1024 x 768 on llvmpipe, previewing a scene of 9,800 triangles
// (a tessellated plane) with a two-pass material over three textures and a light, with
// the first panels ("Main", "Render", "PageList") open. Against, in the same run: the
// same preview drawn alone (the renderer's part, as `corvane-cli render` draws it), the
// panels with nothing previewed, and a frame with nothing but the clear. The editor's own
// share of a frame is EditorFrame - PreviewOnly (and, seen from the other side,
// PanelsOnly - BareFrame); the processor time of the editor's own code alone is
// PanelsOnlyRecording, the panels' frame on the recording device, which draws nothing;
// SongPanelRecording adds the Song panel to it.
#include "builtin_score.h"
#include "app/editor_session.h"
#include "app/shell.h"
#include "document/linking.h"
#include "document/page.h"
#include "editor/editor_state.h"
#include "editor/editor_update.h"
#include "editor/preview_draw.h"
#include "editor/song_panel.h"
#include "editor/song_session.h"
#include "music/song_model.h"
#include "operators/texture/texture_noise.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/recording_device.h"
#include "platform/shell/shell_state.h"
#include "support/put_operator.h"
#include "ui/ui_panel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int32_t kPlane = 0x30301, kModel = 0x10005, kMatLink = 0x10006, kLight = 0x10008, kAdd = 0x10001,
                  kFlat = 0x20201, kClouds = 0x20206, kGradient = 0x20208, kVidTex = 0x40401,
                  kMaterial = 0x50501, kMatPass = 0x50502;

// Each operator's inputs are the operators right above it:
//   y0  Clouds(8)
//   y1  VidTex(8)   Gradient(12)
//   y2  MatPass(8)  VidTex(12)   Flat(16)
//   y3  Plane(0)    MatPass(8, wide 8)     VidTex(16)
//   y4  Model(0)    Material(8, wide 12)
//   y5  MatLink(0, wide 12)                Light(12)
//   y6  Add(0, wide 16)
Operator* build_scene() {
    OperatorPage& p = *add_page();
    put_operator(p, kClouds, 8, 0);
    put_operator(p, kVidTex, 8, 1);
    put_operator(p, kGradient, 12, 1);
    put_operator(p, kMatPass, 8, 2);
    put_operator(p, kVidTex, 12, 2);
    put_operator(p, kFlat, 16, 2);
    Operator* plane = put_operator(p, kPlane, 0, 3);
    plane->values[0] = plane->values[1] = 70;  // 70 x 70 cells, two triangles each
    sync_parameters(*plane);
    put_operator(p, kMatPass, 8, 3, 8);
    put_operator(p, kVidTex, 16, 3);
    put_operator(p, kModel, 0, 4);
    put_operator(p, kMaterial, 8, 4, 12);
    put_operator(p, kMatLink, 0, 5, 12);
    put_operator(p, kLight, 12, 5);
    Operator* scene = put_operator(p, kAdd, 0, 6, 16);
    relink_document();
    for (const auto& op : p.operators)
        if (op->state != STATE_VALID) {
            std::fprintf(stderr, "bench scene: operator at (%d, %d) is not valid\n", op->x, op->y);
            std::exit(1);
        }
    return scene;
}

std::unique_ptr<gfx::Device> make_device(bool recording) {
    gfx::PresentParameters p;
    p.back_buffer_width = 1024;
    p.back_buffer_height = 768;
    p.presentation_interval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
    if (recording) return std::make_unique<gfx::RecordingDevice>(p);
    std::string error;
    std::unique_ptr<gfx::Device> device = gfx::GlDevice::create_headless(p, error);
    if (!device) {
        std::fprintf(stderr, "no headless OpenGL 3.3 context: %s\n", error.c_str());
        std::exit(1);
    }
    return device;
}

struct Editor {
    std::unique_ptr<gfx::Device> device;
    EditorSession session;
    Operator* scene = nullptr;

    explicit Editor(bool recording = false) : device(make_device(recording)) {
        shell().reset();
        shell().device = device.get();
        shell().frame_time = 1.0f / 60.0f;
        texture_tables();
        session.connect_device();
        scene = build_scene();
        frame();  // opens the panels
        frame();
    }
    ~Editor() { shell().reset(); }
    // As the shell draws it: clear, editor update, the panels inside the scene, present.
    void frame() {
        ++shell().frame_counter;
        device->set_viewport({0, 0, 1024, 768, 0.0f, 1.0f});
        device->clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL, 0xFF000000,
                      1.0f, 0);
        editor_update();
        device->begin_scene();
        ui_draw_frame();
        device->end_scene();
        device->present();
        if (auto* gl = dynamic_cast<gfx::GlDevice*>(device.get())) gl->finish();
    }
};

void frames_per_second(benchmark::State& state) {
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EditorFrame(benchmark::State& state) {
    Editor e;
    editor::state().preview_operator = e.scene;
    for (auto _ : state) e.frame();
    frames_per_second(state);
}
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelsOnly(benchmark::State& state) {
    Editor e;
    editor::state().preview_operator = nullptr;
    for (auto _ : state) e.frame();
    frames_per_second(state);
}
BENCHMARK(BM_PanelsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelsOnlyRecording(benchmark::State& state) {
    Editor e(true);
    auto& recorder = static_cast<gfx::RecordingDevice&>(*e.device);
    editor::state().preview_operator = nullptr;
    for (auto _ : state) {
        recorder.forget_calls();
        e.frame();
    }
    frames_per_second(state);
}
BENCHMARK(BM_PanelsOnlyRecording)->Unit(benchmark::kMillisecond);

// The Song panel over the editor's first panels on the recording device, showing the
// built-in song's busiest track (9, 1344 notes) at the second climax with the other 15
// tracks faint behind it and the mouse over the roll. Its own share of a frame is
// SongPanelRecording - PanelsOnlyRecording.
std::string builtin_score_text() {
    std::string text;
    for (const ScoreSource& source : builtin_score_sources()) text += source.text;
    return text;
}

void BM_SongPanelRecording(benchmark::State& state) {
    Editor e(true);
    auto& recorder = static_cast<gfx::RecordingDevice&>(*e.device);
    editor::state().preview_operator = nullptr;
    std::string error;
    if (!song_model_read("built-in", builtin_score_text(), editor::song_session().model, error))
        state.SkipWithError(error.c_str());
    editor::SongView& view = editor::state().song_view;
    view.track = 9;
    view.first_bar = 112;
    view.low_note = 48;
    ui_raise_panel_by_name("Song");
    shell().mouse_x = 500;
    shell().mouse_y = 600;
    e.frame();
    for (auto _ : state) {
        recorder.forget_calls();
        e.frame();
    }
    frames_per_second(state);
}
BENCHMARK(BM_SongPanelRecording)->Unit(benchmark::kMillisecond);

// The preview's drawing alone in the "Render" panel's client area, no panels.
void BM_PreviewOnly(benchmark::State& state) {
    Editor e;
    const UiPanel& render = *ui_find_panel("Render");
    const PreviewClient client{render.x + 1, render.y + 17, render.width - 2, render.height - 18};
    auto& d = static_cast<gfx::GlDevice&>(*e.device);
    for (auto _ : state) {
        ++shell().frame_counter;
        d.set_viewport({0, 0, 1024, 768, 0.0f, 1.0f});
        d.clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        d.begin_scene();
        preview_draw(d, *e.scene, editor::state().settings.camera, client, 1024, 768);
        d.end_scene();
        d.present();
        d.finish();
    }
    frames_per_second(state);
}
BENCHMARK(BM_PreviewOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareFrame(benchmark::State& state) {
    Editor e;
    auto& d = static_cast<gfx::GlDevice&>(*e.device);
    for (auto _ : state) {
        d.clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        d.begin_scene();
        d.end_scene();
        d.present();
        d.finish();
    }
    frames_per_second(state);
}
BENCHMARK(BM_BareFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
