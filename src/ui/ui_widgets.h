// Widgets: plain calls made by a panel body in layout order. Each draws itself at the
// layout cursor, tests the panel's widget input against its own rectangle, returns what
// happened and moves the cursor right. Colours of the toolkit's face are here.
#pragma once
#include <cstdint>

namespace ui_colour {
constexpr uint32_t title_bar = 0xFF404040;
constexpr uint32_t body = 0xFF808080;
constexpr uint32_t edge = 0xFFFFFFFF;  // panel edges, title text, label text
constexpr uint32_t button = 0xFFC8C8C8, button_hot = 0xFFFAFAFA;
constexpr uint32_t small_button = 0xFF191919, small_button_on = 0xFF323232,
                   small_button_hot = 0xFF4B4B4B;
constexpr uint32_t button_text = 0xFF000000, small_button_text = 0xFFC8C8C8;
}  // namespace ui_colour

// Flags of labels and buttons: bits 4-7 are the width / 16.
enum UiButtonFlag : uint32_t {
    UI_PRESSED = 1,  // drawn pressed (a toggle that is on)
    UI_SMALL = 2,    // small dark style, 12 pixels high
    UI_HOLD = 4,     // report held instead of clicked
};

// A text label of width flags & 0xF0. Dragging it with the left button hands the motion
// to every value field after it in the same row.
void ui_label(const char* text, uint32_t flags);
// A label for messages: a text wider than the label ends in "..." where it is cut, and
// while the mouse is on the label the whole text stands in a tip under it, over as many
// lines as it takes. The tip covers what follows instead of moving it.
void ui_message(const char* text, uint32_t flags);
// Draws the frame's tip, if a message label asked for one, over everything drawn so far.
void ui_draw_tip();
// A button of width flags & 0xF0: fires on the press frame (or, with UI_HOLD, while held).
bool ui_button(const char* text, uint32_t flags);
void ui_new_line();
void ui_advance(int32_t width, int32_t height);

// The widget input's mouse inside [x0, x1] x [y0, y1] (inclusive)?
bool ui_mouse_in(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
