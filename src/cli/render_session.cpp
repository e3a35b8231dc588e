/*
 * Turns parsed options into RenderOptions, holds the renderer on a device for the life of a
 * DeviceRendering, and draws one preview frame. draw_preview_frame sets the music channel,
 * viewport and clear before handing the frame to preview_draw and returns preview_draw's label.
 */
#include "cli/render_session.h"

#include <cstdio>
#include <cstring>

#include "document/animation.h"
#include "document/operator.h"
#include "document/page.h"
#include "document/project_file.h"
#include "editor/preview_draw.h"
#include "music/music.h"
#include "operators/operators_lifecycle.h"
#include "operators/scene/render_state.h"
#include "ui/ui_font.h"
#include "ui/ui_lifecycle.h"

namespace cli {

namespace {

}  // namespace

// plain[0] and plain[1] are read as FILE and OP, so the form must need two plain arguments. The
// width, height and camera defaults stay in place when --size or --camera is absent.
RenderOptions render_options(const Options& given, int32_t width, int32_t height) {
    RenderOptions o;
    o.file = given.plain[0];
    o.op_name = given.plain[1];
    o.out = given.text(Opt::Out);
    o.time = given.number(Opt::Time, 0.0);
    o.width = width;
    o.height = height;
    given.size(Opt::Size, o.width, o.height);
    given.camera(Opt::Camera, o.camera);
    o.frames = given.whole(Opt::Frames, 0);
    return o;
}

namespace {

// Status texts go to the device being rendered on, clipped to its viewport.
void draw_text(int32_t x, int32_t y, uint32_t argb, const char* text) {
    font::Font& f = font::interface_font();
    gfx::Device* device = render_host().device;
    if (!device || !f.valid()) return;
    gfx::Viewport vp;
    device->get_viewport(&vp);
    // The clip runs from the origin to the viewport's far corner.
    const gfx::Rect clip{0, 0, int32_t(vp.x + vp.width), int32_t(vp.y + vp.height)};
    f.draw(*device, x, y, argb, text, std::strlen(text), clip);
}

}  // namespace

DeviceRendering::DeviceRendering(gfx::Device& device, bool texts) {
    ui_layer_start();
    begin_rendering(device);
    // The host points at this object's counter.
    render_host().frame_counter = &frame_counter;
    if (texts) render_host().draw_text = draw_text;
}

// The UI layer stops before rendering ends.
DeviceRendering::~DeviceRendering() {
    ui_layer_stop();
    end_rendering();
}

const char* draw_preview_frame(gfx::Device& device, Operator& op, const PreviewCamera& camera, int32_t width,
                               int32_t height, double seconds) {
    // Channel 0 gets the music position in bars at `seconds`.
    channels()[0] = music_bars_at(seconds);
    device.set_viewport({0, 0, uint32_t(width), uint32_t(height), 0.0f, 1.0f});
    // Clears colour to opaque black, depth to 1 and stencil to 0 before the scene.
    device.clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    device.begin_scene();
    const char* label = preview_draw(device, op, camera, PreviewClient{0, 0, width, height}, width, height);
    device.end_scene();
    return label;
}

}  // namespace cli
