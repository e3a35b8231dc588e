#include "app/input.h"

#include "platform/shell/shell_state.h"

void mouse_press(uint32_t bit, CursorControl& cursor) {
    if (shell().mouse_buttons == 0) {
        cursor.show(false);
        cursor.place(shell().screen_width / 2 + shell().window_x,
                     shell().screen_height / 2 + shell().window_y);
    }
    shell().mouse_buttons |= bit;
    shell().mouse_pressed |= bit;
}

void mouse_release(uint32_t bit, CursorControl& cursor) {
    if (shell().mouse_buttons == bit) {
        cursor.place(shell().mouse_x + shell().window_x, shell().mouse_y + shell().window_y);
        cursor.show(true);
        shell().mouse_dx = 0;
        shell().mouse_dy = 0;
    }
    shell().mouse_buttons &= ~bit;
    shell().mouse_pressed &= ~bit;
}

static void mouse_move(int32_t x, int32_t y, CursorControl& cursor) {
    if (shell().mouse_buttons == 0) {
        shell().mouse_x = x;
        shell().mouse_y = y;
        return;
    }
    const int32_t cx = shell().screen_width / 2, cy = shell().screen_height / 2;
    shell().mouse_dx += x - cx;
    shell().mouse_dy += y - cy;
    if (x != cx || y != cy) cursor.place(cx + shell().window_x, cy + shell().window_y);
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
