// The rules of a page's grid, apart from drawing: where an operator may stand, placing a
// new one at the insertion cursor, selecting with a rectangle, moving and resizing the
// selection, width keys and scrolling the grid panel to a cell.
//
// A cell is 16 x 16 pixels and the grid 80 x 80 cells; an operator needs x >= 0,
// 0 <= y <= 78, width >= 2 and x + width <= 79, and shares no cell of its row with
// another operator. Every change ends with relink_document.
#pragma once
#include <cstdint>

#include "document/page.h"

namespace editor {

constexpr int32_t kCellPixels = 16;
constexpr int32_t kGridCells = 80;

// Inside the usable cells (rows 0..78, columns 0..78)? In 64 bits, so that places read
// from a file and moved by a drag cannot overflow.
bool cells_usable(int64_t x, int64_t y, int64_t width);
// Does [x, x + width) in row y meet any operator of the page other than `self`?
bool row_taken(const OperatorPage& page, const Operator* self, int64_t x, int64_t y, int64_t width);

// Puts op (already appended to the page) at the cursor. If it fits, the cursor moves one
// row down, so that the next operator takes this one as its input; otherwise op is
// removed again. True when op stays.
bool place_operator(OperatorPage& page, Operator* op);

// Normalises the page view's selection rectangle (corner 0 the smaller) and selects the
// operators that meet it, deselecting all others.
void select_rectangle(OperatorPage& page);

// Moves and resizes every selected operator by the view's drag offsets, all or nothing:
// a place off the grid, a width below 2 or an overlap with an operator that stays (or,
// when resizing, with another selected one's new place) refuses the whole drag. True when
// applied.
bool apply_drag(OperatorPage& page);

// Gives every selected operator the width where it fits; the others keep theirs.
void set_selection_width(OperatorPage& page, int32_t width);

// Scrolls the panel being drawn just enough to show the cell (taken into the grid) and,
// when no mouse button is held, puts the mouse on the cell's centre. Outside a panel body
// it does nothing.
void scroll_to_cell(int64_t cx, int64_t cy);

// One cell per 12 pixels of accumulated mouse motion (over 5 one way, under -6 the
// other); the remainder stays in `motion`. Returns the cells.
int32_t take_cells(int32_t& motion);

}  // namespace editor
