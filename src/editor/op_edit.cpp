#include "editor/op_edit.h"

#include <algorithm>
#include <vector>

#include "document/linking.h"
#include "document/text_doc.h"
#include "editor/camera_fly.h"
#include "editor/editor_state.h"
#include "editor/grid.h"
#include "platform/shell/shell_state.h"
#include "platform/window/keys.h"
#include "ui/ui_draw.h"
#include "ui/ui_state.h"
#include "ui/ui_widgets.h"

namespace editor {

namespace {

constexpr int32_t kCell = kCellPixels;
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
constexpr int32_t kResizeGrip = 8;  // the last pixels of a box resize instead of moving

enum DragMode { kNoDrag = 0, kRubberBand = 2, kMove = 3, kResize = 4 };

struct Grid {
    OperatorPage& page;
    PageView& view;
    int32_t ox, oy;  // pixel of cell (0, 0)
    bool focus;
};

int32_t mouse_cell(int32_t pixel, int32_t origin) { return (pixel - origin) / kCell; }

// The pixels of `width` cells from (x, y): left, top, and the right end (exclusive). An
// operator read from a file may stand at any int32 cell, so the pixels are kept in a range
// the drawing handles; what lies that far away is clipped anyway.
struct Span {
    int32_t left, top, right;
};
constexpr int64_t kFar = 1 << 20;
Span cells_span(const Grid& g, int64_t x, int64_t y, int64_t width) {
    auto pixel = [](int32_t origin, int64_t cells) {
        return int32_t(std::clamp<int64_t>(origin + kCell * std::clamp<int64_t>(cells, -kFar, kFar), -kFar, kFar));
    };
    return {pixel(g.ox, x), pixel(g.oy, y), pixel(g.ox, x + width)};
}

void draw_operator(const Grid& g, const Operator& op) {
    OperatorDisplay d;
    op.describe(d);
    const Span b = cells_span(g, op.x, op.y, op.width);
    const int32_t x = b.left, y = b.top, w = b.right - b.left - 1;
    draw_box(x, y, w, kCell - 1, d.colour, d.text, op.selected, false);
    const int32_t grip = b.right - 9;
    draw_line(grip, y, grip, y + kCell - 1, kBlack);
    if (d.flags & 1) {
        draw_line(x, y, x + w - 1, y, kRed);
        draw_line(x, y + 1, x + w - 1, y + 1, kRed);
    }
    if (d.extra)
        for (size_t i = 0; i < d.extra->lines.size(); ++i)
            draw_text(x, y + kCell + 12 * int32_t(i), kBlack, "%s", d.extra->lines[i].c_str());
}

// A press or key over an operator's box.
void operator_input(Grid& g, Operator& op) {
    const UiInput& in = ui_state().input;
    const Span b = cells_span(g, op.x, op.y, op.width);
    const int32_t x = b.left, y = b.top, w = b.right - b.left - 1;
    if (!ui_mouse_in(x, y, x + w - 1, y + kCell - 2)) return;
    if ((in.buttons & 1) && g.view.drag_mode == kNoDrag) {
        int32_t* s = g.view.selection;
        s[0] = s[2] = mouse_cell(in.mouse_x, g.ox);
        s[1] = s[3] = mouse_cell(in.mouse_y, g.oy);
        if (!op.selected) select_rectangle(g.page);
        std::fill(std::begin(g.view.drag), std::end(g.view.drag), 0);
        const bool grip = in.mouse_x >= x + w - kResizeGrip;
        g.view.drag_mode = grip || ::key_held('W') ? kResize : kMove;
    }
    if (in.pressed & 1) select_operator(&op, SelectKind::Params);
    if (g.focus && shell().last_key == 'S') {
        select_operator(&op, SelectKind::Preview);
        shell().last_key = 0;
    }
}

// Outlines of the selection at its would-be place; no selected operator may shrink
// below 2 cells. No drag that stays on the grid widens by more than the grid, so the
// raise stops there (an operator read from a file may have any width).
void draw_drag(const Grid& g) {
    int32_t* d = g.view.drag;
    for (const auto& op : g.page.operators)
        if (op->selected) d[2] = int32_t(std::min<int64_t>(std::max<int64_t>(d[2], 2 - int64_t(op->width)), 2 * kGridCells));
    for (const auto& op : g.page.operators) {
        if (!op->selected) continue;
        const Span b = cells_span(g, int64_t(op->x) + d[0], int64_t(op->y) + d[1], int64_t(op->width) + d[2]);
        draw_rect(b.left, b.top, b.right - 2, b.top + kCell - 2, kBlue);
    }
}

// A triangle pointing right.
void draw_cursor(const Grid& g) {
    const int32_t x = g.ox + kCell * g.page.cursor_x, y = g.oy + kCell * g.page.cursor_y;
    draw_line(x, y, x + 15, y + 8, kBlack);
    draw_line(x, y + 15, x + 15, y + 8, kBlack);
    draw_line(x, y, x, y + 15, kBlack);
}

void draw_rubber_band(const Grid& g) {
    const int32_t* s = g.view.selection;
    const int32_t x0 = std::min(s[0], s[2]), x1 = std::max(s[0], s[2]);
    const int32_t y0 = std::min(s[1], s[3]), y1 = std::max(s[1], s[3]);
    draw_rect(g.ox + kCell * x0, g.oy + kCell * y0, g.ox + kCell * x1 + kCell, g.oy + kCell * y1 + kCell, kBlack);
}

int32_t clamp_cell(int32_t c) { return std::clamp(c, 0, kGridCells - 1); }

// The held left button: starts a rubber band on empty grid, or turns mouse motion into
// cells of the drag in progress.
void drag_input(Grid& g) {
    PageView& v = g.view;
    int32_t* s = v.selection;
    int32_t* d = v.drag;
    const UiInput& in = ui_state().input;
    switch (v.drag_mode) {
    case kNoDrag:
        v.drag_mode = kRubberBand;
        s[0] = s[2] = clamp_cell(mouse_cell(in.mouse_x, g.ox));
        s[1] = s[3] = clamp_cell(mouse_cell(in.mouse_y, g.oy));
        break;
    case kRubberBand:
        s[2] = clamp_cell(s[2] + take_cells(shell().mouse_dx));
        s[3] = clamp_cell(s[3] + take_cells(shell().mouse_dy));
        scroll_to_cell(s[2], s[3]);
        break;
    case kMove:
        d[0] += take_cells(shell().mouse_dx);
        d[1] += take_cells(shell().mouse_dy);
        scroll_to_cell(int64_t(s[0]) + d[0] + d[2], int64_t(s[1]) + d[1]);
        break;
    case kResize:
        d[2] += take_cells(shell().mouse_dx);
        shell().mouse_dy = 0;
        scroll_to_cell(int64_t(s[0]) + d[0] + d[2], int64_t(s[1]) + d[1]);
        break;
    default: break;
    }
}

void drag_release(Grid& g) {
    PageView& v = g.view;
    if (v.drag_mode == kRubberBand) {
        scroll_to_cell(v.selection[2], v.selection[3]);
        select_rectangle(g.page);
    } else if (v.drag_mode == kMove || v.drag_mode == kResize) {
        apply_drag(g.page);
    }
    v.drag_mode = kNoDrag;
}

void remove_selection(OperatorPage& page) {
    std::vector<Operator*> doomed;
    for (const auto& op : page.operators)
        if (op->selected) doomed.push_back(op.get());
    for (Operator* op : doomed) page.remove_operator(op);
    relink_document();
}

// The grid's keys; each is consumed, any other is left for other panels.
void key_input(OperatorPage& page) {
    const uint32_t key = shell().last_key;
    switch (key) {
    case window::VK_DELETE: remove_selection(page); break;
    case '1': case '2': case '3': case '4': open_add_menu(page, int(key - '0')); break;
    case 'A': open_add_menu(page, -1); break;
    case 'C': page.copy_selection(); break;
    case 'X':
        page.copy_selection();
        remove_selection(page);
        break;
    case 'V':
        for (const auto& op : page.operators) op->selected = false;
        page.paste();
        break;
    case 'D': set_selection_width(page, 8); break;
    case 'E': set_selection_width(page, 2); break;
    case 'F': set_selection_width(page, 12); break;
    case 'R': set_selection_width(page, 4); break;
    default: return;
    }
    shell().last_key = 0;
}

}  // namespace

void op_edit_panel(void* user_data, int mode, int) {
    if (mode != 1 && mode != 2) return;
    auto* page = static_cast<OperatorPage*>(user_data);
    if (!page) {
        ui_label("No page", 0x80);
        return;
    }
    UiState& s = ui_state();
    UiLayout& l = s.layout;
    Grid g{*page, page_view(*page), l.origin_x, l.origin_y, mode == 1};
    if (g.focus && (s.input.pressed & 1)) {
        page->cursor_x = mouse_cell(s.input.mouse_x, g.ox);
        page->cursor_y = mouse_cell(s.input.mouse_y, g.oy);
    }
    // Indices: a press may open the parameter panel, which changes no page.
    for (size_t i = 0; i < page->operators.size(); ++i) {
        Operator& op = *page->operators[i];
        draw_operator(g, op);
        operator_input(g, op);
    }
    if (g.view.drag_mode == kMove || g.view.drag_mode == kResize) draw_drag(g);
    draw_cursor(g);
    if (g.view.drag_mode == kRubberBand && g.focus) draw_rubber_band(g);
    l.max_x = std::max(l.max_x, g.ox + kGridCells * kCell);
    l.max_y = std::max(l.max_y, g.oy + kGridCells * kCell);
    if (!g.focus) return;
    if (s.input.buttons & 1)
        drag_input(g);
    else
        drag_release(g);
    key_input(*page);
}

}  // namespace editor
