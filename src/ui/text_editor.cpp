/*
 * Edits a TextDoc's line list from one key and one character per frame and draws it as fixed-pitch
 * text in a scrolling panel. The panel body clamps the cursor, draws the lines near the visible
 * client area and the cursor bar, and reports the content size to the layout. It then applies the
 * frame's input and scrolls to the cursor. column is the cursor's position, while desired_column
 * is what vertical moves aim for across shorter lines.
 */
#include "ui/text_editor.h"

#include "platform/shell/shell_state.h"
#include "platform/window/keys.h"
#include "ui/ui_draw.h"
#include "ui/ui_state.h"
#include "ui/ui_widgets.h"

#include <algorithm>

namespace {

constexpr uint32_t kCursorColour = 0xFF00FF00;

// doc.line must index an existing line; every caller runs text_clamp_cursor first.
int line_length(const TextDoc& doc) { return int(doc.lines[size_t(doc.line)].size()); }

// Horizontal moves and edits reset both fields, so the next vertical move aims at the new column.
void set_column(TextDoc& doc, int column) { doc.column = doc.desired_column = column; }

void navigate(TextDoc& doc, uint32_t key) {
    using namespace window;
    const int last = int(doc.lines.size()) - 1;
    switch (key) {
    case VK_LEFT:
        if (doc.column > 0) set_column(doc, doc.column - 1);
        else if (doc.line > 0) --doc.line, set_column(doc, line_length(doc));
        break;
    case VK_RIGHT:
        if (doc.column < line_length(doc)) set_column(doc, doc.column + 1);
        else if (doc.line < last) ++doc.line, set_column(doc, 0);
        break;
    case VK_UP:
        if (doc.line > 0) --doc.line;
        // Vertical moves keep desired_column: moving from column 10 through a 3-character line to
        // a longer one lands on 3, then 10 again.
        doc.column = std::min(doc.desired_column, line_length(doc));
        break;
    case VK_DOWN:
        if (doc.line < last) ++doc.line;
        doc.column = std::min(doc.desired_column, line_length(doc));
        break;
    case VK_HOME: set_column(doc, 0); break;
    case VK_END: set_column(doc, line_length(doc)); break;
    default: break;
    }
}

// Deletes the character at the cursor; at the end of a line the next line joins it.
void delete_at_cursor(TextDoc& doc) {
    std::string& line = doc.lines[size_t(doc.line)];
    if (doc.column < int(line.size())) {
        line.erase(size_t(doc.column), 1);
    } else if (doc.line + 1 < int(doc.lines.size())) {
        line += doc.lines[size_t(doc.line) + 1];
        doc.lines.erase(doc.lines.begin() + doc.line + 1);
    }
}

void edit(TextDoc& doc, uint32_t key) {
    using namespace window;
    switch (key) {
    case VK_RETURN: {
        std::string& line = doc.lines[size_t(doc.line)];
        // Enter splits the line at the cursor: the text after it becomes a new line below, and the
        // cursor moves to that line's start.
        std::string rest = line.substr(size_t(doc.column));
        line.erase(size_t(doc.column));
        doc.lines.insert(doc.lines.begin() + doc.line + 1, std::move(rest));
        ++doc.line;
        set_column(doc, 0);
        break;
    }
    case VK_DELETE: delete_at_cursor(doc); break;
    case VK_BACK:
        // Backspace steps left, wrapping to the end of the previous line at column 0, then deletes
        // there; at a line start this joins the two lines.
        if (doc.column > 0) {
            set_column(doc, doc.column - 1);
            delete_at_cursor(doc);
        } else if (doc.line > 0) {
            --doc.line;
            set_column(doc, line_length(doc));
            delete_at_cursor(doc);
        }
        break;
    default: break;
    }
}

// Scrolls the panel so that the cursor's cell is inside the client rectangle.
void keep_cursor_visible(const TextDoc& doc, UiPanel& panel, const UiLayout& l) {
    const int32_t top = doc.line * kTextCellHeight, bottom = top + kTextCellHeight;
    // The cursor bar is 2 pixels wide.
    const int32_t left = doc.column * kTextCellWidth, right = left + 2;
    // The far-edge check runs after the near one, so a cell larger than the client area ends up
    // aligned to its bottom and right.
    if (top < panel.scroll_y) panel.scroll_y = top;
    if (bottom > panel.scroll_y + l.client_height) panel.scroll_y = bottom - l.client_height;
    if (left < panel.scroll_x) panel.scroll_x = left;
    if (right > panel.scroll_x + l.client_width) panel.scroll_x = right - l.client_width;
}

}  // namespace

void text_clamp_cursor(TextDoc& doc) {
    // Starting again from desired_column lets the column return to its target after the line
    // changes length elsewhere.
    doc.column = doc.desired_column;
    if (doc.lines.empty()) doc.lines.emplace_back();
    // The empty-list guard above keeps the upper bound at least 0, which std::clamp requires.
    doc.line = std::clamp(doc.line, 0, int(doc.lines.size()) - 1);
    doc.column = std::clamp(doc.column, 0, line_length(doc));
}

void text_edit_keys(TextDoc& doc, uint32_t key, uint32_t character) {
    text_clamp_cursor(doc);
    navigate(doc, key);
    // Inserting after navigation places a printable character at the column the key just moved to.
    if (key != 0 && character >= 32 && character <= 126) {
        doc.lines[size_t(doc.line)].insert(size_t(doc.column), 1, char(character));
        set_column(doc, doc.column + 1);
    }
    edit(doc, key);
}

void text_editor_panel(void* user_data, int mode, int) {
    // Mode 1 draws white text and takes keys; mode 2 only draws, in black.
    if (mode != 1 && mode != 2) return;
    UiLayout& l = ui_state().layout;
    auto* doc = static_cast<TextDoc*>(user_data);
    if (!doc) {
        l.panel->hidden = true;
        return;
    }
    text_clamp_cursor(*doc);
    // Lines start at the layout origin, so the panel's scrolling moves the text.
    const int32_t left = l.x, top = l.y;
    const uint32_t colour = mode == 1 ? 0xFFFFFFFF : 0xFF000000;
    // One extra line above and two below the visible range cover partly visible lines; client_top
    // - top of 30 gives first = 30 / 12 - 1 = 1.
    const int32_t first = std::max(0, (l.client_top - top) / kTextCellHeight - 1);
    const int32_t count = int32_t(doc->lines.size());
    const int32_t end = std::min(count, (l.client_top + l.client_height - top) / kTextCellHeight + 2);
    int32_t widest = 0;
    for (const std::string& line : doc->lines) widest = std::max(widest, int32_t(line.size()));
    for (int32_t i = first; i < end; ++i)
        draw_code_text(left, top + kTextCellHeight * i, l.client_left + l.client_width - left,
                       colour, "%s", doc->lines[size_t(i)].c_str());
    fill_rect(left + kTextCellWidth * doc->column, top + kTextCellHeight * doc->line,
              left + kTextCellWidth * doc->column + 2, top + kTextCellHeight * (doc->line + 1),
              kCursorColour);
    // The content size is the widest line plus the cursor width, by all lines plus one pixel; this
    // sets how far the panel can scroll.
    ui_advance(widest * kTextCellWidth + 2, count * kTextCellHeight + 1);

    // Escape returns before the clearing below, so it stays in last_key.
    if (mode != 1 || shell().last_key == window::VK_ESCAPE) return;
    if (shell().last_key || shell().last_char) {
        text_edit_keys(*doc, shell().last_key, shell().last_char);
        keep_cursor_visible(*doc, *l.panel, l);
    }
    // Clearing both after handling them keeps the same input from being applied again on the next
    // frame.
    shell().last_key = 0;
    shell().last_char = 0;
}
