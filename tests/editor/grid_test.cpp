// The grid's rules without drawing: placing at the cursor, selecting with a rectangle,
// moving and resizing the selection all or nothing, width keys, mouse motion to cells and
// scrolling to a cell.
#include "editor/grid.h"

#include "editor_fixture.h"
#include "ui/ui_fixture.h"

namespace editor_test {
namespace {

using editor::apply_drag;
using editor::place_operator;
using editor::select_rectangle;
using editor::set_selection_width;

class GridTest : public EditorTest {};

// A new operator of width 4 at the cursor, with a Flat of width 4 at (10, 5) already there.
TEST_F(GridTest, PlacingAtTheCursorKeepsTheGridAndRefusesOverlaps) {
    struct Case {
        int32_t cx, cy;
        bool placed;
    };
    const Case cases[] = {
        {0, 0, true},     {75, 0, true},   {76, 0, false},  // 76 + 4 reaches column 79
        {0, 78, true},    {0, 79, false},  {-1, 0, false},  {0, -1, false},
        {7, 5, false},    {13, 5, false},  {6, 5, true},    {14, 5, true},  // the Flat's row
        {10, 4, true},    {10, 6, true},
    };
    for (const Case& c : cases) {
        document().reset();
        page = add_page();
        put(513, 10, 5);
        page->cursor_x = c.cx;
        page->cursor_y = c.cy;
        Operator* op = page->add(std::unique_ptr<Operator>(create_operator(521)));
        EXPECT_EQ(place_operator(*page, op), c.placed) << c.cx << "," << c.cy;
        EXPECT_EQ(page->operators.size(), c.placed ? 2u : 1u);
        EXPECT_EQ(page->cursor_y, c.placed ? c.cy + 1 : c.cy);  // the next goes below
        EXPECT_EQ(page->cursor_x, c.cx);
    }
}

TEST_F(GridTest, PlacingBelowAnOperatorMakesItTheInput) {
    Operator* flat = page->add(std::unique_ptr<Operator>(create_operator(513)));
    ASSERT_TRUE(place_operator(*page, flat));
    Operator* blur = page->add(std::unique_ptr<Operator>(create_operator(521)));
    ASSERT_TRUE(place_operator(*page, blur));
    EXPECT_EQ(boxes(), (std::vector<Box>{{0, 0, 4}, {0, 1, 4}}));
    EXPECT_EQ(blur->input_count, 1);
    EXPECT_EQ(blur->inputs[0], flat);
    EXPECT_EQ(blur->state, STATE_VALID);
    EXPECT_EQ(page->cursor_y, 2);
}

// Operators: A (0..3, row 3), B (6..9, row 4), C (3..4, row 5), D (2..5, row 6), E
// (10..13, row 4).
TEST_F(GridTest, ARectangleIsNormalisedAndSelectsWhatItMeets) {
    put(513, 0, 3);
    put(513, 6, 4);
    put(513, 3, 5, 2);
    put(513, 2, 6);
    put(513, 10, 4, 4, true);  // selected before: deselected unless met
    struct Case {
        int32_t x0, y0, x1, y1;
        std::vector<bool> selected;
    };
    const Case cases[] = {
        {5, 5, 2, 3, {true, false, true, false, false}},  // rows 3..5, columns 2..5
        {2, 3, 5, 5, {true, false, true, false, false}},
        {4, 4, 4, 4, {false, false, false, false, false}},
        {9, 4, 10, 4, {false, true, false, false, true}},  // last and first column count
        {0, 0, 79, 79, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        int32_t* s = view().selection;
        s[0] = c.x0, s[1] = c.y0, s[2] = c.x1, s[3] = c.y1;
        select_rectangle(*page);
        EXPECT_EQ(selection(), c.selected) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_LE(s[0], s[2]);
        EXPECT_LE(s[1], s[3]);
    }
}

// Two selected operators side by side in row 2 (4..7 and 8..11), an unselected one at
// 14..17 in row 2, and one at 4..7 in row 4.
TEST_F(GridTest, ADragMovesOrResizesTheWholeSelectionOrNothing) {
    struct Case {
        const char* what;
        int32_t mode, dx, dy, dw;
        bool applied;
    };
    const Case cases[] = {
        {"group one cell right, over each other's places", 3, 1, 0, 0, true},
        {"group onto the unselected one", 3, 3, 0, 0, false},
        {"group onto the row-4 operator", 3, 0, 2, 0, false},
        {"group one row down", 3, 0, 1, 0, true},
        {"group off the left edge", 3, -5, 0, 0, false},
        {"group to the last usable column", 3, 67, 5, 0, true},
        {"group past the last usable column", 3, 68, 5, 0, false},
        {"group to the last row", 3, -4, 76, 0, true},
        {"group past the last row", 3, -4, 77, 0, false},
        {"group above the first row", 3, 0, -3, 0, false},
        {"wider: the left one reaches the right one", 4, 0, 0, 1, false},
        {"narrower", 4, 0, 0, -2, true},
        {"narrower than 2", 4, 0, 0, -3, false},
    };
    for (const Case& c : cases) {
        document().reset();
        page = add_page();
        put(513, 4, 2, 4, true);
        put(513, 8, 2, 4, true);
        put(513, 14, 2);
        put(513, 4, 4);
        const std::vector<Box> before = boxes();
        editor::PageView& v = view();
        v.drag_mode = c.mode;
        v.drag[0] = c.dx, v.drag[1] = c.dy, v.drag[2] = c.dw;
        EXPECT_EQ(apply_drag(*page), c.applied) << c.what;
        std::vector<Box> want = before;
        if (c.applied)
            for (int i : {0, 1}) want[i] = {before[i].x + c.dx, before[i].y + c.dy, before[i].width + c.dw};
        EXPECT_EQ(boxes(), want) << c.what;
    }
}

TEST_F(GridTest, AResizeMayGrowIntoTheRoomASelectedNeighbourLeaves) {
    put(513, 0, 0, 4, true);
    put(513, 6, 0, 4, true);
    view().drag_mode = 4;
    view().drag[2] = 2;  // 0..5 and 6..11
    EXPECT_TRUE(apply_drag(*page));
    EXPECT_EQ(boxes(), (std::vector<Box>{{0, 0, 6}, {6, 0, 6}}));
}

TEST_F(GridTest, AWidthKeyWidensOnlyTheSelectedOperatorsThatFit) {
    struct Case {
        const char* what;
        std::vector<Box> ops;  // all selected except the last
        int32_t width;
        std::vector<int32_t> widths;
    };
    const Case cases[] = {
        {"R at x 60", {{60, 0, 12}, {0, 9, 4}}, 4, {4, 4}},
        {"F at x 70: 70 + 12 reaches 80", {{70, 0, 4}, {0, 9, 4}}, 12, {4, 4}},
        {"D up to column 78", {{71, 0, 4}, {0, 9, 4}}, 8, {8, 4}},
        {"F into the unselected neighbour", {{0, 0, 4}, {10, 0, 4}}, 12, {4, 4}},
        {"E keeps the unselected as they are", {{0, 0, 8}, {0, 1, 8}}, 2, {2, 8}},
        // The left one cannot grow into the right one's current place; the right one can.
        {"D on neighbours", {{0, 1, 4}, {4, 1, 4}, {0, 9, 4}}, 8, {4, 8, 4}},
    };
    for (const Case& c : cases) {
        document().reset();
        page = add_page();
        for (size_t i = 0; i < c.ops.size(); ++i)
            put(513, c.ops[i].x, c.ops[i].y, c.ops[i].width, i + 1 < c.ops.size());
        set_selection_width(*page, c.width);
        std::vector<int32_t> widths;
        for (const auto& op : page->operators) widths.push_back(op->width);
        EXPECT_EQ(widths, c.widths) << c.what;
    }
}

// Places read from a file may be any int32: they are refused, never overflowed.
TEST_F(GridTest, OperatorsAtExtremePlacesAreRefusedSafely) {
    const Box extremes[] = {
        {INT32_MAX - 1, 0, INT32_MAX}, {INT32_MIN, 0, INT32_MAX}, {0, INT32_MAX, 4}, {10, 0, INT32_MIN}, {20, 0, -4},
    };
    for (const Box& b : extremes) put(513, b.x, b.y, b.width, true);
    const std::vector<Box> before = boxes();
    view().drag_mode = 3;
    view().drag[0] = 1;
    EXPECT_FALSE(apply_drag(*page));
    view().drag_mode = 4;
    view().drag[0] = 0;
    view().drag[2] = 2;
    EXPECT_FALSE(apply_drag(*page));
    EXPECT_EQ(boxes(), before);
    set_selection_width(*page, 8);  // only the last two stand where a width of 8 fits
    EXPECT_EQ(boxes(), (std::vector<Box>{before[0], before[1], before[2], {10, 0, 8}, {20, 0, 8}}));
    int32_t* s = view().selection;
    s[0] = 0, s[1] = 0, s[2] = 79, s[3] = 79;
    select_rectangle(*page);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(GridTest, MouseMotionBecomesOneCellPer12PixelsKeepingTheRest) {
    struct Case {
        int32_t motion, cells, rest;
    };
    const Case cases[] = {
        {0, 0, 0}, {5, 0, 5}, {6, 1, -6}, {-6, 0, -6}, {-7, -1, 5}, {12, 1, 0}, {30, 3, -6}, {-30, -2, -6},
    };
    for (const Case& c : cases) {
        int32_t m = c.motion;
        EXPECT_EQ(editor::take_cells(m), c.cells) << c.motion;
        EXPECT_EQ(m, c.rest) << c.motion;
    }
}

// A probe panel of 400 x 400 ("Panel", client 398 x 382 at (101, 117)) calls scroll_to_cell.
class ScrollTest : public ui_test::UiTest {
protected:
    void TearDown() override { editor::editor_host() = {}; }
};

TEST_F(ScrollTest, ScrollingToACellShowsItAndPutsTheMouseOnItsCentre) {
    struct Case {
        int32_t scroll_x, scroll_y, cx, cy, want_x, want_y;
    };
    const Case cases[] = {
        {0, 0, 3, 4, 0, 0},             // visible: no scroll
        {0, 0, 30, 30, 98, 114},        // right and bottom edges brought in just so
        {200, 300, 5, 6, 80, 96},       // left and top edges: the scroll moves to them
        {0, 0, 24, 23, 2, 2},           // the cell ending one pixel beyond
    };
    static int32_t placed_x, placed_y;
    editor::editor_host().place_cursor = [](int32_t x, int32_t y) { placed_x = x, placed_y = y; };
    for (const Case& c : cases) {
        ui_test::Probe probe;
        bool scroll = false;
        probe.body = [&] {
            UiLayout& l = ui_state().layout;
            l.max_x = l.origin_x + 1280;  // the grid's content size
            l.max_y = l.origin_y + 1280;
            if (scroll) editor::scroll_to_cell(c.cx, c.cy);
        };
        UiPanel* panel = open(probe, "Panel");
        ui.frame();
        panel->scroll_x = c.scroll_x;
        panel->scroll_y = c.scroll_y;
        scroll = true;
        shell().window_x = 1000;
        ui.frame();
        EXPECT_EQ(panel->scroll_x, c.want_x) << c.cx << "," << c.cy;
        EXPECT_EQ(panel->scroll_y, c.want_y) << c.cx << "," << c.cy;
        EXPECT_EQ(shell().mouse_x, 101 - c.want_x + 16 * c.cx + 8);
        EXPECT_EQ(shell().mouse_y, 117 - c.want_y + 16 * c.cy + 8);
        EXPECT_EQ(placed_x, shell().mouse_x + 1000);
        EXPECT_EQ(placed_y, shell().mouse_y);
    }
}

TEST_F(ScrollTest, WhileAButtonIsHeldTheMouseStaysFrozen) {
    ui_test::Probe probe;
    open(probe, "Panel");
    ui.frame({.x = 150, .y = 150, .press = 1});
    probe.body = [] { editor::scroll_to_cell(40, 40); };
    ui.frame();
    EXPECT_EQ(shell().mouse_x, 150);
    EXPECT_EQ(shell().mouse_y, 150);
}

}  // namespace
}  // namespace editor_test
