/*
 * Wraps SDL2 so the rest of the program sees one window, window-style messages and Windows
 * virtual-key codes. init_video must succeed before any other call touches SDL; create calls it
 * itself, and the query functions check video_available and return a neutral answer otherwise.
 * Events are translated for a single target window, compared by window ID, and every event that
 * translates to nothing is consumed and dropped. close_requested and key_held pump events without
 * removing them, so polling still sees them afterwards.
 */
#include "platform/window/window.h"

#include "platform/window/keys.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace window {

// Positions are passed to SDL_CreateWindow unchanged, so kCentered must equal SDL's own centred
// value.
static_assert(kCentered == SDL_WINDOWPOS_CENTERED_MASK);

namespace {
struct VideoState {
    bool started = false;  // SDL's video and event subsystems are up
};
VideoState& video_state() {
    static VideoState s;
    return s;
}
}  // namespace

bool init_video() {
    // started is set only after SDL starts, so a failed start is attempted again on the next call.
    if (video_state().started) return true;
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    video_state().started = true;
    // Text input is switched on so typed characters arrive as SDL_TEXTINPUT events, which
    // translate turns into Char messages.
    SDL_StartTextInput();
    return true;
}

bool video_available() { return video_state().started; }

bool Window::create(const char* title, int x, int y, int w, int h, bool popup, bool opengl) {
    // Any window this object already holds is destroyed first; one object owns at most one SDL
    // window.
    destroy();
    if (!init_video()) return false;
    // The window starts hidden and appears only through show_and_focus.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (opengl) flags |= SDL_WINDOW_OPENGL;
    if (popup) {
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
        SDL_DisplayMode mode;
        // Full screen only when the requested size equals display 0's desktop mode: 1920 x 1080 on
        // a 1920 x 1080 desktop goes full screen, while 1024 x 768 there stays a borderless
        // window.
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w == w && mode.h == h)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    handle_ = SDL_CreateWindow(title, x, y, w, h, flags);
    return handle_ != nullptr;
}

void Window::destroy() {
    if (handle_) SDL_DestroyWindow(handle_);
    handle_ = nullptr;
}

// translate compares each event's window ID with this value to decide whether the event belongs to
// the target.
uint32_t Window::id() const { return handle_ ? SDL_GetWindowID(handle_) : 0; }

void Window::show_and_focus() {
    if (!handle_) return;
    SDL_ShowWindow(handle_);
    SDL_RaiseWindow(handle_);
}

void Window::set_title(const std::string& title) {
    if (handle_) SDL_SetWindowTitle(handle_, title.c_str());
}

void Window::client_origin(int32_t& x, int32_t& y) const {
    int ix = 0, iy = 0;
    if (handle_) SDL_GetWindowPosition(handle_, &ix, &iy);
    x = ix;
    y = iy;
}

namespace {

uint32_t button_bit(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

// Translates one SDL event for `target`; false when it carries no message for it.
bool translate(const Window& target, const SDL_Event& e, Message& out) {
    // Cleared first, so the fields a message kind does not use read as zero.
    out = Message{};
    const uint32_t id = target.id();
    switch (e.type) {
    // SDL_QUIT names no window, so it becomes Close for any target.
    case SDL_QUIT:
        out.kind = Message::Close;
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != id) return false;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            out.kind = Message::Close;
            return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            out.kind = Message::Paint;
            return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_MOVED) {
            out.kind = Message::Move;
            out.x = e.window.data1;
            out.y = e.window.data2;
            return true;
        }
        return false;
    case SDL_KEYDOWN: {
        if (e.key.windowID != id) return false;
        // Alt+F4 is the system's close request, as the platform's default handling makes it.
        if (e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT)) {
            out.kind = Message::Close;
            return true;
        }
        out.kind = Message::KeyDown;
        out.key = vk_from_sdl_key(e.key.keysym.sym);
        // Only Shift and Control are reported; Alt is not among the Modifier bits.
        out.modifiers = ((e.key.keysym.mod & KMOD_SHIFT) ? MOD_SHIFT : 0u) | ((e.key.keysym.mod & KMOD_CTRL) ? MOD_CONTROL : 0u);
        // Control characters have no text-input event; the system sends them as characters.
        return out.key != 0;
    }
    case SDL_TEXTINPUT: {
        if (e.text.windowID != id) return false;
        const unsigned char c = static_cast<unsigned char>(e.text.text[0]);
        // Only the first byte is read; a multi-byte UTF-8 character starts at 0x80 or above, so it
        // is dropped.
        if (c == 0 || c >= 0x80) return false;  // 8-bit text: ASCII only
        out.kind = Message::Char;
        out.key = c;
        return true;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.windowID != id) return false;
        out.kind = Message::MouseMove;
        out.x = e.motion.x;
        out.y = e.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.windowID != id) return false;
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? Message::ButtonDown : Message::ButtonUp;
        out.key = button_bit(e.button.button);
        out.x = e.button.x;
        out.y = e.button.y;
        // Buttons other than left, right and middle have no bit and give no message.
        return out.key != 0;
    default:
        return false;
    }
}

}  // namespace

bool poll_message(const Window& target, Message& out) {
    SDL_Event e;
    // Events that are not for the target are removed from the queue here, not put back.
    while (SDL_PollEvent(&e))
        if (translate(target, e, out)) return true;
    return false;
}

bool wait_message(const Window& target, Message& out) {
    SDL_Event e;
    while (SDL_WaitEvent(&e))
        if (translate(target, e, out)) return true;
    // False only when SDL_WaitEvent itself fails.
    return false;
}

bool close_requested() {
    if (!video_available()) return false;
    SDL_PumpEvents();
    // Peeking with no buffer counts matching events without removing them.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    // Alt+F4 arrives as a key; the translation above makes it the close request.
    SDL_Event events[256];
    // Peeks the event types from SDL_WINDOWEVENT to SDL_KEYDOWN inclusive, at most 256 of them,
    // leaving all of them queued.
    const int n = SDL_PeepEvents(events, 256, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_KEYDOWN);
    for (int i = 0; i < n; ++i) {
        const SDL_Event& e = events[i];
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT))
            return true;
    }
    return false;
}

void set_cursor_position(const Window& w, int32_t screen_x, int32_t screen_y) {
    if (!w.sdl()) return;
    int32_t ox, oy;
    w.client_origin(ox, oy);
    // Screen coordinates become client coordinates by subtracting the window position: screen
    // (500, 400) with the window at (100, 50) warps to (400, 350).
    SDL_WarpMouseInWindow(w.sdl(), screen_x - ox, screen_y - oy);
}

void show_cursor(bool visible) {
    if (video_available()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool key_held(uint32_t vk) {
    if (!video_available()) return false;
    SDL_PumpEvents();
    const SDL_Keymod mods = SDL_GetModState();
    // The modifier keys are answered from the modifier state, so the left or the right key counts
    // as held.
    if (vk == VK_SHIFT) return mods & KMOD_SHIFT;
    if (vk == VK_CONTROL) return mods & KMOD_CTRL;
    if (vk == VK_MENU) return mods & KMOD_ALT;
    const int32_t key = sdl_key_from_vk(vk);
    if (!key) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    const SDL_Scancode sc = SDL_GetScancodeFromKey(key);
    // Scancode 0 is SDL's unknown key; the count check keeps the index inside the state array.
    return sc > 0 && sc < count && state[sc];
}

uint64_t counter() { return SDL_GetPerformanceCounter(); }
uint64_t counter_frequency() { return SDL_GetPerformanceFrequency(); }

void message_box(const std::string& text, const std::string& caption, const Window* owner) {
    // When there is no display or the box cannot be shown, the message goes to stderr instead.
    if (video_available() &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(),
                                 owner ? owner->sdl() : nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

// std::_Exit skips atexit handlers and static destructors.
void exit_now(int code) { std::_Exit(code); }

}  // namespace window
