// Golden images of the page panels on the headless OpenGL device: a grid with a chain, an
// invalid operator, a comment, the selection and the cursor; the add menu; a parameter
// panel with an animation. Glyph edges may move by a FreeType step between builds, hence
// expect_golden's tolerance.
//
// Write them again with
//   CORVANE_UPDATE_GOLDENS=1 ./build/tests/test_editor --gtest_filter='PanelGolden*'
#include <memory>

#include "document/animation.h"
#include "document/linking.h"
#include "document/page.h"
#include "document/text_doc.h"
#include "editor/editor_state.h"
#include "editor/op_edit.h"
#include "operators/registry.h"
#include "ui/ui_harness.h"
#include "ui/ui_panel.h"

namespace editor_test {
namespace {

class PanelGolden : public ::testing::Test {
protected:
    std::unique_ptr<gfx::GlDevice> dev = ui_test::headless_device();
    std::unique_ptr<ui_test::UiHarness> ui;
    OperatorPage* page = nullptr;

    void SetUp() override {
        ASSERT_TRUE(dev);
        ui = std::make_unique<ui_test::UiHarness>(*dev);
        document().reset();
        editor::state().reset();
        page = add_page();
    }
    void TearDown() override {
        document().reset();
        editor::state().reset();
        ui.reset();
    }
    Operator* put(int32_t id, int32_t x, int32_t y, int32_t width, bool selected = false) {
        Operator* op = page->add(std::unique_ptr<Operator>(create_operator(id)));
        op->x = x, op->y = y, op->width = width, op->selected = selected;
        relink_document();
        return op;
    }
    void expect_region(const char* golden, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        ui_test::expect_golden(*dev, std::string("editor/golden/") + golden, x0, y0, x1, y1);
    }
};

TEST_F(PanelGolden, Grid) {
    put(513, 0, 0, 6);
    put(521, 0, 1, 6, true)->set_name("soft");
    put(521, 8, 0, 4);  // no input: invalid
    Operator* note = put(-3, 8, 2, 8);
    row_text(*note, note->descriptors[1])->lines = {"blur the flat", "then glow"};
    page->cursor_x = 1;
    page->cursor_y = 2;
    ui_open_panel(page, editor::op_edit_panel, "OpEdit", nullptr, nullptr);
    ui->frame();
    ui->frame();
    expect_region("grid", 32, 464, 352, 560);
}

TEST_F(PanelGolden, AddMenu) {
    editor::open_add_menu(*page, 2);
    ui->frame();
    ui->frame();
    expect_region("add_menu", 608, 32, 737, 256);
}

TEST_F(PanelGolden, Parameters) {
    Operator* camera = put(7, 0, 0, 4);
    camera->set_name("eye");
    add_animation(*camera, 4);
    editor::select_operator(camera, editor::SelectKind::Params);
    ui->frame();
    ui->frame();
    expect_region("parameters", 735, 32, 1024, 250);
}

}  // namespace
}  // namespace editor_test
