// A small project built the way a user builds it, with the mouse and keys on the real
// panels (headless OpenGL, 1024x768): a page, a texture column feeding a material, a mesh
// column feeding a model, both joined by a MatLink, a camera, and an engine whose script
// is typed into the text editor and compiled; the engine plays in the preview; Save writes
// work.opg in the working folder and Load brings back the same document.
#include <gtest/gtest.h>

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
    // The camera steps back: its Position z typed into the parameter panel.
    click_cell(8, 5);
    type_into(kParamsLeft + 192 + 10, kParamsTop + 3 * 16 + 8, "-3");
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
    const Operator& camera = *document().pages[0]->operators[8];
    EXPECT_EQ(params<CameraParams>(camera.block).position[2], -3.0f);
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
