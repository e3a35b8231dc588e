#include "editor/preview_panel.h"

#include "document/flt16.h"
#include "document/operator.h"
#include "editor/camera_fly.h"
#include "editor/editor_state.h"
#include "editor/preview_draw.h"
#include "operators/scene/render_state.h"
#include "operators/texture/image_files.h"
#include "operators/texture/texture_image.h"
#include "platform/ia32/machine.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_draw.h"
#include "ui/ui_state.h"
#include "ui/ui_widgets.h"

#include <algorithm>

namespace {

constexpr uint32_t pressed_if(bool on) { return on ? uint32_t(UI_PRESSED) : 0u; }

constexpr uint32_t L64 = 0x40, L128 = 0x80;

// Status texts of the renderer (frames per second, script messages) go with the panel's
// other text.
void panel_text(int32_t x, int32_t y, uint32_t argb, const char* text) { draw_text(x, y, argb, "%s", text); }

void export_texture(const uint32_t* image) {
    const ImageSize& size = image_size();
    std::string error;
    editor::state().status = write_texture_tga("texture.tga", image, size.width, size.height, error)
                                 ? "Wrote texture.tga"
                                 : error;
}

// 1:1, a left drag right of the controls moves the picture (the panel scrolls), as the
// middle button does anywhere on a panel.
void pan_texture(const TexturePlace& at) {
    const UiState& s = ui_state();
    if (!(s.input.buttons & 1) || s.input.mouse_x < at.x || !s.layout.panel) return;
    UiPanel& p = *s.layout.panel;
    p.scroll_x -= shell().mouse_dx;
    p.scroll_y -= shell().mouse_dy;
    shell().mouse_dx = shell().mouse_dy = 0;
}

// The largest size of the image's shape that fits right of and below `at` in the client.
TexturePlace fit_texture(TexturePlace at, const UiLayout& l) {
    const ImageSize& size = image_size();
    const int32_t room_w = l.client_left + l.client_width - at.x;
    const int32_t room_h = l.client_top + l.client_height - at.y;
    const double scale = std::min(double(room_w) / size.width, double(room_h) / size.height);
    at.width = std::max(1, int32_t(size.width * scale));
    at.height = std::max(1, int32_t(size.height * scale));
    return at;
}

// Export, then a column of Color, Alpha, 1:1 and Fit under it; the image goes right of
// Export, 1:1 (and then larger than the panel, moved by dragging) or fitted to the panel.
TexturePlace texture_controls(const uint32_t* image) {
    editor::EditorState& e = editor::state();
    if (ui_button("Export", L64)) export_texture(image);
    UiLayout& l = ui_state().layout;
    TexturePlace at{l.x, l.y};
    ui_new_line();
    if (ui_button("Color", L64 | pressed_if(!e.texture_alpha))) e.texture_alpha = false;
    ui_new_line();
    if (ui_button("Alpha", L64 | pressed_if(e.texture_alpha))) e.texture_alpha = true;
    ui_new_line();
    if (ui_button("1:1", L64 | pressed_if(!e.texture_fit))) e.texture_fit = false;
    ui_new_line();
    if (ui_button("Fit", L64 | pressed_if(e.texture_fit))) e.texture_fit = true;
    ui_new_line();
    l.x = at.x;
    l.y = at.y;
    if (e.texture_fit) {
        at = fit_texture(at, l);
        ui_advance(at.width, at.height);
    } else {
        pan_texture(at);
        const ImageSize& size = image_size();
        ui_advance(size.width, size.height);
    }
    return at;
}

bool camera_views(const Operator& op) {
    const uint32_t category = category_of(op.block.type_code);
    return category == CAT_SCENE || category == CAT_MESH;
}

}  // namespace

void preview_panel(void*, int mode, int) {
    if (mode != 1 && mode != 2) return;
    editor::EditorState& e = editor::state();
    Operator* op = e.preview_operator;
    const char* status = nullptr;
    if (!op) status = "No operator selected";
    else if (op->state != STATE_VALID) status = "Invalid linking";
    if (status || !shell().device) {
        ui_label(status, L128);
        return;
    }
    PreviewCamera& camera = e.settings.camera;
    if (mode == 1 && camera_views(*op))
        camera_fly(&camera.x, &camera.y, &camera.z, &camera.yaw, &camera.pitch, nullptr, 360);
    camera.fov = flt16_decode(e.settings.cam_fov);

    const UiLayout& l = ui_state().layout;
    RenderHost& host = render_host();
    host.cursor_x = l.x;
    host.cursor_y = l.y;
    host.draw_text = panel_text;
    ui_flush();  // what the toolkit queued so far lies under the preview
    const PreviewClient client{l.client_left, l.client_top, l.client_width, l.client_height};
    const TextureView view{e.texture_alpha, texture_controls};
    // The preview's Engine and Layer 2D calls share this much time per frame, so that a
    // costly script slows the preview, not the editor's answers to keys and the mouse.
    constexpr uint32_t kFrameScriptMs = 250;
    ia32::machine().start_time_budget(kFrameScriptMs);
    status = preview_draw(*shell().device, *op, camera, client, shell().screen_width, shell().screen_height, view);
    ia32::machine().end_time_budget();
    if (status) ui_label(status, L128);
}
