#include "platform/gfx/gl_context.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstring>

// The few EGL calls of the headless context; libEGL has them.
namespace {
using EGLDisplay = void*;
using EGLContext = void*;
using EGLSurface = void*;
using EGLConfig = void*;
using EGLint = std::int32_t;
using EGLBoolean = unsigned int;
using EGLenum = unsigned int;
using EglFunction = void (*)();
using GetPlatformDisplay = EGLDisplay (*)(EGLenum platform, void* native_display,
                                          const EGLint* attributes);

EGLDisplay const EGL_NO_DISPLAY = nullptr;
EGLContext const EGL_NO_CONTEXT = nullptr;
EGLSurface const EGL_NO_SURFACE = nullptr;
EGLConfig const EGL_NO_CONFIG = nullptr;
void* const EGL_DEFAULT_DISPLAY = nullptr;
constexpr EGLint EGL_NONE = 0x3038;
constexpr EGLint EGL_EXTENSIONS = 0x3055;
constexpr EGLenum EGL_OPENGL_API = 0x30A2;
constexpr EGLint EGL_CONTEXT_MAJOR_VERSION = 0x3098;
constexpr EGLint EGL_CONTEXT_MINOR_VERSION = 0x30FB;
constexpr EGLint EGL_CONTEXT_OPENGL_PROFILE_MASK = 0x30FD;
constexpr EGLint EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT = 0x1;
constexpr EGLenum EGL_PLATFORM_SURFACELESS_MESA = 0x31DD;
}  // namespace

extern "C" {
const char* eglQueryString(EGLDisplay display, EGLint name);
EglFunction eglGetProcAddress(const char* name);
EGLBoolean eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor);
EGLBoolean eglBindAPI(EGLenum api);
EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share,
                            const EGLint* attributes);
EGLBoolean eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                          EGLContext context);
EGLBoolean eglDestroyContext(EGLDisplay display, EGLContext context);
}

namespace gfx {

namespace {

class EglContext : public GlContext {
public:
    EglContext(EGLDisplay d, EGLContext c) : display_(d), context_(c) {}
    ~EglContext() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        // The display stays initialised: EGL counts nothing, and other contexts of this
        // process may still use it.
    }
    void make_current() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
    void swap_buffers() override {}
    bool has_window() const override { return false; }
    void drawable_size(int* w, int* h) const override { *w = *h = 0; }

private:
    EGLDisplay display_;
    EGLContext context_;
};

class SdlContext : public GlContext {
public:
    SdlContext(SDL_Window* w, SDL_GLContext c) : window_(w), context_(c) {}
    ~SdlContext() override { SDL_GL_DeleteContext(context_); }
    void make_current() override { SDL_GL_MakeCurrent(window_, context_); }
    void swap_buffers() override { SDL_GL_SwapWindow(window_); }
    bool has_window() const override { return true; }
    void set_swap_interval(int interval) override { SDL_GL_SetSwapInterval(interval); }
    void drawable_size(int* w, int* h) const override { SDL_GL_GetDrawableSize(window_, w, h); }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

bool fail(std::string& error, const std::string& why) {
    error = why;
    return false;
}

// Whether the space-separated list holds the word.
bool has_word(const char* list, const char* word) {
    const size_t n = std::strlen(word);
    for (const char* at = list; at && (at = std::strstr(at, word)); at += n)
        if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == 0)) return true;
    return false;
}

EGLDisplay surfaceless_display(std::string& error) {
    auto get_display = reinterpret_cast<GetPlatformDisplay>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!has_word(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless") ||
        !get_display) {
        fail(error, "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay d = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        fail(error, "cannot initialise the surfaceless EGL display");
        return EGL_NO_DISPLAY;
    }
    return d;
}

}  // namespace

std::unique_ptr<GlContext> create_headless_context(std::string& error) {
    EGLDisplay d = surfaceless_display(error);
    if (d == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        fail(error, "EGL cannot bind the OpenGL API");
        return nullptr;
    }
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext c = eglCreateContext(d, EGL_NO_CONFIG, EGL_NO_CONTEXT, attribs);
    if (c == EGL_NO_CONTEXT) {
        fail(error, "EGL cannot create an OpenGL 3.3 core context");
        return nullptr;
    }
    if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
        eglDestroyContext(d, c);
        fail(error, "EGL cannot make the context current");
        return nullptr;
    }
    auto context = std::make_unique<EglContext>(d, c);
    auto lookup = [](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); };
    if (!context->load_functions(lookup, error)) return nullptr;
    return context;
}

std::unique_ptr<GlContext> create_window_context(SDL_Window* window, std::string& error) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext c = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!c) {
        fail(error, std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, c);
    auto context = std::make_unique<SdlContext>(window, c);
    if (!context->load_functions(SDL_GL_GetProcAddress, error)) return nullptr;
    return context;
}

}  // namespace gfx
