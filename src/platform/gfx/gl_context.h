// OpenGL 3.3 core contexts: headless through EGL (surfaceless Mesa) or from an SDL2
// window. Each context has its OpenGL functions, looked up when it is made.
#pragma once
#include "platform/gfx/gl_api.h"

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
    const GlApi& functions() const { return functions_; }
    // With the context current: looks its functions up (see load_gl_api).
    bool load_gl(FunctionLookup lookup, std::string& error) {
        return load_gl_api(functions_, lookup, error);
    }

private:
    GlApi functions_{};
};

// Null with error set when no context can be made or it lacks a function the device calls.
std::unique_ptr<GlContext> create_headless_context(std::string& error);
// The window must have been created with SDL_WINDOW_OPENGL.
std::unique_ptr<GlContext> create_window_context(SDL_Window* window, std::string& error);

}  // namespace gfx
