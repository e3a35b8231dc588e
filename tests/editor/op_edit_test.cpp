// The grid panel driven by mouse and keys: the cursor, selecting for the parameter panel
// and the preview, moving, resizing, the rubber band, the keys, and what it draws.
#include "editor/op_edit.h"

#include "editor/camera_fly.h"

#include "document/text_doc.h"
#include "editor_fixture.h"
#include "platform/window/keys.h"
#include "ui/ui_panel.h"

namespace editor_test {
namespace {

// Tests the grid panel by feeding it whole UI frames of mouse motion, presses and keys, then
// reading the page, the view's drag state and the device's fills. The fixture opens "OpEdit" on
// the page and hovers over cell (40, 12), and press_key sends each key from that same spot. Press
// modes show as drag_mode: 3 moves, 4 resizes, 2 draws a rubber band, and 0 means no drag. Drawing
// is checked by finding filled quads of a colour.
constexpr uint32_t kRed = 0xFFFF0000, kBlack = 0xFF000000, kBlue = 0xFF0000FF;

class OpEditTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ui_open_panel(page, editor::op_edit_panel, "OpEdit", nullptr, nullptr);
        // Keys reach the grid only while the mouse is over it, as KeysNeedTheFocusAndOthersAreLeft
        // shows.
        ui.frame({.x = cell_x(40), .y = cell_y(12)});  // the mouse over the grid: focus
    }
    // Every key frame keeps the mouse at the same cell, so the grid keeps the focus between keys.
    void press_key(uint32_t key) { ui.frame({.x = cell_x(40), .y = cell_y(12), .key = key}); }
};

TEST_F(OpEditTest, APressOnEmptyGridPutsTheCursor) {
    ui.click(cell_x(7) + 7, cell_y(3) - 8);  // the cell's last column and first row
    EXPECT_EQ(page->cursor_x, 7);
    EXPECT_EQ(page->cursor_y, 3);
}

TEST_F(OpEditTest, APressOnAnOperatorSelectsItAloneAndShowsItsParameters) {
    Operator* a = put(513, 2, 1, 4, false);
    Operator* b = put(513, 8, 1, 4, true);
    ui.click(cell_x(3), cell_y(1));
    EXPECT_EQ(selection(), (std::vector<bool>{true, false}));
    EXPECT_EQ(editor::state().params_operator, a);
    UiPanel* params = ui_find_panel("OpParams");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->user_data, a);
    ui.frame({.x = cell_x(9), .y = cell_y(1), .key = 'S'});  // S over a box plays it
    // The preview changes while params_operator stays on a.
    EXPECT_EQ(editor::state().preview_operator, b);
    EXPECT_EQ(editor::state().params_operator, a);
}

TEST_F(OpEditTest, DraggingABoxMovesTheSelectionOneCellPer12Pixels) {
    put(513, 2, 1, 4, true);
    put(513, 6, 1, 4, true);  // moves along although the other is not under the mouse
    ui.frame({.x = cell_x(3), .y = cell_y(1), .press = 1});
    EXPECT_EQ(view().drag_mode, 3);
    // 25 pixels take 2 cells and leave 1; 13 pixels take 1 cell and leave 1.
    ui.frame({.dx = 25, .dy = 13});
    EXPECT_EQ(view().drag[0], 2);
    EXPECT_EQ(view().drag[1], 1);
    ui.frame({.release = 1});
    // Both boxes moved by (2, 1): columns 2 and 6 became 4 and 8, and row 1 became row 2.
    EXPECT_EQ(boxes(), (std::vector<Box>{{4, 2, 4}, {8, 2, 4}}));
    EXPECT_EQ(view().drag_mode, 0);
}

TEST_F(OpEditTest, TheLastEightPixelsOrWHeldResize) {
    struct Case {
        int32_t press_x;
        bool w_held;
        int32_t mode;
        Box after;  // dragged 24 pixels right, then 40 left in another drag
    };
    // The box spans pixels 32 to 95 past kGridLeft. A press 55 pixels into it resizes and a press
    // 54 pixels in moves. Dragging 24 pixels takes 2 cells, so a resize gives width 6 and a move
    // gives column 4.
    const Case cases[] = {
        {kGridLeft + 16 * 2 + 63 - 8, false, 4, {2, 1, 6}},
        {kGridLeft + 16 * 2 + 63 - 9, false, 3, {4, 1, 4}},
        {kGridLeft + 16 * 2 + 4, true, 4, {2, 1, 6}},
    };
    // Static, so that the lambda, which captures nothing, reads each case's value.
    static bool w_held;
    set_key_held_query([](uint32_t vk) { return w_held && vk == 'W'; });
    for (const Case& c : cases) {
        document().reset();
        page = add_page();
        ui_open_panel(page, editor::op_edit_panel, "OpEdit", nullptr, nullptr);
        put(513, 2, 1);
        w_held = c.w_held;
        ui.frame({.x = c.press_x, .y = cell_y(1), .press = 1});
        EXPECT_EQ(view().drag_mode, c.mode);
        ui.frame({.dx = 24});
        ui.frame({.release = 1});
        EXPECT_EQ(boxes(), std::vector<Box>{c.after}) << c.press_x;
    }
    // Cleared so that later tests see no held key.
    set_key_held_query(nullptr);
}

TEST_F(OpEditTest, ResizingNeverShrinksBelowTwoCells) {
    put(513, 2, 1);
    ui.frame({.x = kGridLeft + 16 * 2 + 60, .y = cell_y(1), .press = 1});
    // -60 pixels take -5 cells, which would leave a width of -1.
    ui.frame({.dx = -60});
    ui.frame();
    EXPECT_EQ(view().drag[2], -2);  // raised from -5 when drawn
    ui.frame({.release = 1});
    EXPECT_EQ(boxes(), std::vector<Box>{(Box{2, 1, 2})});
}

TEST_F(OpEditTest, ARubberBandSelectsWhatItMeetsWhicheverWayItIsDrawn) {
    put(513, 0, 3);
    put(513, 6, 4);
    put(513, 3, 5, 2);
    put(513, 2, 6);
    // From (5, 5) up and left to (2, 3).
    ui.frame({.x = cell_x(5), .y = cell_y(5), .press = 1});
    EXPECT_EQ(view().drag_mode, 2);
    // -36 and -24 pixels take -3 and -2 cells, so the band runs from (5, 5) to (2, 3). The black
    // fill is the band drawn while dragging.
    ui.frame({.dx = -36, .dy = -24});
    EXPECT_FALSE(ui_test::fills_of(device, kBlack).empty());
    ui.frame({.release = 1});
    // These are the same operators and rectangle as the first rectangle case in grid_test.
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(view().drag_mode, 0);
}

TEST_F(OpEditTest, DeleteAndCutRemoveTheSelectionAndForgetIt) {
    // The same removal is checked for the Delete key and for X.
    for (uint32_t key : {uint32_t(window::VK_DELETE), uint32_t('X')}) {
        document().reset();
        page = add_page();
        ui_open_panel(page, editor::op_edit_panel, "OpEdit", nullptr, nullptr);
        put(513, 0, 0);
        Operator* kept = put(513, 0, 3);
        Operator* blur = put(521, 0, 4);
        Operator* doomed = put(513, 0, 1, 4, true);
        editor::select_operator(doomed, editor::SelectKind::Params);
        press_key(key);
        ASSERT_EQ(page->operators.size(), 3u);
        EXPECT_EQ(editor::state().params_operator, nullptr);
        EXPECT_EQ(ui_find_panel("OpParams")->user_data, nullptr);
        // The Blur keeps kept as its input once the removed operator is gone. A last_key of 0
        // shows that the key was consumed.
        EXPECT_EQ(blur->inputs[0], kept);
        EXPECT_EQ(shell().last_key, 0u);
    }
    // Only the X pass leaves the clipboard filled.
    EXPECT_NE(document().clipboard.root, nullptr);  // X copied first
}

TEST_F(OpEditTest, CopyAndPastePutTheSelectionAtTheCursorSelected) {
    put(513, 4, 2, 4, true);
    put(521, 4, 3, 6, true);
    press_key('C');
    page->cursor_x = 20;
    page->cursor_y = 10;
    press_key('V');
    // Each copy lands at the cursor with the same offset it had from the first one, so the second
    // sits one row below at (20, 11).
    EXPECT_EQ(boxes(), (std::vector<Box>{{4, 2, 4}, {4, 3, 6}, {20, 10, 4}, {20, 11, 6}}));
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(page->operators[3]->inputs[0], page->operators[2].get());  // relinked
}

TEST_F(OpEditTest, PastingAnEmptyClipboardDeselectsAndAddsNothing) {
    put(513, 4, 2, 4, true);
    press_key('V');
    EXPECT_EQ(page->operators.size(), 1u);
    EXPECT_EQ(selection(), std::vector<bool>{false});
}

TEST_F(OpEditTest, WidthKeys) {
    // The keys apply in order, and each one sets the selected box's width. The unselected box
    // stays at 6.
    const std::pair<uint32_t, int32_t> cases[] = {{'D', 8}, {'E', 2}, {'F', 12}, {'R', 4}};
    put(513, 10, 2, 6, true);
    put(513, 30, 2, 6);
    for (auto [key, width] : cases) {
        press_key(key);
        EXPECT_EQ(boxes(), (std::vector<Box>{{10, 2, width}, {30, 2, 6}})) << char(key);
        EXPECT_EQ(shell().last_key, 0u);
    }
}

TEST_F(OpEditTest, NumberKeysAndAOpenTheAddMenu) {
    // '3' and 'A' both open mode 3. Each menu is hidden so that the next key opens it again.
    const std::pair<uint32_t, int> cases[] = {{'3', 3}, {'A', 3}, {'2', 2}, {'4', 4}, {'1', 1}};
    for (auto [key, mode] : cases) {
        press_key(key);
        UiPanel* menu = ui_find_panel("AddOp");
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->user_data, page);
        EXPECT_EQ(view().add_menu_mode, mode) << char(key);
        menu->hidden = true;
    }
}

// The letter typed in the very next frame goes to the menu, not to the grid.
TEST_F(OpEditTest, TheAddMenuTakesTheKeysFromTheFrameAfterItOpens) {
    put(513, 10, 2, 6, true);
    press_key('1');
    press_key('F');
    // F goes to the menu, which adds a width-4 operator at cursor (0, 0) instead of widening the
    // selection to 12.
    EXPECT_EQ(boxes(), (std::vector<Box>{{10, 2, 6}, {0, 0, 4}}));
}

TEST_F(OpEditTest, KeysNeedTheFocusAndOthersAreLeft) {
    put(513, 10, 2, 6, true);
    // At (2, 2) the mouse is off the grid, so D does nothing. Q is not a grid key.
    ui.frame({.x = 2, .y = 2, .key = 'D'});  // the mouse away from the grid
    EXPECT_EQ(boxes(), std::vector<Box>{(Box{10, 2, 6})});
    press_key('Q');
    EXPECT_EQ(boxes(), std::vector<Box>{(Box{10, 2, 6})});
}

TEST_F(OpEditTest, InvalidOperatorsAreMarkedAndCommentsShowTheirLines) {
    put(521, 2, 1);  // a Blur without input
    Operator* comment = put(-3, 10, 1, 6);
    TextDoc* text = row_text(*comment, comment->descriptors[1]);
    ASSERT_NE(text, nullptr);
    text->lines = {"first", "second"};
    ui.frame();
    const std::vector<ui_test::Quad> red = ui_test::fills_of(device, kRed);
    // The Blur at column 2, row 1 gives two red fills: one starting at pixel (32, 16) past the
    // grid origin and one a pixel lower.
    ASSERT_EQ(red.size(), 2u);
    EXPECT_EQ(red[0].x0, kGridLeft + 32);
    EXPECT_EQ(red[0].y0, kGridTop + 16);
    EXPECT_EQ(red[1].y0, kGridTop + 17);
    // The comment box starts at column 10, which is 160 pixels in. Its lines are drawn from row 2
    // down, 12 pixels apart, with five glyphs for "first" and six for "second".
    const float x = kGridLeft + 160 - 2, y = kGridTop + 32;
    EXPECT_GE(ui_test::glyphs_in(device, kBlack, x, y, x + 96, y + 12), 5u);
    EXPECT_GE(ui_test::glyphs_in(device, kBlack, x, y + 12, x + 96, y + 24), 6u);
}

// Drawn, pressed and dragged without overflowing (the sanitizer build checks).
TEST_F(OpEditTest, OperatorsAtExtremePlacesAreDrawnAndDraggedSafely) {
    // These positions and widths would overflow if added naively; the last box is the only
    // ordinary one.
    put(513, INT32_MAX - 1, 0, INT32_MAX, true);
    put(513, INT32_MIN, 0, INT32_MAX, true);
    put(513, 10, 0, INT32_MIN, true);
    put(513, 2, 1, 4, true);
    ui.frame({.x = cell_x(3), .y = cell_y(1), .press = 1});
    ui.frame({.dx = 12});
    ui.frame();
    ui.frame({.release = 1});
    EXPECT_EQ(boxes()[3], (Box{2, 1, 4}));  // the others cannot move: nothing moves
}

TEST_F(OpEditTest, MovingShowsBlueOutlinesAtTheNewPlace) {
    put(513, 2, 1, 4, true);
    ui.frame({.x = cell_x(3), .y = cell_y(1), .press = 1});
    ui.frame({.dx = 12});
    ui.frame();
    bool found = false;
    // 12 pixels take one cell, so the outline moves from column 2 to column 3, at 48 pixels in on
    // row 1.
    for (const ui_test::Quad& q : ui_test::fills_of(device, kBlue)) found |= q.x0 == kGridLeft + 48 && q.y0 == kGridTop + 16;
    EXPECT_TRUE(found);
    ui.frame({.release = 1});
}

}  // namespace
}  // namespace editor_test
