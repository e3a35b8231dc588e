/*
 * Implements the value field and the one text editor shared by all fields. Each ui_value call
 * compares its field id with the shared edit state to apply a label's grabbed drag, mark a pressed
 * field pending, commit when finish is set, and open a pending field. The frame hooks surround
 * these calls. ui_edit_frame_start hands the frame's key to the edited text. ui_edit_end_on_press
 * and Enter set finish so the edited field parses on its next draw. ui_edit_frame_end drops a
 * field that was not drawn.
 */
#include "ui/ui_value.h"

#include "platform/shell/shell_state.h"
#include "platform/window/keys.h"
#include "ui/ui_draw.h"
#include "ui/ui_font.h"
#include "ui/ui_widgets.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kFieldFill = 0xFF323232, kFieldHot = 0xFF646464;
constexpr uint32_t kValueText = 0xFFFFFFFF, kEditedText = 0xFF00FF00;
constexpr uint32_t kSelectedText = 0xFF000000;  // on the edited colour

UiEditState& edit() { return ui_state().edit; }

// The buffer is emptied first, so an adapter that writes nothing leaves empty text. The last byte
// is forced to 0, and the cursor ends after the text.
void load_text(void* data, UiValueAdapter adapter, bool select_all) {
    UiEditState& e = edit();
    e.text[0] = 0;
    adapter(data, UI_FORMAT, e.text);
    e.text[kUiEditCapacity - 1] = 0;
    e.length = e.cursor = int32_t(std::strlen(e.text));
    e.all_selected = select_all;
}

// The move takes length - at bytes, the terminator included: in "abc", erasing at 1 moves "c" and
// the 0 down to give "ac".
void erase_at(int32_t at) {
    UiEditState& e = edit();
    if (at < 0 || at >= e.length) return;
    std::memmove(e.text + at, e.text + at + 1, size_t(e.length - at));
    --e.length;
}

void clear_text() {
    UiEditState& e = edit();
    e.text[0] = 0;
    e.length = e.cursor = 0;
    e.all_selected = false;
}

// The first typed character replaces a whole-text selection. One byte stays for the terminator, so
// characters past 1023 are dropped.
void insert_at_cursor(char c) {
    UiEditState& e = edit();
    if (e.all_selected) clear_text();
    if (e.length >= kUiEditCapacity - 1) return;
    std::memmove(e.text + e.cursor + 1, e.text + e.cursor, size_t(e.length - e.cursor + 1));
    e.text[e.cursor++] = c;
    ++e.length;
}

// The cursor keys end a whole-text selection: Left and Home go to its start, Right and
// End to its end.
bool move_key(uint32_t key) {
    using namespace window;
    UiEditState& e = edit();
    if (e.all_selected) {
        e.all_selected = false;
        e.cursor = (key == VK_LEFT || key == VK_HOME) ? 0 : e.length;
        return true;
    }
    switch (key) {
    case VK_LEFT: if (e.cursor > 0) --e.cursor; break;
    case VK_RIGHT: if (e.cursor < e.length) ++e.cursor; break;
    case VK_HOME:
        while (e.cursor > 0 && e.text[e.cursor - 1] != '\n') --e.cursor;
        break;
    // Only End reaches here: the cursor goes to the next line break or the end of the text.
    default:
        while (e.cursor < e.length && e.text[e.cursor] != '\n') ++e.cursor;
        break;
    }
    return true;
}

// One line-editing key; false when the key is not one of them.
bool edit_key(uint32_t key) {
    using namespace window;
    UiEditState& e = edit();
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END: return move_key(key);
    case VK_BACK:
        if (e.all_selected) clear_text();
        else if (e.cursor > 0) erase_at(--e.cursor);
        return true;
    case VK_DELETE:
        if (e.all_selected) clear_text();
        else erase_at(e.cursor);
        return true;
    // Enter commits and ends editing; the field parses its text when it is drawn.
    case VK_RETURN:
        e.finish = true;
        e.pending = {};
        return true;
    // Escape leaves the stored value as it was: the text was never parsed.
    case VK_ESCAPE: ui_edit_cancel(); return true;
    default: return false;
    }
}

// Parses the edited text into the field; a text that says no value leaves the value and
// is reported.
bool parse_text(void* data, UiValueAdapter adapter) {
    UiEditState& e = edit();
    // Only a result above 0 counts as a change, so UI_NOT_PARSED (-1) is reported but changes
    // nothing. The message quotes at most 40 characters.
    const int result = adapter(data, UI_PARSE, e.text);
    if (result == UI_NOT_PARSED && ui_hooks().report) {
        std::string shown(e.text, size_t(std::min<int32_t>(e.length, 40)));
        ui_hooks().report("'" + shown + "' is not a value for this field; it keeps its value");
    }
    return result > 0;
}

void draw_edited_text(int32_t x, int32_t y, int32_t w) {
    const UiEditState& e = edit();
    if (!e.all_selected) {
        // The cursor is drawn as a '|': cursor 2 in "1.5" shows "1.|5".
        draw_text_w(x, y, w, kEditedText, "%.*s|%s", int(e.cursor), e.text, e.text + e.cursor);
        return;
    }
    const int32_t width = font::interface_font().text_width(e.text, size_t(e.length));
    fill_rect(x, y + 1, x + std::min(width + 1, w), y + 13, kEditedText);
    draw_text_w(x, y, w, kSelectedText, "%s", e.text);
}

}  // namespace

UiHooks& ui_hooks() {
    static UiHooks hooks;
    return hooks;
}

void ui_edit_cancel() {
    UiEditState& e = edit();
    e.edited = {};
    e.pending = {};
    e.finish = false;
    e.all_selected = false;
}

// Takes a line-editing key, or else a printable ASCII character (32 to 126), and zeroes it in the
// shell so panels never act on it. With no field edited, nothing is taken.
void ui_edit_frame_start() {
    UiEditState& e = edit();
    e.drawn = false;
    if (!e.edited) return;
    bool handled = edit_key(shell().last_key);
    if (!handled && shell().last_char >= 32 && shell().last_char <= 126) {
        insert_at_cursor(char(shell().last_char));
        handled = true;
    }
    if (handled) {
        shell().last_key = 0;
        shell().last_char = 0;
    }
}

void ui_edit_end_on_press() {
    UiEditState& e = edit();
    e.pending = {};
    e.finish = true;
}

void ui_edit_frame_end() {
    UiEditState& e = edit();
    if (!e.edited || e.drawn) return;
    // Cancelled: the field went away. It must not reopen by itself when it comes back.
    if (e.pending == e.edited) e.pending = {};
    e.edited = {};
}

bool ui_value(void* data, UiValueAdapter adapter) {
    UiState& s = ui_state();
    UiEditState& e = s.edit;
    const UiLayout& l = s.layout;
    const UiFieldId id{data, adapter};
    char scratch[kUiEditCapacity] = {};
    const int32_t w = adapter(data, UI_WIDTH, scratch);
    bool changed = false;

    // A label earlier in the row grabbed this frame's drag. The field drags by that amount through
    // mouse_dx, which is then restored for the next field.
    if (l.grab_dx != 0) {
        const int32_t kept = shell().mouse_dx;
        shell().mouse_dx = l.grab_dx;
        changed |= adapter(data, UI_DRAG, scratch) != 0;
        shell().mouse_dx = kept;
    }
    const bool hot = ui_mouse_in(l.x + 2, l.y + 2, l.x + w - 2, l.y + 14);
    if (hot && (s.input.buttons & 1)) {
        e.pending = id;
        e.finish = true;
        // Typed text is parsed before the drag so the drag starts from it. It is reloaded
        // afterwards to show the dragged value.
        if (shell().mouse_dx != 0) {
            if (e.edited == id) changed |= parse_text(data, adapter);
            changed |= adapter(data, UI_DRAG, scratch) != 0;
            if (e.edited == id) load_text(data, adapter, false);
        }
    }
    // Commits on Enter, on a press elsewhere, or while the button is held on this field. In the
    // held case it reopens below on every frame.
    if (e.edited == id && e.finish) {
        e.edited = {};
        e.finish = false;
        changed |= parse_text(data, adapter);
    }
    // Opens only once no other field is edited; otherwise it waits for that field to commit.
    // Clearing finish keeps this press from committing it.
    if (e.pending == id && !e.edited) {
        e.edited = id;
        load_text(data, adapter, true);
        e.finish = false;
    }

    fill_rect(l.x + 2, l.y + 2, l.x + w - 2, l.y + 14, hot ? kFieldHot : kFieldFill);
    if (e.edited == id) {
        draw_edited_text(l.x + 4, l.y + 1, w - 4);
        e.drawn = true;
    } else {
        adapter(data, UI_FORMAT, scratch);
        scratch[kUiEditCapacity - 1] = 0;
        draw_text_w(l.x + 4, l.y + 1, w - 4, kValueText, "%s", scratch);
    }
    // Advances by the width rounded down to 16: a field 100 wide moves the cursor 96.
    ui_advance(w & 0xF0, 16);
    return changed;
}
