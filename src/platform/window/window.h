// The SDL2 window layer: windows, the event pump in the shape of the system's window
// messages, cursor control, held keys, the high-resolution counter, message boxes.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

namespace window {

// One input message, translated from SDL events. Coordinates are client pixels.
struct Message {
    enum Kind {
        None,
        Close,       // the system asks the window to close (window manager, Alt+F4)
        Move,        // the client origin moved to (x, y) in screen coordinates
        KeyDown,     // key = virtual-key code
        Char,        // key = character code (8-bit text)
        MouseMove,   // (x, y)
        ButtonDown,  // key = button bit: 1 left, 2 right, 4 middle; (x, y)
        ButtonUp,
        Paint,       // the window's contents must be drawn again
    };
    Kind kind = None;
    uint32_t key = 0;
    int32_t x = 0, y = 0;
    uint32_t modifiers = 0;  // KeyDown: the modifier keys held when it went down
};

// Message::modifiers bits.
enum Modifier : uint32_t { MOD_SHIFT = 1, MOD_CONTROL = 2 };

// Starts SDL's video and event subsystems once; false when no display can be opened.
bool init_video();
bool video_available();

// A window position that centres the window on the screen (either axis).
inline constexpr int kCentered = 0x2FFF0000;

class Window {
public:
    // A window at (x, y) of w × h client pixels. `popup` makes it borderless and, where
    // the display allows a window of that size, full screen.
    bool create(const char* title, int x, int y, int w, int h, bool popup, bool opengl);
    void destroy();
    ~Window() { destroy(); }

    SDL_Window* sdl() const { return handle_; }
    uint32_t id() const;
    void show_and_focus();
    void set_title(const std::string& title);
    void client_origin(int32_t& x, int32_t& y) const;

private:
    SDL_Window* handle_ = nullptr;
};

// Takes one pending message if there is one (translated for `target`), like PeekMessage
// with removal. Events of other windows are dropped.
bool poll_message(const Window& target, Message& out);
// Waits for the next message, like GetMessage; false when waiting failed.
bool wait_message(const Window& target, Message& out);

// Has the system asked any window to close (window manager, Alt+F4)? Looks at the
// pending messages without taking any, so that long work between frames can end at once.
bool close_requested();

// Cursor control, in screen coordinates as the shell computes them.
void set_cursor_position(const Window& w, int32_t screen_x, int32_t screen_y);
void show_cursor(bool visible);

// Is the key (virtual-key code) held down at this moment? Pumps pending events first.
bool key_held(uint32_t vk);

uint64_t counter();
uint64_t counter_frequency();

// A message box with an OK button; printed on stderr when there is no display.
void message_box(const std::string& text, const std::string& caption, const Window* owner);

// Ends the process at once with `code`, without any clean-up.
[[noreturn]] void exit_now(int code);

}  // namespace window
