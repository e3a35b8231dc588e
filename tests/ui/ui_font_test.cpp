// The editor's fonts drawn through the device.
#include "ui/ui_font.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/resource_list.h"

#include <gtest/gtest.h>

#include <cstring>

namespace font {
namespace {

// Each test gets a fresh 128x32 headless device cleared to opaque black. TearDown drops the font
// atlases and the device resources while that device still exists, so the next test's fonts are
// built on its own device.
class UiFontTest : public ::testing::Test {
protected:
    std::unique_ptr<gfx::GlDevice> dev;
    void SetUp() override {
        gfx::PresentParameters p;
        p.back_buffer_width = 128;
        p.back_buffer_height = 32;
        std::string error;
        dev = gfx::GlDevice::create_headless(p, error);
        ASSERT_TRUE(dev) << error;
        dev->clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    }
    void TearDown() override {
        ui_fonts().reset();
        gfx::device_resources().reset();
    }
    // The BGRA bytes are copied into 32-bit words. On a little-endian machine each word reads as
    // 0xAARRGGBB, which the masks and shifts below assume.
    std::vector<uint32_t> pixels() {
        gfx::Surface* s = nullptr;
        dev->get_back_buffer(0, 0, 0, &s);
        std::vector<uint8_t> bgra;
        dev->read_surface(s, bgra);
        s->release();
        std::vector<uint32_t> out(bgra.size() / 4);
        std::memcpy(out.data(), bgra.data(), bgra.size());
        return out;
    }
};

// The code font is monospaced, so 3 characters take 3 * 8 = 24 pixels. The interface font is
// proportional, so "WWW" is wider than "iii".
TEST_F(UiFontTest, CodeFontAdvancesEightPixelsPerCharacter) {
    Font& f = code_font();
    ASSERT_TRUE(f.valid());
    EXPECT_EQ(f.text_width("abc", 3), 24);
    EXPECT_EQ(f.advance('W'), 8);
    EXPECT_EQ(f.line_height(), 16);
    EXPECT_EQ(interface_font().line_height(), 12);
    EXPECT_GT(interface_font().text_width("WWW", 3), interface_font().text_width("iii", 3));
}

// Red text at (2, 2) clipped to x < 30 must leave every pixel from x = 30 on black. Inside the
// clip it may only add red, and more than 10 pixels must be strongly red.
TEST_F(UiFontTest, DrawsInColourInsideTheClipOnly) {
    Font& f = interface_font();
    gfx::Rect clip{0, 0, 30, 32};
    ASSERT_EQ(f.draw(*dev, 2, 2, 0xFFFF0000, "Hello world", 11, clip), gfx::D3D_OK);
    auto px = pixels();
    int red = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            uint32_t p = px[size_t(y) * 128 + x];
            if (x >= 30) {
                EXPECT_EQ(p, 0xFF000000u) << x << "," << y;
            }
            // The mask keeps the green and blue bytes, which must stay zero everywhere.
            EXPECT_EQ(p & 0x0000FFFF, 0u);  // only red over black
            red += (p >> 16 & 255) > 200;
        }
    EXPECT_GT(red, 10);
    // Text starts at the cell's top: nothing above y = 2.
    for (int x = 0; x < 128; ++x) EXPECT_EQ(px[x], 0xFF000000u);
    // The device states the draw used are back as they were.
    uint32_t v;
    // After the draw, alpha blending must be off again and texture stage 0 must be empty.
    dev->get_render_state(gfx::D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(dev->get_texture(0), nullptr);
}

// The atlas is the one registered device resource. A lost device followed by
// device_resources_release_all drops it, and the first draw after the reset must rebuild it and
// light more than 5 pixels.
TEST_F(UiFontTest, AtlasIsReleasedBeforeResetAndRecreated) {
    Font& f = code_font();
    gfx::Rect clip{0, 0, 128, 32};
    ASSERT_EQ(f.draw(*dev, 0, 0, 0xFFFFFFFF, "A", 1, clip), gfx::D3D_OK);
    EXPECT_NE(f.atlas(), nullptr);
    EXPECT_EQ(gfx::device_resources().slots.size(), 1u);
    dev->simulate_device_lost(true);
    gfx::device_resources_release_all();
    EXPECT_EQ(f.atlas(), nullptr);
    gfx::PresentParameters p = dev->present_parameters();
    ASSERT_EQ(dev->reset(p), gfx::D3D_OK);
    dev->clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    ASSERT_EQ(f.draw(*dev, 0, 0, 0xFFFFFFFF, "A", 1, clip), gfx::D3D_OK);
    EXPECT_NE(f.atlas(), nullptr);
    int lit = 0;
    for (uint32_t px : pixels()) lit += px != 0xFF000000u;
    EXPECT_GT(lit, 5);
}

// The interface's faces are DejaVu's whatever fontconfig would answer for a family name,
// so the editor looks the same on every machine.
TEST(UiFaces, AreDejaVuByFile) {
    // Each request the interface makes is opened directly, and the face it yields must carry
    // DejaVu's family and style names.
    struct Case { FaceRequest request; const char* family; const char* style; };
    for (const Case& c : {Case{interface_face(false), "DejaVu Sans", "Book"}, Case{interface_face(true), "DejaVu Sans", "Bold"},
                          Case{code_face(), "DejaVu Sans Mono", "Book"}}) {
        const auto face = open_face(c.request);
        ASSERT_TRUE(face) << c.request.file;
        EXPECT_STREQ(face->face->family_name, c.family);
        EXPECT_STREQ(face->face->style_name, c.style);
    }
}

// The title must fit in 200 pixels, while one pixel taller must not, so the fitted height is the
// largest that fits. "Ok" already fits, so it keeps the full 38.
TEST(UiFaces, FontFittingShrinksOnlyATextTooWide) {
    const auto title = font_fitting(interface_face(true), 38, "T.A.L.M.E.R.A.", 200);
    ASSERT_TRUE(title->valid());
    EXPECT_LE(title->text_width("T.A.L.M.E.R.A.", 14), 200);
    // No smaller than it must be: one pixel more is too wide.
    const int h = title->line_height();
    ASSERT_LT(h, 38);
    EXPECT_GT(Font(interface_face(true), h + 1, 0).text_width("T.A.L.M.E.R.A.", 14), 200);
    EXPECT_EQ(font_fitting(interface_face(true), 38, "Ok", 200)->line_height(), 38);
}

}  // namespace
}  // namespace font
