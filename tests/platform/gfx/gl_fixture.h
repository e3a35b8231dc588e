// A headless GlDevice per test, with helpers to draw and read pixels back. A machine
// where EGL cannot give an OpenGL 3.3 context fails these tests; they never skip.
#pragma once
#include "platform/gfx/gl_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gfx::test {

struct TlVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
    float x, y, z, rhw;
    uint32_t color;
};
struct TlTexVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
constexpr uint32_t FVF_TL = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t FVF_TL_TEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline PresentParameters test_parameters(uint32_t w, uint32_t h) {
    PresentParameters p;
    p.back_buffer_width = w;
    p.back_buffer_height = h;
    p.presentation_interval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

class GlTest : public ::testing::Test {
protected:
    std::unique_ptr<GlDevice> dev;
    uint32_t width = 64, height = 64;

    void SetUp() override {
        std::string error;
        dev = GlDevice::create_headless(test_parameters(width, height), error);
        ASSERT_TRUE(dev) << "no headless OpenGL 3.3 context: " << error;
    }

    // Pixels of the current render target as 0xAARRGGBB.
    std::vector<uint32_t> pixels() {
        Surface* s = nullptr;
        EXPECT_EQ(dev->get_render_target(0, &s), D3D_OK);
        std::vector<uint8_t> bgra;
        EXPECT_EQ(dev->read_surface(s, bgra), D3D_OK);
        s->release();
        std::vector<uint32_t> out(bgra.size() / 4);
        std::memcpy(out.data(), bgra.data(), bgra.size());
        return out;
    }
    uint32_t pixel(int x, int y) { return pixels()[size_t(y) * width + x]; }

    void clear(uint32_t color) {
        ASSERT_EQ(dev->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                             color, 1.0f, 0), D3D_OK);
    }

    // A pre-transformed quad with corners (x0, y0) - (x1, y1) as a triangle fan.
    void quad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
        TlVertex v[4] = {{x0, y0, z, 1, color}, {x1, y0, z, 1, color},
                         {x1, y1, z, 1, color}, {x0, y1, z, 1, color}};
        dev->set_fvf(FVF_TL);
        ASSERT_EQ(dev->draw_primitive_up(D3DPT_TRIANGLEFAN, 2, v, sizeof(TlVertex)), D3D_OK);
    }
    void textured_quad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0,
                       float v0 = 0, float u1 = 1, float v1 = 1) {
        TlTexVertex v[4] = {{x0, y0, 0.5f, 1, color, u0, v0}, {x1, y0, 0.5f, 1, color, u1, v0},
                            {x1, y1, 0.5f, 1, color, u1, v1}, {x0, y1, 0.5f, 1, color, u0, v1}};
        dev->set_fvf(FVF_TL_TEX);
        ASSERT_EQ(dev->draw_primitive_up(D3DPT_TRIANGLEFAN, 2, v, sizeof(TlTexVertex)), D3D_OK);
    }

    // A managed texture filled with one colour per texel from fill(x, y).
    template <class F> Texture* make_texture(uint32_t w, uint32_t h, F fill, uint32_t usage = 0,
                                             uint32_t levels = 1) {
        Texture* t = nullptr;
        EXPECT_EQ(dev->create_texture(w, h, levels, usage, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
                  D3D_OK);
        if (!t) return nullptr;
        LockedRect r;
        EXPECT_EQ(t->lock_rect(0, &r, nullptr, D3DLOCK_DISCARD), D3D_OK);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t c = fill(x, y);
                std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, &c, 4);
            }
        EXPECT_EQ(t->unlock_rect(0), D3D_OK);
        return t;
    }

    // Stage 0 reads only the diffuse colour (the untextured default still passes it on).
    void untextured() { dev->set_texture(0, nullptr); }
};

// Channel-wise closeness of two 0xAARRGGBB colours.
inline ::testing::AssertionResult near_color(uint32_t got, uint32_t want, int tolerance = 1) {
    for (int s = 0; s < 32; s += 8) {
        int a = int((got >> s) & 255), b = int((want >> s) & 255);
        if (std::abs(a - b) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "got 0x%08X, want 0x%08X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace gfx::test
