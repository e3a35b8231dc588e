/*
 * Implements labels, message labels with tips, buttons and the layout cursor they share. Each
 * widget tests the widget input with ui_mouse_in, draws, and calls ui_advance, which moves right
 * and grows the row height and drawn extent. ui_new_line starts the next row. ui_message stores a
 * tip that ui_draw_tip draws and clears.
 */
#include "ui/ui_widgets.h"

#include "platform/shell/shell_state.h"
#include "ui/ui_draw.h"
#include "ui/ui_font.h"
#include "ui/ui_state.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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

// An empty row still moves down 16 pixels. Clearing grab_dx keeps a label's drag within its own
// row.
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
    // Bits 4-7 give the width: flags 0x62 gives 96 pixels.
    const int32_t w = int32_t(flags & 0xF0);
    if (ui_mouse_in(l.x + 2, l.y + 2, l.x + w - 2, l.y + 14) && (s.input.buttons & 1)) {
        // Zeroing mouse_dx leaves the drag only to the row's value fields, which read grab_dx.
        s.layout.grab_dx = shell().mouse_dx;
        shell().mouse_dx = 0;
    }
    draw_text_w(l.x + 4, l.y + 1, w, ui_colour::edge, "%s", text ? text : "");
    ui_advance(w, 16);
}

namespace {

// How much of text fits in width pixels of the interface font.
size_t fitting_length(std::string_view text, int32_t width) {
    const font::Font& f = font::interface_font();
    int32_t used = 0;
    for (size_t n = 0; n < text.size(); ++n) {
        used += f.advance(static_cast<unsigned char>(text[n]));
        if (used > width) return n;
    }
    return text.size();
}

// The first line of text at that width: broken after its last blank that fits (the whole
// fitting part when there is none), at least one character.
size_t line_length(std::string_view text, int32_t width) {
    const size_t fit = fitting_length(text, width);
    if (fit == text.size()) return fit;
    // Looking at fit + 1 characters lets a blank just past the fit count as a break. A blank at 0
    // is ignored, and one character minimum keeps wrapping moving: "ab cdef" with room for 3 gives
    // "ab ".
    const size_t blank = text.substr(0, fit + 1).rfind(' ');
    return blank != std::string_view::npos && blank > 0 ? blank + 1 : std::max<size_t>(fit, 1);
}

std::vector<std::string> wrapped_lines(std::string_view text, int32_t width) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t n = line_length(text, width);
        lines.emplace_back(text.substr(0, n));
        text.remove_prefix(n);
        while (text.starts_with(' ')) text.remove_prefix(1);
    }
    return lines;
}

}  // namespace

void ui_message(const char* text, uint32_t flags) {
    UiState& s = ui_state();
    const UiLayout& l = s.layout;
    const std::string_view whole = text ? text : "";
    const int32_t w = int32_t(flags & 0xF0);
    // Text starts 4 pixels in.
    const int32_t room = w - 4;
    if (fitting_length(whole, room) == whole.size()) {
        ui_label(text, flags);
        return;
    }
    const int32_t dots = font::interface_font().text_width("...", 3);
    const std::string shown = std::string(whole.substr(0, fitting_length(whole, room - dots))) + "...";
    // The tip sits just under the label at its width.
    if (ui_mouse_in(l.x, l.y, l.x + w - 1, l.y + 15)) s.tip = {std::string(whole), l.x, l.y + 16, w};
    ui_label(shown.c_str(), flags);
}

void ui_draw_tip() {
    UiTip& tip = ui_state().tip;
    if (tip.text.empty()) return;
    const std::vector<std::string> lines = wrapped_lines(tip.text, tip.width - 8);
    // Each line takes 16 pixels plus 4 of border, and the top is clamped on screen. Three lines
    // (52 high) asked at 580 on a 600-high screen start at 548.
    const int32_t height = int32_t(lines.size()) * 16 + 4;
    const int32_t y = std::max(0, std::min(tip.y, shell().screen_height - height));
    set_clip(0, 0, shell().screen_width - 1, shell().screen_height - 1);
    fill_rect(tip.x, y, tip.x + tip.width, y + height, ui_colour::title_bar);
    draw_rect(tip.x, y, tip.x + tip.width - 1, y + height - 1, ui_colour::edge);
    for (size_t i = 0; i < lines.size(); ++i)
        draw_text_w(tip.x + 4, y + 3 + int32_t(i) * 16, tip.width - 8, ui_colour::edge, "%s", lines[i].c_str());
    // A message label must ask for its tip again every frame.
    tip = {};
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
    // With UI_HOLD, returns the drawn pressed state. Otherwise it returns true only on the frame
    // of a new left press.
    const bool result = (flags & UI_HOLD) ? pressed : hot && (s.input.pressed & 1);
    ui_advance(w, small ? 12 : 16);
    return result;
}
