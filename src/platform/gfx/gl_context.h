// OpenGL 3.3 core contexts: headless through EGL (surfaceless Mesa) or from an SDL2
// window.
#pragma once
#include <memory>
#include <string>

struct SDL_Window;

namespace gfx {

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual void make_current() = 0;
    virtual void swap_buffers() = 0;  // nothing for a headless context
    virtual bool has_window() const = 0;
    virtual void set_swap_interval(int interval) { (void)interval; }
    virtual void drawable_size(int* w, int* h) const = 0;
};

// Null with error set when no context can be made.
std::unique_ptr<GlContext> create_headless_context(std::string& error);
// The window must have been created with SDL_WINDOW_OPENGL.
std::unique_ptr<GlContext> create_window_context(SDL_Window* window, std::string& error);

}  // namespace gfx
