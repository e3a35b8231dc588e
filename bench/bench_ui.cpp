// The widget toolkit: one frame of 6 open panels with 300 widgets in total (labels,
// buttons, value fields of every kind, choice buttons) at 1024 x 768, on the recording
// device (the toolkit's own CPU time) and on llvmpipe (the whole frame). Reference in the
// same run: the same quads drawn one draw call each, as an unbatched toolkit would.
#include "export/headless_session.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_font.h"
#include "ui/ui_lifecycle.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/resource_list.h"
#include "ui/ui_choice.h"
#include "ui/ui_panel.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"
#include "ui/value_adapters.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const HeadlessSession session;  // the layers, for the whole program

constexpr ChoiceItem kModes[] = {{0, "Add"}, {1, "Sub"}, {2, "Mul"}, {0, nullptr}};
const ParamDescriptor kModeRow = row_choice("Mode", kModes, 0x03);

// Ten rows of five widgets: a label and four fields or buttons.
struct PanelValues {
    uint8_t bytes[10] = {};
    uint16_t words[10] = {};
    int32_t numbers[10] = {};
    uint16_t codes[10] = {};
    float floats[10] = {};
    uint8_t modes[10] = {};
};

void panel_body(void* user_data, int, int) {
    auto& v = *static_cast<PanelValues*>(user_data);
    for (int row = 0; row < 10; ++row) {
        ui_label("Parameter", 0x40);
        switch (row % 3) {
        case 0:
            ui_value(&v.bytes[row], value_u8);
            ui_value(&v.words[row], value_u16);
            ui_value(&v.numbers[row], value_s32);
            ui_value(&v.codes[row], value_f16);
            break;
        case 1:
            ui_value(&v.floats[row], value_float);
            ui_button("Apply", 0x40);
            ui_button("On", 0x20 | UI_SMALL | UI_PRESSED);
            ui_choice(&v.modes[row], &v, &kModeRow);
            break;
        default:
            ui_button("Load", 0x40);
            ui_button("Save", 0x40);
            ui_button("Merge", 0x40);
            ui_button("Export", 0x40);
            break;
        }
        ui_new_line();
    }
}

struct Scene {
    PanelValues values[6];
    explicit Scene(gfx::Device& device) {
        shell().reset();
        ui_layer_start();
        shell().device = &device;
        shell().mouse_x = shell().mouse_y = 2;
        static const char* const names[] = {"P1", "P2", "P3", "P4", "P5", "P6"};
        for (int i = 0; i < 6; ++i) {
            UiPanel* p = ui_open_panel(&values[i], panel_body, names[i], nullptr, nullptr);
            p->x = 4 + (i % 3) * 340;
            p->y = 4 + (i / 3) * 380;
            p->width = 336;
            p->height = 370;
        }
    }
    ~Scene() {
        ui_layer_stop();
        gfx::device_resources().reset();
        shell().reset();
    }
};

void frame(gfx::Device& d) {
    d.clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d.begin_scene();
    ui_draw_frame();
    d.end_scene();
}

std::unique_ptr<gfx::GlDevice> make_gl_device() {
    gfx::PresentParameters p;
    p.back_buffer_width = 1024;
    p.back_buffer_height = 768;
    p.presentation_interval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
    std::string error;
    auto d = gfx::GlDevice::create_headless(p, error);
    if (!d) {
        std::fprintf(stderr, "no headless OpenGL 3.3 context: %s\n", error.c_str());
        std::exit(1);
    }
    return d;
}

void BM_UiFrameRecording(benchmark::State& state) {
    gfx::RecordingDevice device;
    Scene scene(device);
    frame(device);
    size_t draws = 0, primitives = 0;
    for (auto _ : state) {
        device.forget_calls();
        frame(device);
        draws = device.draws.size();
        primitives = 0;
        for (const auto& d : device.draws) primitives += d.call.primitive_count;
    }
    state.counters["draws/frame"] = double(draws);
    state.counters["triangles/frame"] = double(primitives);
}
BENCHMARK(BM_UiFrameRecording)->Unit(benchmark::kMicrosecond);

void BM_UiFrameLlvmpipe(benchmark::State& state) {
    auto device = make_gl_device();
    Scene scene(*device);
    frame(*device);
    for (auto _ : state) {
        frame(*device);
        device->present();
        device->finish();
    }
}
BENCHMARK(BM_UiFrameLlvmpipe)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reference: the frame's quads, one draw call each, textured from the same atlases.
void BM_UnbatchedReferenceLlvmpipe(benchmark::State& state) {
    struct Quad { gfx::Texture* texture; font::TexturedVertex v[6]; };
    std::vector<Quad> quads;
    auto device = make_gl_device();
    {
        // The quads of one frame, taken from a recording of it; the atlas layout is the
        // same on every device.
        gfx::RecordingDevice recorder;
        Scene scene(recorder);
        frame(recorder);
        for (const auto& d : recorder.draws) {
            const auto* v = reinterpret_cast<const font::TexturedVertex*>(d.call.vb->contents() +
                                                                          d.call.vertex_offset) +
                            d.call.first_vertex;
            for (uint32_t i = 0; i + 6 <= d.call.vertex_count; i += 6) {
                Quad q{nullptr, {}};
                std::copy(v + i, v + i + 6, q.v);
                quads.push_back(q);
            }
        }
    }
    Scene scene(*device);
    gfx::Texture* atlas = font::interface_font().prepare_atlas(*device);
    font::set_text_states(*device, atlas);
    for (auto _ : state) {
        device->clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->begin_scene();
        for (const Quad& q : quads)
            device->draw_primitive_up(gfx::D3DPT_TRIANGLELIST, 2, q.v, sizeof(font::TexturedVertex));
        device->end_scene();
        device->present();
        device->finish();
    }
    state.counters["draws/frame"] = double(quads.size());
}
BENCHMARK(BM_UnbatchedReferenceLlvmpipe)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
