/*
 * Creates OpenGL 3.3 core contexts and wraps each in a GlContext subclass. A headless context
 * comes from a surfaceless Mesa EGL display, using libEGL opened at run time with dlopen. A
 * windowed context comes from an SDL2 window. The EGL entry points are resolved once into a
 * process-wide table that every headless context reads. Each context is made current before it
 * looks up its own OpenGL functions: headless ones through EGL's GetProcAddress, windowed ones
 * through SDL_GL_GetProcAddress. Both creators report failure by returning null and writing a
 * reason into the caller's error string.
 */
#include "platform/gfx/gl_context.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>

namespace gfx {

namespace {

// EGL, for the headless context: the library is opened when the first headless context
// is made, so that a program that draws only in windows does not need it.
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

// Each EGL entry point is listed once as return type, name and parameters. The pointer struct, the
// name string and the count below are all built from this one list, so they cannot fall out of
// step.
#define CORVANE_EGL_FUNCTIONS(F)                                                               \
    F(const char*, QueryString, (EGLDisplay display, EGLint name))                             \
    F(EglFunction, GetProcAddress, (const char* name))                                         \
    F(EGLBoolean, Initialize, (EGLDisplay display, EGLint* major, EGLint* minor))              \
    F(EGLBoolean, BindAPI, (EGLenum api))                                                      \
    F(EGLContext, CreateContext, (EGLDisplay display, EGLConfig config, EGLContext share,      \
                                  const EGLint* attributes))                                   \
    F(EGLBoolean, MakeCurrent, (EGLDisplay display, EGLSurface draw, EGLSurface read,          \
                                EGLContext context))                                           \
    F(EGLBoolean, DestroyContext, (EGLDisplay display, EGLContext context))

struct EglApi {
    CORVANE_EGL_FUNCTIONS(CORVANE_FUNCTION_POINTER)
};
constexpr char kEglNames[] = CORVANE_EGL_FUNCTIONS(CORVANE_FUNCTION_NAME);
constexpr FunctionNames kEgl{"EGL", "egl", kEglNames, 0 CORVANE_EGL_FUNCTIONS(CORVANE_FUNCTION_ONE)};
// Checks that the struct holds exactly one pointer-sized slot per listed function, with nothing
// extra and no padding.
static_assert(sizeof(EglApi) == kEgl.count * sizeof(void*));

struct EglLibrary {
    EglApi api{};
    std::string error;  // empty when the library and all its functions are there
};

// Opened once and never closed: contexts of this process may use it until it ends.
const EglLibrary& egl_library() {
    // A function-local static is initialised once, even with several threads. The library is
    // opened when the first headless context is made, and a failure is kept: later calls get the
    // same error without retrying.
    static const EglLibrary library = [] {
        EglLibrary l;
        // RTLD_NOW resolves every symbol at load time, so a broken library fails here. RTLD_LOCAL
        // keeps its symbols out of the global namespace. The handle is static so the lookup lambda
        // below can reach it without capturing anything.
        static void* const handle = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) l.error = std::string("cannot open libEGL.so.1: ") + dlerror();
        else load_functions(&l.api, kEgl, [](const char* name) { return dlsym(handle, name); }, l.error);
        return l;
    }();
    return library;
}

class EglContext : public GlContext {
public:
    // egl refers to the table inside the function-local static, which outlives every context.
    EglContext(const EglApi& egl, EGLDisplay d, EGLContext c) : egl_(egl), display_(d), context_(c) {}
    ~EglContext() override {
        // The context is released from current first, because EGL only marks a current context for
        // deletion instead of freeing it.
        egl_.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        egl_.DestroyContext(display_, context_);
        // The display stays initialised: EGL counts nothing, and other contexts of this
        // process may still use it.
    }
    void make_current() override {
        egl_.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
    // With no surface there is nothing to swap, and the drawable size is reported as 0 by 0.
    void swap_buffers() override {}
    bool has_window() const override { return false; }
    void drawable_size(int* w, int* h) const override { *w = *h = 0; }

private:
    const EglApi& egl_;
    EGLDisplay display_;
    EGLContext context_;
};

class SdlContext : public GlContext {
public:
    SdlContext(SDL_Window* w, SDL_GLContext c) : window_(w), context_(c) {}
    // Only the GL context is deleted; the window stays the caller's.
    ~SdlContext() override { SDL_GL_DeleteContext(context_); }
    void make_current() override { SDL_GL_MakeCurrent(window_, context_); }
    void swap_buffers() override { SDL_GL_SwapWindow(window_); }
    bool has_window() const override { return true; }
    // SDL applies the interval to the context that is current on the calling thread.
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
    // Each hit must be whole: at the start or after a space, and followed by a space or the end.
    // For example, searching "EGL_A" in "EGL_AB EGL_A" rejects the hit at 0 (followed by 'B') and
    // accepts the one at 7. A null list skips the loop and gives false.
    for (const char* at = list; at && (at = std::strstr(at, word)); at += n)
        if ((at == list || at[-1] == ' ') && (at[n] == ' ' || at[n] == 0)) return true;
    return false;
}

EGLDisplay surfaceless_display(const EglApi& egl, std::string& error) {
    // The extension entry point is fetched by name and is null when the implementation lacks it.
    auto get_display = reinterpret_cast<GetPlatformDisplay>(egl.GetProcAddress("eglGetPlatformDisplayEXT"));
    // Querying with EGL_NO_DISPLAY lists the client extensions. Both the extension and the
    // function pointer are needed before the platform display can be asked for.
    if (!has_word(egl.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless") ||
        !get_display) {
        fail(error, "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay d = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // Initialize can fail even for a display that was returned. The version it writes is not used.
    if (d == EGL_NO_DISPLAY || !egl.Initialize(d, &major, &minor)) {
        fail(error, "cannot initialise the surfaceless EGL display");
        return EGL_NO_DISPLAY;
    }
    return d;
}

}  // namespace

std::unique_ptr<GlContext> create_headless_context(std::string& error) {
    const EglLibrary& library = egl_library();
    if (!library.error.empty()) {
        fail(error, library.error);
        return nullptr;
    }
    const EglApi& egl = library.api;
    EGLDisplay d = surfaceless_display(egl, error);
    if (d == EGL_NO_DISPLAY) return nullptr;
    // Selects desktop OpenGL rather than OpenGL ES for the CreateContext that follows on this
    // thread.
    if (!egl.BindAPI(EGL_OPENGL_API)) {
        fail(error, "EGL cannot bind the OpenGL API");
        return nullptr;
    }
    // Attribute name and value pairs, ending with EGL_NONE.
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext c = egl.CreateContext(d, EGL_NO_CONFIG, EGL_NO_CONTEXT, attribs);
    if (c == EGL_NO_CONTEXT) {
        fail(error, "EGL cannot create an OpenGL 3.3 core context");
        return nullptr;
    }
    // Failing here, nothing owns the context yet, so it is destroyed by hand before returning.
    if (!egl.MakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
        egl.DestroyContext(d, c);
        fail(error, "EGL cannot make the context current");
        return nullptr;
    }
    // From here on, EglContext's destructor releases the context, so the load_gl failure below
    // needs no cleanup of its own.
    auto context = std::make_unique<EglContext>(egl, d, c);
    // Mesa's EGL gives the core OpenGL functions too, not only extensions.
    auto lookup = [](const char* name) { return reinterpret_cast<void*>(egl_library().api.GetProcAddress(name)); };
    if (!context->load_gl(lookup, error)) return nullptr;
    return context;
}

std::unique_ptr<GlContext> create_window_context(SDL_Window* window, std::string& error) {
    // SDL reads these attributes when it creates the context, so they must be set first. They stay
    // set for later contexts too.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // A null window skips creation and takes the error path, with SDL_GetError's text.
    SDL_GLContext c = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!c) {
        fail(error, std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());
        return nullptr;
    }
    // Made current before load_gl, since the function lookup needs a current context. The result
    // of MakeCurrent is not checked.
    SDL_GL_MakeCurrent(window, c);
    auto context = std::make_unique<SdlContext>(window, c);
    if (!context->load_gl(SDL_GL_GetProcAddress, error)) return nullptr;
    return context;
}

}  // namespace gfx
