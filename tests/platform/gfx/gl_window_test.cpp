// The device on an SDL window (SDL's offscreen video driver, so no display is needed):
// present shows the back buffer in the window.
#include "platform/gfx/gl_api.h"
#include "platform/gfx/gl_device.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace gfx {
namespace {

TEST(GlWindow, PresentShowsTheBackBufferTopRowFirst) {
#if defined(__SANITIZE_ADDRESS__)
    // SDL unloads the EGL library when video ends; what Mesa allocated inside it stays
    // behind with no owner to name. Those blocks are the driver's, not the device's.
    __lsan::ScopedDisabler driver_allocations;
#endif
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Corvane", 0, 0, 64, 32, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    PresentParameters p;
    p.back_buffer_width = 64;
    p.back_buffer_height = 32;
    p.presentation_interval = D3DPRESENT_INTERVAL_IMMEDIATE;
    std::string error;
    auto dev = GlDevice::create_for_window(window, p, error);
    ASSERT_TRUE(dev) << error;
    ASSERT_EQ(dev->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0), D3D_OK);
    Rect top{0, 0, 64, 8};
    ASSERT_EQ(dev->clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0), D3D_OK);
    ASSERT_EQ(dev->present(), D3D_OK);
    // The window's framebuffer has its row 0 at the bottom: the red band is at the top.
    // The device never reads the window; the test looks up what it reads with.
    auto read_buffer = reinterpret_cast<void (*)(GLenum)>(SDL_GL_GetProcAddress("glReadBuffer"));
    auto read_pixels = reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(
        SDL_GL_GetProcAddress("glReadPixels"));
    ASSERT_TRUE(read_buffer && read_pixels);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    read_buffer(GL_FRONT);
    uint8_t top_px[4] = {}, bottom_px[4] = {};
    read_pixels(10, 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top_px);
    read_pixels(10, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom_px);
    EXPECT_EQ(top_px[0], 255);
    EXPECT_EQ(top_px[2], 0);
    EXPECT_EQ(bottom_px[0], 0);
    EXPECT_EQ(bottom_px[2], 255);
    dev.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace gfx
