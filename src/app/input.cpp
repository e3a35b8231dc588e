/*
 * Turns main-window messages into the shell's input state and remembers where the cursor was
 * placed, so moves answering an overtaken placement are dropped. The first press hides and centres
 * the cursor; while captured, each move adds its offset from the centre to mouse_dx/mouse_dy and
 * re-centres; the last release puts the cursor back at the unchanged mouse_x/mouse_y and clears
 * the deltas.
 */
#include "app/input.h"

#include "platform/shell/shell_state.h"

#include <algorithm>

void CursorControl::placed(int32_t x, int32_t y) {
    // When full, the oldest placement is dropped to make room, so at most kKept are remembered.
    if (count_ == kKept) {
        std::move(placements_.begin() + 1, placements_.end(), placements_.begin());
        --count_;
    }
    placements_[size_t(count_++)] = {x, y};
}

bool CursorControl::stale_move(int32_t x, int32_t y) {
    const auto end = placements_.begin() + count_;
    const auto answered = std::find(placements_.begin(), end, std::pair{x, y});
    if (answered == end) return false;
    // Any placement after the answered one is newer, which makes the move stale; the answered one
    // and all older go either way. For example, with (400,300) then (120,80) kept, a move to
    // (400,300) is stale and only (120,80) stays.
    const bool overtaken = answered + 1 != end;
    count_ = int(std::move(answered + 1, end, placements_.begin()) - placements_.begin());
    return overtaken;
}

namespace {

// Places the system cursor at a screen position and remembers where, in client terms.
void place_cursor(CursorControl& cursor, int32_t screen_x, int32_t screen_y) {
    cursor.place(screen_x, screen_y);
    cursor.placed(screen_x - shell().window_x, screen_y - shell().window_y);
}

}  // namespace

void mouse_press(uint32_t bit, CursorControl& cursor) {
    if (shell().mouse_buttons == 0) {
        cursor.show(false);
        place_cursor(cursor, shell().screen_width / 2 + shell().window_x,
                     shell().screen_height / 2 + shell().window_y);
    }
    shell().mouse_buttons |= bit;
    shell().mouse_pressed |= bit;
}

void mouse_release(uint32_t bit, CursorControl& cursor) {
    // Only the release of the last held button, with mouse_buttons equal to just this bit, ends
    // the capture.
    if (shell().mouse_buttons == bit) {
        place_cursor(cursor, shell().mouse_x + shell().window_x, shell().mouse_y + shell().window_y);
        cursor.show(true);
        shell().mouse_dx = 0;
        shell().mouse_dy = 0;
    }
    shell().mouse_buttons &= ~bit;
    shell().mouse_pressed &= ~bit;
}

static void mouse_move(int32_t x, int32_t y, CursorControl& cursor) {
    if (cursor.stale_move(x, y)) return;
    if (shell().mouse_buttons == 0) {
        shell().mouse_x = x;
        shell().mouse_y = y;
        return;
    }
    const int32_t cx = shell().screen_width / 2, cy = shell().screen_height / 2;
    shell().mouse_dx += x - cx;
    shell().mouse_dy += y - cy;
    // A move already at the centre adds nothing and needs no new placement.
    if (x != cx || y != cy) place_cursor(cursor, cx + shell().window_x, cy + shell().window_y);
}

bool main_window_message(const window::Message& m, CursorControl& cursor) {
    using window::Message;
    switch (m.kind) {
    case Message::Close: return true;
    case Message::Move:
        shell().window_x = static_cast<int16_t>(m.x);
        shell().window_y = static_cast<int16_t>(m.y);
        break;
    case Message::KeyDown:
        shell().last_key = m.key;
        shell().last_key_modifiers = m.modifiers;
        break;
    case Message::Char: shell().last_char = m.key; break;
    case Message::MouseMove: mouse_move(m.x, m.y, cursor); break;
    case Message::ButtonDown: mouse_press(m.key, cursor); break;
    case Message::ButtonUp: mouse_release(m.key, cursor); break;
    case Message::None:
    case Message::Paint: break;
    }
    return false;
}
