#include "editor/preview_panel.h"

#include "document/flt16.h"
#include "document/operator.h"
#include "editor/camera_fly.h"
#include "editor/editor_state.h"
#include "editor/preview_draw.h"
#include "operators/scene/render_state.h"
#include "operators/texture/image_files.h"
#include "operators/texture/texture_image.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_draw.h"
#include "ui/ui_state.h"
#include "ui/ui_widgets.h"

namespace {

constexpr uint32_t pressed_if(bool on) { return on ? uint32_t(UI_PRESSED) : 0u; }

constexpr uint32_t L64 = 0x40, L128 = 0x80;

// Status texts of the renderer (frames per second, script messages) go with the panel's
// other text.
void panel_text(int32_t x, int32_t y, uint32_t argb, const char* text) { draw_text(x, y, argb, "%s", text); }

void export_texture(const uint32_t* image) {
    const ImageSize& size = image_size();
    std::string error;
    editor::state().status = write_texture_tga("texture.tga", image, size.width, size.height, &error)
                                 ? "Wrote texture.tga"
                                 : error;
}

// Export, then a column of Color and Alpha under it; the image goes right of Export.
TexturePlace texture_controls(const uint32_t* image) {
    editor::EditorState& e = editor::state();
    if (ui_button("Export", L64)) export_texture(image);
    UiLayout& l = ui_state().layout;
    const TexturePlace at{l.x, l.y};
    ui_new_line();
    if (ui_button("Color", L64 | pressed_if(!e.texture_alpha))) e.texture_alpha = false;
    ui_new_line();
    if (ui_button("Alpha", L64 | pressed_if(e.texture_alpha))) e.texture_alpha = true;
    ui_new_line();
    l.x = at.x;
    l.y = at.y;
    const ImageSize& size = image_size();
    ui_advance(size.width, size.height);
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
    status = preview_draw(*shell().device, *op, camera, client, shell().screen_width, shell().screen_height, view);
    if (status) ui_label(status, L128);
}
