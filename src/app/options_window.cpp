// The options dialog's window: drawn with the graphics device and the interface face in
// the look of a classic system dialog.
#include "app/options_ui.h"
#include "platform/shell/shell_state.h"
#include "platform/gfx/gl_device.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "ui/painter.h"
#include "ui/ui_font.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// kAccent and kHot share one colour, so focus frames and the highlighted list entry match.
constexpr uint32_t kFace = 0xFFF0F0F0, kText = 0xFF000000, kWhite = 0xFFFFFFFF;
constexpr uint32_t kBorder = 0xFF7A7A7A, kButton = 0xFFE1E1E1, kButtonDown = 0xFFCCE4F7;
constexpr uint32_t kAccent = 0xFF0078D7, kHot = 0xFF0078D7;

using ui::Painter;
using ui::set_flat_states;

void draw_check_box(Painter& p, const OptionsUi& ui, const DialogControl& c, bool focused) {
    // The 13-pixel box is centred vertically; with c.h of 21 it sits 4 pixels below c.y.
    const int32_t y = c.y + (c.h - 13) / 2;
    p.fill(c.x, y, 13, 13, kWhite);
    p.frame(c.x, y, 13, 13, focused ? kAccent : kBorder);
    if (ui.checked(c)) {
        // Seven 1x2 columns stepping down then up from x 3 to 9 form the tick inside the box.
        static const int8_t kTick[7][2] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}};
        for (const auto& t : kTick) {
            set_flat_states(p.d);
            p.fill(c.x + t[0], y + t[1], 1, 2, kText);
        }
    }
    // The label starts 18 pixels in, past the 13-pixel box and a 5-pixel gap.
    p.text(p.normal, c.x + 18, c.y + (c.h - p.normal.line_height()) / 2, c.text, kText);
}

void draw_drop_down(Painter& p, const OptionsUi& ui, const DialogControl& c, bool focused,
                    bool open) {
    // The closed field always takes kFieldHeight, whatever c.h is; an open list hangs below it.
    const int32_t h = OptionsUi::kFieldHeight;
    p.fill(c.x, c.y, c.w, h, kWhite);
    p.frame(c.x, c.y, c.w, h, focused ? kAccent : kBorder);
    // The arrow: a small downward triangle of lines.
    for (int i = 0; i < 4; ++i) p.fill(c.x + c.w - 14 + i, c.y + 8 + i, 8 - 2 * i, 1, kText);
    const int32_t sel = ui.selected(c);
    // An index outside the items, such as -1, leaves the field blank.
    if (sel >= 0 && sel < static_cast<int32_t>(c.items.size()))
        p.text(p.normal, c.x + 4, c.y + (h - p.normal.line_height()) / 2, c.items[sel], kText);
    if (!open) return;
    // The list starts under the field and is kItemHeight per entry, so three entries take 48
    // pixels.
    const int32_t top = c.y + h, n = static_cast<int32_t>(c.items.size());
    set_flat_states(p.d);
    p.fill(c.x, top, c.w, n * OptionsUi::kItemHeight, kWhite);
    p.frame(c.x, top, c.w, n * OptionsUi::kItemHeight, kBorder);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t y = top + i * OptionsUi::kItemHeight;
        const bool hot = i == ui.hot_item;
        set_flat_states(p.d);
        // The highlight stays one pixel inside each side so the list frame remains visible.
        if (hot) p.fill(c.x + 1, y, c.w - 2, OptionsUi::kItemHeight, kHot);
        p.text(p.normal, c.x + 4, y + (OptionsUi::kItemHeight - p.normal.line_height()) / 2,
               c.items[i], hot ? kWhite : kText);
    }
}

void draw_button(Painter& p, const DialogControl& c, bool focused, bool down) {
    p.fill(c.x, c.y, c.w, c.h, down ? kButtonDown : kButton);
    // The default button keeps the accent frame even without focus; focus adds a second inner
    // frame.
    p.frame(c.x, c.y, c.w, c.h, focused || c.default_button ? kAccent : kBorder);
    if (focused) p.frame(c.x + 1, c.y + 1, c.w - 2, c.h - 2, kAccent);
    p.text_centred(c.x, c.y, c.w, c.h, c.text, kText);
}

// Controls are drawn in table order, except that an open drop-down is held back and drawn last. If
// begin_scene fails nothing is drawn or presented.
void draw_dialog(gfx::Device& d, Painter& p, const OptionsUi& ui) {
    d.clear(0, nullptr, gfx::D3DCLEAR_TARGET, kFace, 1.0f, 0);
    if (d.begin_scene() != gfx::D3D_OK) return;
    int open = -1;
    for (size_t i = 0; i < ui.controls.size(); ++i) {
        const DialogControl& c = ui.controls[i];
        const bool focused = ui.focus == static_cast<int>(i);
        set_flat_states(d);
        switch (c.type) {
        case DialogControl::Static: {
            // A static text is clipped to its box, as the system's static controls are.
            const gfx::Rect keep = p.clip;
            p.clip = gfx::Rect{c.x, c.y, c.x + c.w, c.y + c.h};
            p.text(c.title_font ? p.title : p.normal, c.x, c.y, c.text, kText);
            // The clip is restored so later controls are not cut to this box.
            p.clip = keep;
            break;
        }
        case DialogControl::CheckBox: draw_check_box(p, ui, c, focused); break;
        case DialogControl::Button: draw_button(p, c, focused, ui.pressed == static_cast<int>(i)); break;
        case DialogControl::DropDown:
            // The open drop-down is drawn after all others so its list covers them.
            if (ui.open_list == static_cast<int>(i)) open = static_cast<int>(i);
            else draw_drop_down(p, ui, c, focused, false);
            break;
        }
    }
    if (open >= 0) {  // an open list lies over the controls below it
        set_flat_states(d);
        draw_drop_down(p, ui, ui.controls[open], ui.focus == open, true);
    }
    d.end_scene();
    d.present();
}

}  // namespace

// Returns true only when the dialog ends with kDialogStart; a failed window or device ends it at
// once with false.
bool run_options_dialog() {
    window::Window w;
    std::unique_ptr<gfx::GlDevice> device;
    if (w.create("TALMERA: Demo options", window::kCentered, window::kCentered,
                 kDialogWidth, kDialogHeight, false, true)) {
        gfx::PresentParameters pp;
        pp.back_buffer_width = kDialogWidth;
        pp.back_buffer_height = kDialogHeight;
        pp.windowed = true;
        pp.presentation_interval = gfx::D3DPRESENT_INTERVAL_ONE;
        std::string error;
        device = gfx::GlDevice::create_for_window(w.sdl(), pp, error);
    }
    // The device is also null when the window could not be made, as creation is then skipped.
    if (!device) {
        // Without a window the loop would wait for nothing: the dialog ends here.
        window::message_box("!!!", "!", nullptr);
        return false;
    }
    font::Font normal(font::interface_face(false), 14, 0);
    OptionsUi ui;
    // The title is as large as fits its box.
    const DialogControl& heading = ui.controls.front();
    const auto title = font::font_fitting(font::interface_face(true), 38, heading.text, heading.w);
    Painter painter{*device, normal, *title, gfx::Rect{0, 0, kDialogWidth, kDialogHeight}};
    w.show_and_focus();
    draw_dialog(*device, painter, ui);
    window::Message m;
    // Shift is read before each message so Tab handling sees its current state; each message is
    // followed by a redraw.
    while (ui.result == kDialogOpen && window::wait_message(w, m)) {
        ui.shift = window::key_held(window::VK_SHIFT);
        ui.handle(m);
        draw_dialog(*device, painter, ui);
    }
    // Ending because no more messages arrive counts as closing the dialog.
    if (ui.result == kDialogOpen) ui.result = kDialogClosed;
    // This runs on every ending of the loop, so the screen size follows the resolution setting
    // whether the dialog was started or closed.
    resolution_size(shell().settings.resolution, shell().screen_width, shell().screen_height);
    return ui.result == kDialogStart;
}
