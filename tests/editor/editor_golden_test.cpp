// The editor's screen at 1024x768 on the headless OpenGL device, compared with golden
// images: the first panels, a texture in the preview (and its alpha channel, by pixel), and a mesh
// seen through the preview camera. The preview draws with the device between the
// toolkit's own draws, so these catch states one leaves behind for the other.
#include <gtest/gtest.h>

#include <cstring>

#include "document/linking.h"
#include "editor/editor_screen.h"
#include "support/put_operator.h"
#include "ui/ui_widgets.h"

namespace {

constexpr int32_t kFlat = 0x20201, kClouds = 0x20206, kCylinder = 0x30308;

class EditorGolden : public editor_test::EditorScreenOn<gfx::GlDevice> {
protected:
    EditorGolden() : EditorScreenOn(ui_test::headless_device()) {}

    Operator* preview(int32_t type) {
        Operator* op = put_operator(*add_page(), type, 0, 0);
        relink_document();
        editor::select_operator(op, editor::SelectKind::Preview);
        return op;
    }
    void expect_screen(const char* name) { ui_test::expect_golden(device, std::string("editor/golden/") + name, 0, 0, 1024, 768); }
};

TEST_F(EditorGolden, FirstPanels) {
    start();
    frame();
    expect_screen("first_panels");
}

TEST_F(EditorGolden, TexturePreview) {
    start();
    preview(kClouds);
    frame();
    expect_screen("texture_colour");
}

// The image starts right of Export at its own size; Alpha shows the alpha channel as grey.
TEST_F(EditorGolden, TextureColourAndAlpha) {
    start();
    Operator* flat = preview(kFlat);
    const uint8_t orange_quarter_alpha[4] = {0x00, 0x80, 0xFF, 0x40};  // blue, green, red, alpha
    std::memcpy(flat->values, orange_quarter_alpha, 4);
    sync_parameters(*flat);
    set_image_size(64, 128);
    frame();
    const UiPanel& render = *ui_find_panel("Render");
    const int32_t left = render.x + 1 + 64, top = render.y + 17;
    auto pixel = [&](int32_t x, int32_t y) { return ui_test::screen_pixels(device, x, y, x + 1, y + 1).at(0); };
    EXPECT_EQ(pixel(left, top), 0xFFFF8000u);
    EXPECT_EQ(pixel(left + 63, top + 127), 0xFFFF8000u);
    EXPECT_EQ(pixel(left + 64, top + 127), ui_colour::body) << "the image is 64 pixels wide";
    EXPECT_EQ(pixel(left + 63, top + 128), ui_colour::body) << "the image is 128 pixels high";
    click(render.x + 11, top + 16 * 2 + 8);  // Alpha
    frame();
    EXPECT_EQ(pixel(left, top), 0xFF404040u);
}

TEST_F(EditorGolden, MeshPreview) {
    start();
    preview(kCylinder);
    frame();
    expect_screen("mesh_wireframe");
}

}  // namespace
