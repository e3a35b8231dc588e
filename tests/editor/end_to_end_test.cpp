// The README's first demo, built the way a user builds it, with the mouse and keys on the
// real panels (headless OpenGL, 1024x768): a page, a texture column feeding a material, a
// mesh column feeding a model, both joined by a MatLink, a camera, a light, and an engine
// whose script is typed into the text editor and compiled; the engine plays in the
// preview, showing the texture on the lit plane; Save writes work.opg in the working
// folder and Load brings back the same document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell.h"
#include "document/project_file.h"
#include "editor/editor_fixture.h"
#include "editor/editor_screen.h"
#include "operators/scene/engine_operators.h"
#include "operators/scene/scene_operators.h"
#include "operators/texture/texture_noise.h"
#include "script/convert.h"

namespace {

using editor_test::cell_x;
using editor_test::cell_y;

struct Placed {
    uint32_t type;
    int32_t x, y, width;
    bool operator==(const Placed&) const = default;
};

class EndToEnd : public editor_test::EditorScreenOn<gfx::GlDevice> {
protected:
    EndToEnd() : EditorScreenOn(ui_test::headless_device()) {}
    void SetUp() override {
        EditorScreenOn::SetUp();
        texture_tables();
        render_host().create_vertex_shader = create_vertex_shader;
        render_host().frame_counter = &shell().frame_counter;
    }

    void key(uint32_t vk, uint32_t ch = 0) { frame({.key = vk, .ch = ch}); }
    // A family key in the grid opens the add menu (shown from the next frame on); the
    // letter of a label adds that operator.
    void add(char family, char letter) {
        key(uint32_t(family));
        frame();
        key(uint32_t(letter));
    }
    void click_cell(int32_t cx, int32_t cy) { click(cell_x(cx), cell_y(cy)); }
    void type_text(const std::string& text) {
        for (char c : text) key(c == '\n' ? uint32_t(window::VK_RETURN) : 0xBAu, c == '\n' ? 0 : uint32_t(uint8_t(c)));
    }
    // A parameter row's field or button: the panel's rows are 16 pixels high.
    static int32_t param_y(int row) { return editor_test::kParamsTop + 16 * row + 8; }
    static int32_t param_x(int32_t offset) { return editor_test::kParamsLeft + offset + 10; }
    // A choice button with more than two values opens "Select"; the value is clicked there
    // (the popup's first row is the label) and Escape hides the popup again.
    void choose(int tab, int row, int value_index) {
        click(param_x(64 + 32 * tab), param_y(3));  // the tab's button
        click(param_x(64), param_y(row));
        const UiPanel* select = ui_find_panel("Select");
        ASSERT_TRUE(select && !select->hidden);
        click(select->x + 1 + 10, select->y + 17 + 16 * (value_index + 1) + 8);
        frame({.x = select->x + 20, .y = select->y + 40, .key = window::VK_ESCAPE});
        EXPECT_TRUE(select->hidden);
    }
    // Main's file buttons; "Main" comes to the front first (F1), since OpParams covers it.
    void main_button(int32_t x) {
        key(window::VK_F1);
        const UiPanel& main = *ui_find_panel("Main");
        click(main.x + 1 + x, main.y + 17 + 2 * 16 + 8);
    }
    static std::vector<Placed> placed() {
        std::vector<Placed> out;
        for (const auto& op : document().pages.at(0)->operators)
            out.push_back({op->block.type_code, op->x, op->y, op->width});
        return out;
    }
    static std::vector<uint8_t> saved() {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(project_save_bytes(bytes));
        return bytes;
    }

    // The plane in Render's picture shows the Flat's orange (red over green over blue),
    // lit: bright near the foot of the light and darker towards the plane's corners, not
    // one flat colour.
    void expect_textured_and_lit() {
        const UiPanel& render = *ui_find_panel("Render");
        const std::vector<uint32_t> px =
            ui_test::screen_pixels(device, render.x + 1, render.y + 17, render.x + render.width, render.y + render.height);
        int orange = 0, brightest = 0, darkest = 255;
        for (uint32_t p : px) {
            const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
            if (r < 24 || r < g + 8 || g < b + 4) continue;
            ++orange;
            brightest = std::max(brightest, r);
            darkest = std::min(darkest, r);
        }
        EXPECT_GT(orange, 2000);
        EXPECT_GT(brightest, 160);
        EXPECT_GT(brightest - darkest, 40);
    }
};

TEST_F(EndToEnd, BuildPlaySaveLoad) {
    using namespace editor_test;
    start();
    click(kListLeft + 10, kListTop + 2 * 16 + 8);  // "Add"
    click(kListLeft + 20, kListTop + 6 * 16 + 6);  // the new page's button opens its grid
    ASSERT_EQ(document().pages.size(), 1u);

    // Flat, Blur, VidTex, MatPass, Material down one column: each takes the one above.
    click_cell(4, 0);
    add('1', 'F');
    add('1', 'B');
    add('4', 'V');
    add('4', 'P');
    add('4', 'M');
    // Plane, Model, MatLink; the MatLink is widened (D: 8 cells) to take the Material too.
    click_cell(0, 3);
    add('2', 'P');
    add('3', 'O');
    add('3', 'K');
    click_cell(0, 5);
    key('D');
    // A camera and a light, two cells wide (E), beside it.
    click_cell(8, 5);
    add('3', 'C');
    click_cell(8, 5);
    key('E');
    click_cell(10, 5);
    add('3', 'I');
    click_cell(10, 5);
    key('E');
    // The camera steps back, the light comes forward to face the plane (whose normal points
    // at the camera): their Position z typed into the parameter panel.
    click_cell(8, 5);
    type_into(param_x(192), param_y(3), "-3");
    click_cell(10, 5);
    type_into(param_x(192), param_y(3), "-2");
    // The Flat gets a colour (it starts black): its fields are blue, green, red and alpha;
    // green 128 and red 255 make orange.
    click_cell(4, 0);
    type_into(param_x(96), param_y(3), "128");
    type_into(param_x(128), param_y(3), "255");
    // The MatPass binds its VidTex input to stage 0 (Tex: Tex 0 = Pass 1), hands the
    // texture coordinates and the light's diffuse colour on (VS: Color 0 = Diffuse,
    // Texcoord 0 = UV0), and modulates texture by diffuse (PS: TSShader 0).
    click_cell(4, 3);
    choose(1, 5, 9);
    choose(2, 6, 3);
    choose(2, 8, 1);
    click(param_x(64 + 32 * 3), param_y(3));
    type_into(param_x(64), param_y(6), "mxtdd+mxtdd");
    // An Add of the three (F: 12 cells), and the engine under it.
    click_cell(0, 6);
    add('3', 'A');
    click_cell(0, 6);
    key('F');
    click_cell(0, 7);
    add('4', 'E');
    click_cell(0, 7);

    const std::vector<Placed> want = {
        {0x20201, 4, 0, 4}, {0x20209, 4, 1, 4}, {0x40401, 4, 2, 4}, {0x50502, 4, 3, 4},
        {0x50501, 4, 4, 4}, {0x30301, 0, 3, 4}, {0x10005, 0, 4, 4}, {0x10006, 0, 5, 8},
        {0x10007, 8, 5, 2}, {0x10008, 10, 5, 2}, {0x10001, 0, 6, 12}, {0x60601, 0, 7, 4},
    };
    ASSERT_EQ(placed(), want);
    for (const auto& op : document().pages[0]->operators)
        EXPECT_EQ(op->state, STATE_VALID) << std::hex << op->block.type_code;
    const auto& ops = document().pages[0]->operators;
    EXPECT_EQ(params<CameraParams>(ops[8]->block).position[2], -3.0f);
    EXPECT_EQ(params<LightParams>(ops[9]->block).position[2], -2.0f);
    const uint8_t* pass = ops[3]->block.data;
    auto byte_named = [&](const char* name) {
        for (const ParamDescriptor* r = ops[3]->descriptors; r->type != PT_END; ++r)
            if (r->type == PT_HIDDEN && std::strcmp(r->label, name) == 0) return pass[r->block_offset];
        ADD_FAILURE() << name;
        return uint8_t(0);
    };
    EXPECT_EQ(byte_named("txin0"), 32);
    EXPECT_EQ(byte_named("vs_col0"), 16);
    EXPECT_EQ(byte_named("vs_tex0"), 1);
    EXPECT_EQ(byte_named("tss0"), 4);  // modulate
    Operator* engine = document().pages[0]->operators.back().get();
    ASSERT_EQ(editor::state().params_operator, engine);

    type_into(kParamsLeft + 64 + 10, kParamsTop + 16 + 8, ":root");  // the Name field
    EXPECT_STREQ(engine->name, ":root");

    // The script, typed into the text editor that the code row's "Edit" opens.
    click(kParamsLeft + 64 + 10, kParamsTop + 3 * 16 + 8);
    const UiPanel* edit = ui_find_panel("TextEdit");
    ASSERT_NE(edit, nullptr);
    frame({.x = edit->x + 100, .y = edit->y + 100});
    type_text("()\nclear(7, 0);\ngather(0, 0);\ncamera(0, 0);\nfirst_light(0, 0);\nrender(0, -1);\nreturn 2;");
    click(kParamsLeft + 128 + 10, kParamsTop + 3 * 16 + 8);  // "Compile"
    ASSERT_NE(slot_pointer(params<EngineParams>(engine->block).code), nullptr) << "the script did not compile";

    frame({.x = edit->x + 100, .y = edit->y + 100, .key = window::VK_ESCAPE});  // hides the editor
    EXPECT_TRUE(edit->hidden);

    // S over the engine plays it in the preview: the scene in the 2:1 picture, the script's
    // result above it.
    frame({.x = cell_x(1), .y = cell_y(7), .key = 'S'});
    EXPECT_EQ(editor::state().preview_operator, engine);
    frame();
    ui_test::expect_golden(device, "editor/golden/end_to_end_engine", 0, 0, 1024, 768);
    expect_textured_and_lit();


    const std::vector<uint8_t> before = saved();
    main_button(128 + 10);  // "Save"
    ASSERT_TRUE(std::filesystem::exists("work.opg")) << editor::state().status;
    main_button(10);  // "Load"
    EXPECT_EQ(placed(), want);
    EXPECT_EQ(saved(), before);
    Operator* loaded = document().pages[0]->operators.back().get();
    EXPECT_EQ(loaded->state, STATE_VALID);
    EXPECT_NE(slot_pointer(params<EngineParams>(loaded->block).code), nullptr) << "scripts compile on load";

}

}  // namespace
