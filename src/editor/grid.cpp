/*
 * Enforces where operators may stand on a page's grid and applies edits to it. Each edit checks
 * that a span of cells lies inside the grid and shares no cell of its row, then places, selects,
 * moves or resizes operators and relinks the document. A drag is held as offsets in the page view
 * and is applied all at once by apply_drag. Checks run in 64 bits, so positions read from a file
 * plus drag offsets cannot overflow. scroll_to_cell keeps the dragged cell in view and, through
 * the host, can move the system cursor along with it.
 */
#include "editor/grid.h"

#include <algorithm>

#include "document/linking.h"
#include "editor/editor_state.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_state.h"

namespace editor {

namespace {

// In 64 bits: an operator read from a file may stand anywhere an int32 reaches.
bool spans_meet(int64_t x0, int64_t w0, int64_t x1, int64_t w1) { return x0 < x1 + w1 && x1 < x0 + w0; }

// Where a selected operator goes under the view's drag.
struct Place {
    int64_t x, y, width;
};
// The drag is three offsets: cells right, cells down and extra width. For example, an op at (10,
// 4) with width 4 and drag {2, -1, 3} goes to (12, 3) with width 7.
Place dragged(const Operator& op, const PageView& v) {
    return {int64_t(op.x) + v.drag[0], int64_t(op.y) + v.drag[1], int64_t(op.width) + v.drag[2]};
}

bool drag_fits(const OperatorPage& page, const Operator& op, const PageView& v) {
    const Place p = dragged(op, v);
    if (!cells_usable(p.x, p.y, p.width)) return false;
    // Mode 4 also changes widths, so each selected operator is checked against the others' new
    // spans as well; a plain move shifts them all by the same offset.
    const bool resizing = v.drag_mode == 4;
    for (const auto& other : page.operators) {
        if (other.get() == &op) continue;
        if (!other->selected) {
            // An unselected operator stays put, so it is compared at its current place.
            if (other->y == p.y && spans_meet(other->x, other->width, p.x, p.width)) return false;
        } else if (resizing) {
            const Place q = dragged(*other, v);
            if (q.y == p.y && spans_meet(q.x, q.width, p.x, p.width)) return false;
        }
    }
    return true;
}

}  // namespace

bool cells_usable(int64_t x, int64_t y, int64_t width) {
    // Row 79 and column 79 lie outside. For example, x 70 with width 9 ends at 79 and fits, but
    // width 10 ends at 80 and does not.
    return x >= 0 && y >= 0 && y <= kGridCells - 2 && width >= 2 && x + width <= kGridCells - 1;
}

bool row_taken(const OperatorPage& page, const Operator* self, int64_t x, int64_t y, int64_t width) {
    return std::any_of(page.operators.begin(), page.operators.end(), [&](const auto& op) {
        return op.get() != self && op->y == y && spans_meet(op->x, op->width, x, width);
    });
}

bool place_operator(OperatorPage& page, Operator* op) {
    op->x = page.cursor_x;
    op->y = page.cursor_y;
    // The new op is passed as self so that it does not collide with itself; when it does not fit
    // it is taken off the page and false is returned.
    const bool fits = cells_usable(op->x, op->y, op->width) && !row_taken(page, op, op->x, op->y, op->width);
    if (fits)
        ++page.cursor_y;
    else
        page.remove_operator(op);
    relink_document();
    return fits;
}

void select_rectangle(OperatorPage& page) {
    int32_t* s = page_view(page).selection;
    // After the swaps, s[0] and s[1] form the top-left corner; the rectangle is inclusive, so its
    // width is s[2] - s[0] + 1, computed in 64 bits.
    if (s[0] > s[2]) std::swap(s[0], s[2]);
    if (s[1] > s[3]) std::swap(s[1], s[3]);
    for (const auto& op : page.operators)
        op->selected = op->y >= s[1] && op->y <= s[3] && spans_meet(op->x, op->width, s[0], int64_t(s[2]) - s[0] + 1);
}

bool apply_drag(OperatorPage& page) {
    const PageView& v = page_view(page);
    // Every selected operator is checked before any of them moves, so a refused drag changes
    // nothing.
    for (const auto& op : page.operators)
        if (op->selected && !drag_fits(page, *op, v)) return false;
    for (const auto& op : page.operators)
        if (op->selected) {
            const Place p = dragged(*op, v);
            op->x = int32_t(p.x);  // inside the grid: checked above
            op->y = int32_t(p.y);
            op->width = int32_t(p.width);
        }
    // Scrolls to the dragged corner plus the width change, the same cell that drag_input scrolls
    // to during the drag.
    scroll_to_cell(int64_t(v.selection[0]) + v.drag[0] + v.drag[2], int64_t(v.selection[1]) + v.drag[1]);
    relink_document();
    return true;
}

void set_selection_width(OperatorPage& page, int32_t width) {
    // Operators are checked one at a time against the page as already changed, so two selected
    // neighbours can block each other depending on their order.
    for (const auto& op : page.operators)
        if (op->selected && cells_usable(op->x, op->y, width) && !row_taken(page, op.get(), op->x, op->y, width))
            op->width = width;
    relink_document();
}

void scroll_to_cell(int64_t cx, int64_t cy) {
    const UiLayout& l = ui_state().layout;
    UiPanel* panel = l.panel;
    if (!panel) return;
    // The cell is clamped to the grid and turned into pixels; for example, cell 85 becomes 79,
    // which is pixel 1264.
    const int32_t px = int32_t(std::clamp<int64_t>(cx, 0, kGridCells - 1)) * kCellPixels;
    const int32_t py = int32_t(std::clamp<int64_t>(cy, 0, kGridCells - 1)) * kCellPixels;
    // The view scrolls right or down until the cell's far edge shows, then left or up if its near
    // edge is hidden, so the near edge wins when the client area is smaller than a cell; negative
    // scrolls are then raised to 0.
    if (px + kCellPixels > panel->scroll_x + l.client_width) panel->scroll_x = px + kCellPixels - l.client_width;
    if (py + kCellPixels > panel->scroll_y + l.client_height) panel->scroll_y = py + kCellPixels - l.client_height;
    if (px < panel->scroll_x) panel->scroll_x = px;
    if (py < panel->scroll_y) panel->scroll_y = py;
    panel->scroll_x = std::max(panel->scroll_x, 0);
    panel->scroll_y = std::max(panel->scroll_y, 0);
    // While any button is held, a drag is under way and the mouse position is left alone.
    if (shell().mouse_buttons) return;
    // Mouse coordinates are relative to the window; the host gets screen coordinates by adding the
    // window's position.
    shell().mouse_x = l.client_left - panel->scroll_x + px + kCellPixels / 2;
    shell().mouse_y = l.client_top - panel->scroll_y + py + kCellPixels / 2;
    if (editor_host().place_cursor)
        editor_host().place_cursor(shell().mouse_x + shell().window_x, shell().mouse_y + shell().window_y);
}

int32_t take_cells(int32_t& motion) {
    int32_t cells = 0;
    // The thresholds are asymmetric: a motion of 30 gives 3 cells and leaves -6, which stays
    // because only motion below -6 counts, while -7 gives -1 cell and leaves 5.
    while (motion > 5) {
        motion -= 12;
        ++cells;
    }
    while (motion < -6) {
        motion += 12;
        --cells;
    }
    return cells;
}

}  // namespace editor
