// The "Render" panel's body: its labels, the texture preview's Export and Color/Alpha
// buttons, the engine preview's 2:1 viewport, and camera flight while it has the focus.
#include <gtest/gtest.h>

#include <filesystem>

#include "document/linking.h"
#include "editor/camera_fly.h"
#include "editor/editor_screen.h"
#include "support/put_operator.h"
#include "ui/ui_widgets.h"

namespace {

using editor_test::EditorScreen;

constexpr int32_t kFlat = 0x20201, kBlur = 0x20209, kPlane = 0x30301, kLight = 0x10008, kMatPass = 0x50502,
                  kEngine = 0x60601;

std::string held_keys;
bool fake_key_held(uint32_t vk) { return vk < 128 && held_keys.find(char(vk)) != std::string::npos; }

class PreviewPanelTest : public EditorScreen {
protected:
    void SetUp() override {
        EditorScreen::SetUp();
        start();
        set_key_held_query(fake_key_held);
    }
    void TearDown() override {
        set_key_held_query(nullptr);
        held_keys.clear();
        EditorScreen::TearDown();
    }
    // A column of operators, each the input of the next; the last one is previewed.
    Operator* preview(std::initializer_list<int32_t> column) {
        if (document().pages.empty()) add_page();
        OperatorPage& page = *document().pages[0];
        Operator* op = nullptr;
        for (int32_t type : column) op = put_operator(page, type, 0, int(page.operators.size()));
        relink_document();
        editor::select_operator(op, editor::SelectKind::Preview);
        return op;
    }
    static UiPanel& render() { return *ui_find_panel("Render"); }
    // Sets the panel's client area (the body is 2 pixels narrower and 18 lower than the panel).
    static void client_size(int32_t width, int32_t height) {
        render().width = width + 2;
        render().height = height + 18;
    }
    static int32_t client_left() { return render().x + 1; }
    static int32_t client_top() { return render().y + 17; }
    size_t white_glyphs_in_client() const {
        return ui_test::glyphs_in(device, 0xFFFFFFFF, float(client_left()), float(client_top()),
                                  float(client_left() + render().width), float(client_top() + 16));
    }
};

struct LabelCase {
    const char* what;
    int32_t type;  // 0: nothing previewed
    size_t glyphs; // of the label, spaces drawing nothing
};

// The labels the body shows instead of a preview, told apart by their length.
TEST_F(PreviewPanelTest, Labels) {
    const LabelCase cases[] = {
        {"No operator selected", 0, 18},
        {"Invalid linking (Blur without its input)", kBlur, 14},
        {"Unknown type (a material pass)", kMatPass, 11},
    };
    for (const LabelCase& c : cases) {
        document().reset();
        editor::state().preview_operator = nullptr;
        if (c.type) preview({c.type});
        device.forget_calls();
        frame();
        EXPECT_EQ(white_glyphs_in_client(), c.glyphs) << c.what;
    }
}

TEST_F(PreviewPanelTest, EngineViewportIsTheLargestCentredTwoToOne) {
    const struct {
        int32_t width, height;
        uint32_t dx, dy, want_width, want_height;
    } cases[] = {{400, 300, 0, 50, 400, 200}, {800, 300, 100, 0, 600, 300}, {400, 200, 0, 0, 400, 200}};
    Operator* engine = preview({kLight, kEngine});
    ASSERT_EQ(engine->state, STATE_VALID);
    for (const auto& c : cases) {
        client_size(c.width, c.height);
        frame();
        const gfx::Viewport& v = engine_state().main_viewport;
        EXPECT_EQ(v.x, uint32_t(client_left()) + c.dx) << c.width << "x" << c.height;
        EXPECT_EQ(v.y, uint32_t(client_top()) + c.dy) << c.width << "x" << c.height;
        EXPECT_EQ(v.width, c.want_width) << c.width << "x" << c.height;
        EXPECT_EQ(v.height, c.want_height) << c.width << "x" << c.height;
    }
}

// Export writes the texture at the current size as a 32-bit TGA: 18 bytes of header, then
// the pixels as they lie in memory, top row first.
TEST_F(PreviewPanelTest, TextureExportWritesTheTga) {
    set_image_size(512, 256);
    Operator* flat = preview({kFlat});
    const uint8_t colour[4] = {0x10, 0x20, 0x30, 0x40};  // blue, green, red, alpha
    std::memcpy(flat->values, colour, 4);
    sync_parameters(*flat);
    frame();
    click(client_left() + 10, client_top() + 8);
    const std::string tga = read_file("texture.tga");
    ASSERT_EQ(tga.size(), 524306u) << editor::state().status;
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x01, 32, 0x28};
    EXPECT_EQ(std::memcmp(tga.data(), header, 18), 0);
    EXPECT_EQ(std::memcmp(tga.data() + 18, colour, 4), 0);
    EXPECT_EQ(std::memcmp(tga.data() + tga.size() - 4, colour, 4), 0);
    EXPECT_EQ(folder.entries(), 1u) << "no temporary file is left";
}

// Color and Alpha choose what the image shows: the texture's colour, or its alpha as grey.
TEST_F(PreviewPanelTest, ColorAndAlphaButtons) {
    preview({kFlat});
    auto replicated_alpha_draws = [&] {
        size_t n = 0;
        for (const gfx::RecordedCall& c : device.calls)
            n += c.name == "set_texture_stage_state" && c.args[0] == 0 && c.args[1] == gfx::D3DTSS_COLORARG1 &&
                 c.args[2] == (gfx::D3DTA_TEXTURE | gfx::D3DTA_ALPHAREPLICATE);
        return n;
    };
    frame();
    EXPECT_EQ(replicated_alpha_draws(), 0u);
    click(client_left() + 10, client_top() + 16 * 2 + 8);  // Alpha
    EXPECT_TRUE(editor::state().texture_alpha);
    device.forget_calls();
    frame();
    EXPECT_GT(replicated_alpha_draws(), 0u);
    click(client_left() + 10, client_top() + 16 + 8);  // Color
    EXPECT_FALSE(editor::state().texture_alpha);
    device.forget_calls();
    frame();
    EXPECT_EQ(replicated_alpha_draws(), 0u);
}

// A texture larger than the panel is shown 1:1 at first: the panel's content reaches past
// its edges, and a left drag on the picture moves it (the panel scrolls). Fit scales it
// into the panel, keeping its shape; 1:1 brings the full size back.
TEST_F(PreviewPanelTest, LargeTexturesShowOneToOneWithPanningOrFitted) {
    auto drag = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
        frame({.x = x, .y = y, .press = 1});
        frame({.dx = dx, .dy = dy});
        frame({.release = 1});
    };
    set_image_size(1024, 512);
    preview({kFlat});
    frame({.x = client_left() + 200, .y = client_top() + 100});
    EXPECT_FALSE(editor::state().texture_fit);
    EXPECT_EQ(render().content_width, 64 + 1024);
    EXPECT_EQ(render().content_height, 512);
    drag(client_left() + 20, client_top() + 100, -50, 0);  // under the buttons: no move
    EXPECT_EQ(render().scroll_x, 0);
    drag(client_left() + 200, client_top() + 100, -300, -40);  // on the picture
    EXPECT_EQ(render().scroll_x, 300);
    EXPECT_EQ(render().scroll_y, 40);

    render().scroll_x = render().scroll_y = 0;
    click(client_left() + 10, client_top() + 16 * 4 + 8);  // Fit
    EXPECT_TRUE(editor::state().texture_fit);
    frame();
    // 333 pixels of room beside the buttons: 333 x 166, the texture's 2:1 shape.
    EXPECT_EQ(render().content_width, 64 + 333);
    EXPECT_EQ(render().content_height, 166);
    EXPECT_LE(render().content_height, render().height - 18);
    click(client_left() + 10, client_top() + 16 * 3 + 8);  // 1:1
    EXPECT_FALSE(editor::state().texture_fit);
    frame();
    EXPECT_EQ(render().content_width, 64 + 1024);
}

// The camera flies while the panel has the focus (the mouse over it), not otherwise.
TEST_F(PreviewPanelTest, CameraFliesWhenFocused) {
    preview({kPlane});
    const PreviewCamera& camera = editor::state().settings.camera;
    held_keys = "W";
    frame({.x = client_left() + 100, .y = client_top() + 100, .press = 1});
    shell().frame_time = 0.5f;
    frame();
    EXPECT_FLOAT_EQ(camera.z, -5.0f + 4.0f);
    frame({.release = 1});
    frame({.x = 1000, .y = 700, .press = 1});
    frame();
    EXPECT_FLOAT_EQ(camera.z, -1.0f);
    frame({.release = 1});
    held_keys = "E";
    frame({.x = client_left() + 100, .y = client_top() + 100});
    EXPECT_FLOAT_EQ(camera.z, -5.0f);
}

}  // namespace
