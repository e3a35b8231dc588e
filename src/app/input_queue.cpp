#include "app/input_queue.h"

#include "platform/shell/shell_state.h"

void InputQueue::pump(const window::Window& w, size_t limit) {
    window::Message m;
    for (size_t n = 0; n < limit && window::poll_message(w, m); ++n) queue_.push_back(m);
}

bool InputQueue::must_wait(const window::Message& m, const Seen& seen) {
    using window::Message;
    const bool discrete = seen.press || seen.release || seen.key || seen.character;
    switch (m.kind) {
    case Message::ButtonDown: return discrete;
    // The frame must see the press, and the drag's motion, while the button is still held.
    case Message::ButtonUp: return seen.press || seen.motion || seen.key || seen.character;
    case Message::KeyDown: return discrete;
    case Message::Char: return seen.press || seen.release || seen.character;
    // A free move would put a pending press or key where it did not happen; captured
    // motion only adds up.
    case Message::MouseMove:
        return shell().mouse_buttons == 0 && (seen.press || seen.key || seen.character);
    case Message::None:
    case Message::Close:
    case Message::Move:
    case Message::Paint: return false;
    }
    return false;
}

void InputQueue::note(const window::Message& m, Seen& seen) {
    using window::Message;
    switch (m.kind) {
    case Message::ButtonDown: seen.press = true; break;
    case Message::ButtonUp: seen.release = true; break;
    case Message::KeyDown: seen.key = true; break;
    case Message::Char: seen.character = true; break;
    case Message::MouseMove: seen.motion |= shell().mouse_buttons != 0; break;
    default: break;
    }
}

bool InputQueue::deliver(CursorControl& cursor) {
    // A close request goes first; the input before it stays for the next frames, since over
    // unsaved changes the program asks and goes on.
    if (std::erase_if(queue_, [](const window::Message& m) { return m.kind == window::Message::Close; })) return true;
    Seen seen;
    bool first = true;
    while (!queue_.empty()) {
        const window::Message m = queue_.front();
        if (!first && must_wait(m, seen)) break;
        queue_.pop_front();
        first = false;
        note(m, seen);
        main_window_message(m, cursor);
    }
    return false;
}
