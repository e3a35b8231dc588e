/*
 * Keeps the panels in a list, front first. Each frame, ui_draw_frame handles keys, picks the
 * focused panel and draws panels back to front, ordinary ones before on-top ones, each with its
 * frame, body callback and scroll bars, then flushes the batch. Raises asked for during a frame
 * wait in a queue until drawing is done, so the order does not change while it is being walked.
 * Applying a raise moves the panel to the front and unhides it. Panels live in fixed storage, are
 * sized from templates matched by name prefix, and lose their data pointers through ui_forget.
 * Drags zero the shell's mouse motion, and a live panel clears the press once its body has seen
 * it.
 */
#include "ui/ui_panel.h"

#include "platform/shell/shell_state.h"
#include "platform/window/keys.h"
#include "ui/ui_draw.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// F(1) is VK_F1 and F(5) is VK_F1 + 4; the function key codes are consecutive.
constexpr uint32_t F(int n) { return window::VK_F1 + uint32_t(n - 1); }

// ui_panel_template takes the first entry whose name starts a panel's name; a name with no match
// gets kDefaultTemplate.
const UiPanelTemplate kTemplates[] = {
    {"Render", 32, 32, 399, 399, F(5)},    {"OpEdit", 32, 464, 991, 303, F(3)},
    {"Main", 768, 32, 255, 400, F(1)},     {"AddOp", 608, 32, 128, 401, 0},
    {"PageList", 512, 32, 128, 400, F(2)}, {"OpParams", 735, 32, 289, 400, F(4)},
    {"Select", 480, 64, 128, 256, 0},      {"Song", 32, 400, 991, 367, F(6)},
};
const UiPanelTemplate kDefaultTemplate = {nullptr, 100, 100, 400, 400, 0};

constexpr int32_t kTitle = 16;
constexpr int32_t kBarWidth = 4;  // the scroll bar along an edge of a panel whose content reaches past it

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool contains(const UiPanel& p, int32_t x, int32_t y) {
    // Includes the right and bottom edges, where the frame outline is drawn.
    return x >= p.x && x <= p.x + p.width && y >= p.y && y <= p.y + p.height;
}

bool at_screen_border(int32_t x, int32_t y) {
    // A hidden panel comes back when the cursor is inside its rectangle and at the screen border.
    return x <= 0 || y <= 0 || x >= shell().screen_width - 1 || y >= shell().screen_height - 1;
}

UiPanel* focused_panel(UiState& s) {
    // panels[0] is the front, so this finds the frontmost visible panel under the cursor. Any
    // visible on-top modal panel then overrides it, and the last one in the list wins.
    UiPanel* focus = nullptr;
    for (int32_t i = 0; i < s.panel_count && !focus; ++i) {
        UiPanel* p = s.panels[i];
        if (!p->hidden && contains(*p, shell().mouse_x, shell().mouse_y)) focus = p;
    }
    for (int32_t i = 0; i < s.panel_count; ++i) {
        UiPanel* p = s.panels[i];
        if (p->on_top && p->modal && !p->hidden) focus = p;
    }
    return focus;
}

// Title-bar drags of the focused panel: left moves, right resizes.
void move_panel(UiPanel& p) {
    // Limiting the bounds at 0 keeps panels larger than the screen at the top-left corner.
    const int32_t max_x = std::max(0, shell().screen_width - 1 - p.width);
    const int32_t max_y = std::max(0, shell().screen_height - 1 - p.height);
    const int32_t x = std::clamp(p.x + shell().mouse_dx, 0, max_x);
    const int32_t y = std::clamp(p.y + shell().mouse_dy, 0, max_y);
    shell().mouse_x += x - p.x;  // the frozen cursor moves with the panel
    shell().mouse_y += y - p.y;
    p.x = x;
    p.y = y;
}

// A panel touching the right (bottom) screen edge stays attached to it and grows to the
// left (upwards).
void resize_panel(UiPanel& p) {
    const int32_t right = shell().screen_width - 1, bottom = shell().screen_height - 1;
    const bool anchor_right = p.x + p.width >= right;
    const bool anchor_bottom = p.y + p.height >= bottom;
    // Width is at least 64 and height at least 32. Example on a 1024-wide screen: x 735 and width
    // 289 reach 1023, so the panel is anchored right, and dragging 10 left makes it 299 wide at x
    // 724.
    p.width = std::max(p.width + (anchor_right ? -shell().mouse_dx : shell().mouse_dx), 64);
    p.height = std::max(p.height + (anchor_bottom ? -shell().mouse_dy : shell().mouse_dy), 32);
    p.width = std::min(p.width, anchor_right ? right : right - p.x);
    p.height = std::min(p.height, anchor_bottom ? bottom : bottom - p.y);
    if (anchor_right) p.x = right - p.width;
    if (anchor_bottom) p.y = bottom - p.height;
    // The cursor is kept inside the title bar so that the drag continues.
    shell().mouse_x = std::clamp(shell().mouse_x, p.x + 8, std::max(p.x + 8, p.x + p.width - 8));
    shell().mouse_y = p.y + 8;
}

void consume_motion() {
    shell().mouse_dx = 0;
    shell().mouse_dy = 0;
}

void clamp_scroll(UiPanel& p, int32_t view_width, int32_t view_height) {
    // When content is smaller than the view, both scroll offsets become 0.
    p.scroll_x = std::max(0, std::min(p.scroll_x, p.content_width - view_width));
    p.scroll_y = std::max(0, std::min(p.scroll_y, p.content_height - view_height));
}

void draw_panel_frame(const UiPanel& p) {
    const int32_t r = p.x + p.width, b = p.y + p.height;
    set_clip(p.x, p.y, r, b);
    fill_rect(p.x, p.y, r, p.y + kTitle, ui_colour::title_bar);
    fill_rect(p.x, p.y + kTitle, r, b, ui_colour::body);
    draw_rect(p.x, p.y, r, b, ui_colour::edge);
    draw_line(p.x, p.y + kTitle, r, p.y + kTitle, ui_colour::edge);
    set_clip(p.x, p.y, r, p.y + kTitle);
    draw_text(p.x + 4, p.y + 2, ui_colour::edge, "%s", p.name);
    // Three cells at the right end, from right to left: "X", "T", "H" (they do not react).
    static const char* const kLetters[] = {"X", "T", "H"};
    for (int i = 0; i < 3; ++i) {
        const int32_t cx = r - 13 * (i + 1);
        fill_rect(cx, p.y + 1, cx + 13, p.y + kTitle, ui_colour::body);
        draw_line(cx, p.y, cx, p.y + kTitle, ui_colour::edge);
        draw_text(cx + 4, p.y + 2, ui_colour::edge, "%s", kLetters[i]);
    }
}

// A bar along the client edge [from, to) with a thumb for the part in view.
void scroll_bar(bool vertical, int32_t across, int32_t from, int32_t to, int32_t visible,
                int32_t content, int32_t scroll) {
    const int32_t track = to - from;
    // The thumb is at least 8 long. Track 100, visible 200, content 400 and scroll 100 give a
    // 50-long thumb at from + 25. The 64-bit products keep the multiplication from overflowing.
    const int32_t length = std::max(8, int32_t(int64_t(track) * visible / content));
    const int32_t at = from + int32_t(int64_t(track - length) * scroll / std::max(1, content - visible));
    if (vertical) {
        fill_rect(across - kBarWidth, from, across, to, ui_colour::title_bar);
        fill_rect(across - kBarWidth, at, across, at + length, ui_colour::button);
    } else {
        fill_rect(from, across - kBarWidth, to, across, ui_colour::title_bar);
        fill_rect(at, across - kBarWidth, at + length, across, ui_colour::button);
    }
}

// A panel whose content reaches past its edges (so that it scrolls) says so with a bar
// along the right or bottom edge, its thumb showing the part in view.
void draw_scroll_bars(const UiPanel& p) {
    const int32_t left = p.x + 1, top = p.y + kTitle + 1;
    const int32_t right = p.x + p.width - 1, bottom = p.y + p.height - 1;
    const int32_t visible_height = p.height - kTitle - 1;
    // Bars appear only where content exceeds the view, so scroll_bar never divides by a content of
    // zero. When both show, each stops kBarWidth short of the corner.
    const bool tall = p.content_height > visible_height, wide = p.content_width > p.width;
    if (tall) scroll_bar(true, right, top, wide ? bottom - kBarWidth : bottom, visible_height,
                         p.content_height, p.scroll_y);
    if (wide) scroll_bar(false, bottom, left, tall ? right - kBarWidth : right, p.width,
                         p.content_width, p.scroll_x);
}

// Sets up the layout at the client rectangle, calls the body and records how far it reached.
void run_body(UiState& s, UiPanel& p, int mode, int32_t left, int32_t top, int32_t width,
              int32_t height) {
    // The clip is the client area. The layout starts fresh with its origin moved back by the
    // scroll, so the body places things in content coordinates. The body pushes max_x and max_y
    // out as far as it reaches, which gives the content size. The layout's panel is reset to null
    // once the body returns.
    set_clip(left, top, left + width, top + height);
    UiLayout& l = s.layout;
    l = UiLayout{};
    l.client_left = left;
    l.client_top = top;
    l.client_width = width;
    l.client_height = height;
    l.origin_x = l.x = l.line_x = l.max_x = left - p.scroll_x;
    l.origin_y = l.y = l.max_y = top - p.scroll_y;
    l.panel = &p;
    l.data = p.data;
    l.descriptor = p.descriptor;
    if (p.callback) p.callback(p.user_data, mode, 0);
    p.content_width = l.max_x - l.origin_x;
    p.content_height = l.max_y - l.origin_y;
    l.panel = nullptr;
}

void set_input(UiState& s, bool live) {
    // A panel that is not live gets an empty input, so its widgets see no mouse.
    s.input = UiInput{};
    if (!live) return;
    s.input.mouse_x = shell().mouse_x;
    s.input.mouse_y = shell().mouse_y;
    s.input.buttons = shell().mouse_buttons;
    s.input.pressed = shell().mouse_pressed;
}

void draw_panel(UiState& s, UiPanel& p) {
    if (p.hidden) {
        if (contains(p, shell().mouse_x, shell().mouse_y) && at_screen_border(shell().mouse_x, shell().mouse_y))
            ui_raise_panel(&p);
        return;
    }
    const bool focused = &p == s.focused;
    // A press on the focused panel ends any field edit and queues a raise.
    if (focused && shell().mouse_pressed) {
        ui_edit_end_on_press();
        ui_raise_panel(&p);
    }
    // Input is live only under the title bar and while button bit 4, which scrolls, is up.
    const bool live = focused && shell().mouse_y > p.y + kTitle && !(shell().mouse_buttons & 4);
    set_input(s, live);
    const bool on_panel = contains(p, shell().mouse_x, shell().mouse_y);
    if (focused && on_panel && shell().mouse_y <= p.y + kTitle) {
        if (shell().mouse_buttons & 1) {
            move_panel(p);
            consume_motion();
        } else if (shell().mouse_buttons & 2) {
            resize_panel(p);
            consume_motion();
        }
    }
    if (focused && on_panel && (shell().mouse_buttons & 4)) {
        p.scroll_x += shell().mouse_dx;
        p.scroll_y += shell().mouse_dy;
        consume_motion();
    }
    draw_panel_frame(p);
    // The scroll is limited by the previous content size before the body runs, and again by its
    // new size afterwards. The view height leaves out the 16-pixel title and its divider line.
    clamp_scroll(p, p.width, p.height - 17);
    // Mode 1 marks the focused panel's body, mode 2 any other.
    run_body(s, p, focused ? 1 : 2, p.x + 1, p.y + 17, p.width - 2, p.height - 18);
    clamp_scroll(p, p.width, p.height - 17);
    draw_scroll_bars(p);
    // The press is consumed once the live panel's body has seen it.
    if (live) shell().mouse_pressed = 0;
    // Escape hides the focused panel and is consumed.
    if (focused && shell().last_key == window::VK_ESCAPE) {
        p.hidden = true;
        shell().last_key = 0;
    }
}

// "Render" on the whole screen while the interface is hidden: no frame, the real mouse.
void draw_full_screen(UiState& s) {
    UiPanel* p = ui_find_panel("Render");
    if (!p) return;
    if (shell().mouse_pressed) ui_edit_end_on_press();
    set_input(s, true);
    if (shell().mouse_buttons & 4) {
        p->scroll_x += shell().mouse_dx;
        p->scroll_y += shell().mouse_dy;
        consume_motion();
    }
    clamp_scroll(*p, shell().screen_width, shell().screen_height);
    // last_focused still holds the panel focused in the last visible frame, so the mode matches
    // what it was there.
    run_body(s, *p, p == s.last_focused ? 1 : 2, 0, 0, shell().screen_width, shell().screen_height);
    clamp_scroll(*p, shell().screen_width, shell().screen_height);
    shell().mouse_pressed = 0;
}

// Tab toggles the interface; a template's function key shows its panel.
void handle_keys(UiState& s) {
    // Tab and function keys are consumed. A function key shows the interface even when no panel
    // has that name.
    if (shell().last_key == window::VK_TAB) {
        s.visible = !s.visible;
        shell().last_key = 0;
        return;
    }
    if (shell().last_key == 0) return;
    for (const UiPanelTemplate& t : kTemplates) {
        if (t.key != shell().last_key) continue;
        ui_raise_panel_by_name(t.name);
        s.visible = true;
        shell().last_key = 0;
        return;
    }
}

void apply_raise_queue(UiState& s) {
    for (int32_t q = 0; q < s.raise_count; ++q) {
        UiPanel* p = s.raise_queue[q];
        auto begin = s.panels.begin(), end = begin + s.panel_count;
        auto it = std::find(begin, end, p);
        if (it == end) continue;
        // Rotating moves the panel to index 0 and shifts the ones before it back by one. Entries
        // apply in order, so the last raised ends in front; panels not in the list are skipped.
        std::rotate(begin, it, it + 1);
        p->hidden = false;
    }
    s.raise_count = 0;
}

}  // namespace

UiState& ui_state() {
    static UiState state;
    return state;
}

void UiState::reset() {
    // The buffer is released first, because the assignment below drops the pointer.
    batch.release_buffer();
    *this = UiState{};
}

const UiPanelTemplate& ui_panel_template(const char* name) {
    for (const UiPanelTemplate& t : kTemplates)
        if (starts_with(name, t.name)) return t;
    return kDefaultTemplate;
}

UiPanel* ui_find_panel(const char* name) {
    UiState& s = ui_state();
    for (int32_t i = 0; i < s.panel_count; ++i)
        if (std::strcmp(s.panels[i]->name, name) == 0) return s.panels[i];
    return nullptr;
}

UiPanel* ui_open_panel(void* user_data, UiPanelBody callback, const char* name, void* data,
                       const void* descriptor) {
    UiState& s = ui_state();
    UiPanel* panel = nullptr;
    for (int32_t i = 0; i < s.panel_count && !panel; ++i)
        if (starts_with(s.panels[i]->name, name)) panel = s.panels[i];
    if (!panel) {
        // When storage is full no panel is made and the result is null.
        if (s.panel_count >= kUiMaxPanels) return nullptr;
        panel = &s.storage[size_t(s.panel_count)];
        *panel = UiPanel{};
        std::snprintf(panel->name, sizeof panel->name, "%s", name);
        const UiPanelTemplate& t = ui_panel_template(panel->name);
        panel->x = t.x;
        panel->y = t.y;
        panel->width = t.width;
        panel->height = t.height;
        s.panels[size_t(s.panel_count++)] = panel;
    }
    // Each call replaces the panel's callback and data. The raise takes effect at the end of the
    // frame.
    panel->callback = callback;
    panel->user_data = user_data;
    panel->data = data;
    panel->descriptor = descriptor;
    ui_raise_panel(panel);
    return panel;
}

void ui_raise_panel(UiPanel* panel) {
    UiState& s = ui_state();
    // Raises beyond kUiMaxRaises in one frame are dropped.
    if (!panel || s.raise_count >= kUiMaxRaises) return;
    s.raise_queue[size_t(s.raise_count++)] = panel;
}

void ui_hide_panel(UiPanel* panel) {
    UiState& s = ui_state();
    if (!panel) return;
    panel->hidden = true;
    // Removing its queued raises keeps a hidden panel from being shown again at the end of the
    // frame.
    const auto end = std::remove(s.raise_queue.begin(), s.raise_queue.begin() + s.raise_count, panel);
    s.raise_count = int32_t(end - s.raise_queue.begin());
}

void ui_raise_panel_by_name(const char* name) {
    if (UiPanel* p = ui_find_panel(name)) ui_raise_panel(p);
}

void ui_forget(const void* pointer) {
    UiState& s = ui_state();
    for (int32_t i = 0; i < s.panel_count; ++i) {
        UiPanel& p = *s.panels[i];
        // Matching panels stay in the list and keep their callback; only their pointers are
        // cleared.
        if (p.user_data != pointer && p.data != pointer) continue;
        p.user_data = nullptr;
        p.data = nullptr;
        p.descriptor = nullptr;
    }
}

UiFrameHooks& ui_frame_hooks() {
    static UiFrameHooks hooks;
    return hooks;
}

void ui_draw_frame() {
    if (ui_frame_hooks().frame_start) ui_frame_hooks().frame_start();
    UiState& s = ui_state();
    // Marks the frame start, so the first flush of this frame locks the vertex buffer with
    // discard.
    s.batch.frame_started = true;
    s.batch.current_font = nullptr;
    ui_edit_frame_start();
    handle_keys(s);
    if (s.visible) {
        s.focused = s.last_focused = focused_panel(s);
        // Bodies may open panels; those are drawn from the next frame on.
        const int32_t count = s.panel_count;
        // Drawing runs from the back of the list to its front, so panels[0] is drawn last and ends
        // on top.
        for (int32_t i = count - 1; i >= 0; --i)
            if (!s.panels[i]->on_top) draw_panel(s, *s.panels[i]);
        for (int32_t i = count - 1; i >= 0; --i)
            if (s.panels[i]->on_top) draw_panel(s, *s.panels[i]);
    } else {
        s.focused = nullptr;
        draw_full_screen(s);
    }
    ui_draw_tip();
    // A full-screen clip makes ui_flush leave the scissor off.
    set_clip(0, 0, shell().screen_width - 1, shell().screen_height - 1);
    ui_flush();
    // Raises are applied only after all panels are drawn. Shell input is cleared so that nothing
    // carries into the next frame.
    apply_raise_queue(s);
    ui_edit_frame_end();
    shell().last_key = 0;
    shell().last_char = 0;
    shell().mouse_pressed = 0;
}
