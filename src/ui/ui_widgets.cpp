#include "ui/ui_widgets.h"

#include "platform/shell/shell_state.h"
#include "ui/ui_draw.h"
#include "ui/ui_state.h"

#include <algorithm>

bool ui_mouse_in(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const UiInput& in = ui_state().input;
    return in.mouse_x >= x0 && in.mouse_x <= x1 && in.mouse_y >= y0 && in.mouse_y <= y1;
}

void ui_advance(int32_t width, int32_t height) {
    UiLayout& l = ui_state().layout;
    l.x += width;
    l.row_height = std::max(l.row_height, height);
    l.max_x = std::max(l.max_x, l.x);
    l.max_y = std::max(l.max_y, l.y + height);
}

void ui_new_line() {
    UiLayout& l = ui_state().layout;
    l.widest = std::max(l.widest, l.x - l.line_x);
    l.y += l.row_height ? l.row_height : 16;
    l.x = l.line_x;
    l.row_height = 0;
    l.grab_dx = 0;
}

void ui_label(const char* text, uint32_t flags) {
    UiState& s = ui_state();
    const UiLayout& l = s.layout;
    const int32_t w = int32_t(flags & 0xF0);
    if (ui_mouse_in(l.x + 2, l.y + 2, l.x + w - 2, l.y + 14) && (s.input.buttons & 1)) {
        s.layout.grab_dx = shell().mouse_dx;
        shell().mouse_dx = 0;
    }
    draw_text_w(l.x + 4, l.y + 1, w, ui_colour::edge, "%s", text ? text : "");
    ui_advance(w, 16);
}

bool ui_button(const char* text, uint32_t flags) {
    UiState& s = ui_state();
    const UiLayout& l = s.layout;
    const int32_t w = int32_t(flags & 0xF0);
    const bool small = flags & UI_SMALL;
    const bool hot = ui_mouse_in(l.x + 2, l.y + 2, l.x + w - 2, l.y + (small ? 12 : 14));
    const bool pressed = (flags & UI_PRESSED) || (hot && (s.input.buttons & 1));
    uint32_t fill;
    if (small)
        fill = hot ? ui_colour::small_button_hot
                   : (flags & UI_PRESSED) ? ui_colour::small_button_on : ui_colour::small_button;
    else
        fill = hot ? ui_colour::button_hot : ui_colour::button;
    draw_box(l.x + 2, l.y + 2, w - 4, 12, fill, text ? text : "", pressed, small);
    const bool result = (flags & UI_HOLD) ? pressed : hot && (s.input.pressed & 1);
    ui_advance(w, small ? 12 : 16);
    return result;
}
