// What the toolkit's drawing puts on the screen (headless OpenGL), how it batches its
// draws (recording device), and golden images of panels.
//
// Golden images: tests/ui/golden/*.png; write them again with
//   CORVANE_UPDATE_GOLDENS=1 ./build/tests/test_ui --gtest_filter='UiGolden*'
#include "ui/ui_fixture.h"
#include "ui/text_editor.h"
#include "ui/ui_choice.h"
#include "ui/ui_draw.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"
#include "ui/value_adapters.h"
#include "platform/window/keys.h"

namespace ui_test {
namespace {

// Opaque colours in 0xAARRGGBB form, matching the pixels screen_pixels returns.
constexpr uint32_t BLACK = 0xFF000000, RED = 0xFFFF0000, BLUE = 0xFF0000FF, WHITE = 0xFFFFFFFF;

// Drawing calls straight onto a small headless screen, one scene per draw().
class UiPixelTest : public ::testing::Test {
protected:
    // A headless device of 64 x 48 pixels; SetUp fails the test if none could be made.
    std::unique_ptr<gfx::GlDevice> dev = headless_device(64, 48);
    void SetUp() override {
        ASSERT_TRUE(dev);
        // Points the shell at this device and screen size, so the drawing calls land on it.
        shell().device = dev.get();
        shell().screen_width = 64;
        shell().screen_height = 48;
    }
    void TearDown() override {
        // Fonts and device resources are reset after each test because they were made for a device
        // that goes away with the fixture.
        font::ui_fonts().reset();
        gfx::device_resources().reset();
    }
    // Clears to black and clips to the whole screen, whose clip corners (63, 47) are inclusive,
    // then runs the body. It flushes the toolkit's batch before the scene ends, so the buffered
    // vertices reach the screen before the pixels are read back.
    template <class F> std::vector<uint32_t> draw(F body) {
        dev->clear(0, nullptr, gfx::D3DCLEAR_TARGET, BLACK, 1.0f, 0);
        dev->begin_scene();
        set_clip(0, 0, 63, 47);
        body();
        ui_flush();
        dev->end_scene();
        return screen_pixels(*dev, 0, 0, 64, 48);
    }
    // The pixels of colour c, as a 64 x 48 mask.
    static std::vector<bool> lit(const std::vector<uint32_t>& px, uint32_t c) {
        std::vector<bool> out(px.size());
        for (size_t i = 0; i < px.size(); ++i) out[i] = px[i] == c;
        return out;
    }
    // Builds an expected mask by asking inside(x, y) for each pixel, row by row, in the order
    // screen_pixels uses.
    template <class F> static std::vector<bool> mask(F inside) {
        std::vector<bool> out(64 * 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) out[size_t(y) * 64 + x] = inside(x, y);
        return out;
    }
};

TEST_F(UiPixelTest, BoxesAndLinesCoverTheirPixelsExactly) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::function<bool(int, int)> want;
    };
    // fill_rect covers x0..x1-1 and y0..y1-1 whatever order the corners come in, while draw_rect,
    // draw_line and set_clip include both ends. The outline of (4, 4, 12, 10) lights x 4..12 and y
    // 4..10, and a clip of (6, 6, 9, 9) leaves a 4 x 4 square.
    const Case cases[] = {
        {"fill_rect: right and bottom excluded", [] { fill_rect(4, 4, 12, 10, RED); },
         [](int x, int y) { return x >= 4 && x < 12 && y >= 4 && y < 10; }},
        {"fill_rect with swapped corners", [] { fill_rect(12, 10, 4, 4, RED); },
         [](int x, int y) { return x >= 4 && x < 12 && y >= 4 && y < 10; }},
        {"draw_rect: a closed outline", [] { draw_rect(4, 4, 12, 10, RED); },
         [](int x, int y) {
             return (x >= 4 && x <= 12 && (y == 4 || y == 10)) || (y >= 4 && y <= 10 && (x == 4 || x == 12));
         }},
        {"a line covers both ends", [] { draw_line(9, 3, 2, 3, RED); },
         [](int x, int y) { return y == 3 && x >= 2 && x <= 9; }},
        {"vertical", [] { draw_line(5, 9, 5, 2, RED); },
         [](int x, int y) { return x == 5 && y >= 2 && y <= 9; }},
        {"slanted", [] { draw_line(20, 20, 23, 23, RED); },
         [](int x, int y) { return x >= 20 && x <= 23 && x - 20 == y - 20; }},
        {"clipped box", [] { set_clip(6, 6, 9, 9); fill_rect(0, 0, 30, 30, RED); },
         [](int x, int y) { return x >= 6 && x <= 9 && y >= 6 && y <= 9; }},
        {"clipped slanted line", [] { set_clip(21, 0, 63, 22); draw_line(20, 20, 23, 23, RED); },
         [](int x, int y) { return x >= 21 && x <= 22 && x - 20 == y - 20; }},
        {"clip off the screen", [] { set_clip(-10, -10, 2, 100); fill_rect(-5, 40, 10, 60, RED); },
         [](int x, int y) { return x >= 0 && x <= 2 && y >= 40; }},
    };
    // The line from (20, 20) to (23, 23), clipped to x 21..63 and y 0..22, keeps only (21, 21) and
    // (22, 22). A clip reaching off the screen is cut at its edges, leaving x 0..2 from y 40 down.
    for (const Case& c : cases) {
        const auto px = draw(c.draw);
        EXPECT_EQ(lit(px, RED), mask(c.want)) << c.what;
    }
}

TEST_F(UiPixelTest, BatchedTextMatchesTheFontsOwnDrawing) {
    const char* text = "Ag|9,W";
    // A width of 30 from x 3 limits the text to x < 33, the same region given to the font's own
    // draw as its clip rectangle.
    const auto batched = draw([&] { draw_text_w(3, 5, 30, WHITE, "%s", text); });
    dev->clear(0, nullptr, gfx::D3DCLEAR_TARGET, BLACK, 1.0f, 0);
    dev->begin_scene();
    // The same text is drawn straight through the font, bypassing the toolkit's batch, for a
    // pixel-for-pixel comparison.
    font::interface_font().draw(*dev, 3, 5, WHITE, text, std::strlen(text), gfx::Rect{0, 0, 33, 48});
    dev->end_scene();
    EXPECT_EQ(batched, screen_pixels(*dev, 0, 0, 64, 48));
    size_t lit_pixels = 0;
    for (uint32_t p : batched) lit_pixels += p != BLACK;
    // More than 20 lit pixels rules out two empty screens matching.
    EXPECT_GT(lit_pixels, 20u);
    // Nothing may pass x 33, the right end of the width given to draw_text_w.
    for (int y = 0; y < 48; ++y)
        for (int x = 33; x < 64; ++x) EXPECT_EQ(batched[size_t(y) * 64 + x], BLACK) << x << "," << y;
}

TEST_F(UiPixelTest, LaterDrawingLandsOnTopAcrossFontsAndFills) {
    // Fills and both fonts keep their order on the screen. The blue fill made after the code text
    // covers the left half entirely, while the code text over the red fill still shows in the top
    // 16 rows of the right half.
    const auto px = draw([] {
        fill_rect(0, 0, 64, 48, RED);
        draw_code_text(0, 0, 64, WHITE, "MMMMMMMM");
        fill_rect(0, 0, 32, 48, BLUE);  // over the code text's left half
        draw_text(40, 20, WHITE, "x");
    });
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(px[size_t(y) * 64 + x], BLUE) << x << "," << y;
    size_t text = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 32; x < 64; ++x) text += px[size_t(y) * 64 + x] != RED;
    EXPECT_GT(text, 20u);  // the right half of the code text
}

TEST_F(UiTest, AFrameIsOneVertexBufferAndADrawPerFontChange) {
    Probe a, b;
    int32_t v = 1;
    a.body = [&] {
        for (int i = 0; i < 20; ++i) {
            // Twenty rows of label, value and button add up to well over 400 primitives.
            ui_label("Label", 0x40);
            ui_value(&v, value_s32);
            ui_button("Button", 0x40);
            ui_new_line();
        }
    };
    b.body = [&] { draw_code_text(ui_state().layout.x, ui_state().layout.y, 100, WHITE, "code"); };
    open(a, "A");
    ui.frame();
    device.forget_calls();
    ui.frame();
    ASSERT_EQ(device.draws.size(), 1u);  // lines, boxes and the interface font's glyphs
    EXPECT_GT(device.draws[0].call.primitive_count, 400u);
    // B at x 600 adds text in the code font after its interface-font frame, so the texture
    // switches exactly once, after A's and B's frames.
    open(b, "B")->x = 600;
    ui.frame();
    device.forget_calls();
    ui.frame();
    // A is drawn first (behind), then B: its frame in the interface font's atlas, its
    // code text in the code font's.
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_NE(device.draws[1].textures[0], device.draws[0].textures[0]);
    for (const auto& d : device.draws) {
        // Both draws use the same vertex buffer and the font's textured vertex format.
        EXPECT_EQ(d.call.vb, device.draws[0].call.vb);
        EXPECT_EQ(d.fvf, font::kTexturedVertexFvf);
    }
    // The states the toolkit changes come back afterwards.
    uint32_t blend = 1;
    // blend starts at 1, so the expectation of 0 holds only if the state was read back as off.
    device.get_render_state(gfx::D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u);
    EXPECT_EQ(device.get_texture(0), nullptr);
}

TEST_F(UiTest, NothingIsDrawnWithoutADevice) {
    Probe a;
    a.body = [] { ui_button("Go", 0x40); };
    open(a, "A");
    // With no device the bodies still run, but nothing reaches the recording device.
    shell().device = nullptr;
    ui.frame();
    EXPECT_EQ(a.calls, 1);
    EXPECT_TRUE(device.draws.empty());
}

// Golden images of panels on the headless device at 1024 x 768.
class UiGolden : public ::testing::Test {
protected:
    std::unique_ptr<gfx::GlDevice> dev = headless_device();
    std::unique_ptr<UiHarness> ui;
    void SetUp() override {
        ASSERT_TRUE(dev);
        ui = std::make_unique<UiHarness>(*dev);
    }
    // Compares the screen region from the panel's corner to one pixel past x + width and y +
    // height with the named golden image.
    void expect_panel(const char* golden, const UiPanel& p) {
        expect_golden(*dev, std::string("ui/golden/") + golden, p.x, p.y, p.x + p.width + 1,
                      p.y + p.height + 1);
    }
};

// The choice list ends with a null label. row_choice's third value is the bit mask the choice
// writes, here the low two bits.
constexpr ChoiceItem kModes[] = {{0, "Add"}, {1, "Sub"}, {2, "Mul"}, {0, nullptr}};
const ParamDescriptor kModeRow = row_choice("Mode", kModes, 0x03);

// One field per value adapter drawn by widgets_body, with the starting values the golden image
// shows.
struct Widgets {
    uint8_t byte = 200;
    uint16_t word = 1234;
    int32_t number = -56;
    uint16_t code = 0x0600;
    float real = 0.25f;
    char name[32] = "Clouds";
    uint8_t stage[9] = {4, 2, 0, 0, 0, 0, 0, 0, 1};
    uint8_t mode = 1;
};

// user_data is the Widgets passed when the panel is opened. Each row is a label followed by
// widgets of one kind; a line and an outline are drawn by hand below the last row.
void widgets_body(void* user_data, int, int) {
    auto& w = *static_cast<Widgets*>(user_data);
    ui_label("Buttons", 0x60);
    ui_button("Normal", 0x50);
    ui_button("Toggled", 0x50 | UI_PRESSED);
    ui_button("Small", 0x40 | UI_SMALL);
    ui_button("On", 0x40 | UI_SMALL | UI_PRESSED);
    ui_new_line();
    ui_label("Integers", 0x60);
    ui_value(&w.byte, value_u8);
    ui_value(&w.word, value_u16);
    ui_value(&w.number, value_s32);
    ui_new_line();
    ui_label("Floats", 0x60);
    ui_value(&w.code, value_f16);
    ui_value(&w.real, value_float);
    ui_new_line();
    ui_label("Name", 0x60);
    ui_value(w.name, value_name);
    ui_new_line();
    ui_label("Stage", 0x60);
    ui_value(w.stage, value_stage);
    ui_new_line();
    ui_label("Mode", 0x60);
    ui_choice(&w.mode, &w, &kModeRow);
    ui_new_line();
    const UiLayout& l = ui_state().layout;
    draw_line(l.x + 4, l.y + 4, l.x + 60, l.y + 30, 0xFFFFFF00);
    draw_rect(l.x + 70, l.y + 4, l.x + 120, l.y + 30, 0xFF00FFFF);
}

TEST_F(UiGolden, APanelWithEveryWidgetKind) {
    Widgets w;
    UiPanel* p = ui_open_panel(&w, widgets_body, "Widgets", nullptr, nullptr);
    // The mouse rests over "Normal", so the golden image shows that button's hot face.
    ui->frame({.x = 220, .y = 125});  // over the "Normal" button
    ui->frame();
    expect_panel("widgets", *p);
}

TEST_F(UiGolden, AValueFieldInTextEditMode) {
    Widgets w;
    UiPanel* p = ui_open_panel(&w, widgets_body, "Widgets", nullptr, nullptr);
    ui->frame();
    // The click selects the whole "1234"; End, Left and "5" then make "12354", with the cursor
    // after the 5.
    ui->click(250, 140);  // the 16-bit field of the "Integers" row, its text selected
    ui->key(window::VK_END);
    ui->key(window::VK_LEFT);
    ui->type("5");
    ui->frame({.x = 300, .y = 300});
    expect_panel("value_edit", *p);
}

TEST_F(UiGolden, TheSelectPopup) {
    Widgets w;
    ui_open_panel(&w, widgets_body, "Widgets", nullptr, nullptr);
    ui->frame();
    // The Mode row has three choices, so the click opens the Select popup rather than toggling.
    ui->click(230, 205);  // the "Mode" choice
    ui->frame({.x = 520, .y = 120});
    UiPanel* select = ui_find_panel("Select");
    ASSERT_NE(select, nullptr);
    expect_panel("select", *select);
}

TEST_F(UiGolden, TheTextEditorWithALongScript) {
    TextDoc doc;
    for (int i = 0; i < 40; ++i) {
        char line[96];
        // Indents of 0, 2, 4 and 6 spaces in turn and lines longer than the panel is wide put both
        // indentation and lines cut at the right side into the image.
        std::snprintf(line, sizeof line, "%*sX%d = SIN(A * %d.5) + COS(B / %d); // a line longer than the panel is wide",
                      (i % 4) * 2, "", i, i, i + 1);
        doc.lines.push_back(line);
    }
    doc.line = 5;
    doc.desired_column = 12;
    int op = 0;
    UiPanel* p = ui_open_panel(&doc, text_editor_panel, "TextEdit", &op, nullptr);
    ui->frame({.x = 300, .y = 300});
    ui->frame();
    expect_panel("text_editor", *p);
}

}  // namespace
}  // namespace ui_test
