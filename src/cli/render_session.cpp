#include "cli/render_session.h"

#include <cstdio>
#include <cstring>

#include "cli/op_lookup.h"
#include "document/animation.h"
#include "document/operator.h"
#include "document/page.h"
#include "document/project_file.h"
#include "editor/preview_draw.h"
#include "music/music.h"
#include "operators/operators_lifecycle.h"
#include "operators/scene/render_state.h"
#include "platform/shell/arguments.h"
#include "ui/ui_font.h"
#include "ui/ui_lifecycle.h"

namespace cli {

namespace {

bool parse_camera(const std::string& text, float (&camera)[5]) {
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t end = text.find(',', start);
        if ((i < 4) != (end != std::string::npos)) return false;
        double v;
        if (!parse_double(text.substr(start, end - start), v)) return false;
        camera[i] = float(v);
        start = end + 1;
    }
    return true;
}

}  // namespace

bool parse_render_options(const Args& args, bool render, RenderOptions& o, std::string& error) {
    Args plain;
    bool size_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--time" && has_value) {
            if (!parse_double(args[++i], o.time) || !(o.time >= 0 && o.time < 1e7)) {
                error = "--time needs seconds (a number from 0)";
                return false;
            }
        } else if (a == "--size" && has_value) {
            if (!parse_size(args[++i], 8192, o.width, o.height)) {
                error = "--size needs WxH (1 to 8192 each)";
                return false;
            }
            size_given = true;
        } else if (render && a == "--camera" && has_value) {
            if (!parse_camera(args[++i], o.camera)) {
                error = "--camera needs X,Y,Z,YAW,PITCH";
                return false;
            }
        } else if (render && a == "--frames" && has_value) {
            if (!parse_long(args[++i], o.frames) || o.frames < 1 || o.frames > 100000) {
                error = "--frames needs a count from 1 to 100000";
                return false;
            }
        } else if (render && a == "-o" && has_value) {
            o.out = args[++i];
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            error = "unknown or incomplete option '" + a + "'";
            return false;
        } else {
            plain.push_back(a);
        }
    }
    if (plain.size() != 2 || (render && o.out.empty())) {
        error = "expected FILE OP" + std::string(render ? " and -o OUT.png" : "");
        return false;
    }
    o.file = plain[0];
    o.op_name = plain[1];
    if (!size_given) {
        o.width = render ? 800 : 1024;
        o.height = render ? 600 : 768;
    }
    return true;
}

Operator* load_render_operator(const RenderOptions& o, std::string& error) {
    LoadReport report;
    if (!load_project(o.file, error, report)) return nullptr;
    Operator* op = find_named(o.op_name, error);
    if (op && op->state != STATE_VALID) {
        error = "operator '" + o.op_name + "': Invalid linking";
        return nullptr;
    }
    return op;
}

namespace {

// Status texts go to the device being rendered on, clipped to its viewport.
void draw_text(int32_t x, int32_t y, uint32_t argb, const char* text) {
    font::Font& f = font::interface_font();
    gfx::Device* device = render_host().device;
    if (!device || !f.valid()) return;
    gfx::Viewport vp;
    device->get_viewport(&vp);
    const gfx::Rect clip{0, 0, int32_t(vp.x + vp.width), int32_t(vp.y + vp.height)};
    f.draw(*device, x, y, argb, text, std::strlen(text), clip);
}

}  // namespace

DeviceRendering::DeviceRendering(gfx::Device& device, bool texts) {
    ui_layer_start();
    begin_rendering(device);
    render_host().frame_counter = &frame_counter;
    if (texts) render_host().draw_text = draw_text;
}

DeviceRendering::~DeviceRendering() {
    ui_layer_stop();
    end_rendering();
}

const char* draw_preview_frame(gfx::Device& device, Operator& op, const PreviewCamera& camera, int32_t width,
                               int32_t height, double seconds) {
    channels()[0] = music_bars_at(seconds);
    device.set_viewport({0, 0, uint32_t(width), uint32_t(height), 0.0f, 1.0f});
    device.clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    device.begin_scene();
    const char* label = preview_draw(device, op, camera, PreviewClient{0, 0, width, height}, width, height);
    device.end_scene();
    return label;
}

}  // namespace cli
