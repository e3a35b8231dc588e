#include "ui/ui_value.h"

#include "platform/shell/shell_state.h"
#include "platform/window/keys.h"
#include "ui/ui_draw.h"
#include "ui/ui_widgets.h"

#include <cstring>

namespace {

constexpr uint32_t kFieldFill = 0xFF323232, kFieldHot = 0xFF646464;
constexpr uint32_t kValueText = 0xFFFFFFFF, kEditedText = 0xFF00FF00;

UiEditState& edit() { return ui_state().edit; }

void load_text(void* data, UiValueAdapter adapter) {
    UiEditState& e = edit();
    e.text[0] = 0;
    adapter(data, UI_FORMAT, e.text);
    e.text[kUiEditCapacity - 1] = 0;
    e.length = e.cursor = int32_t(std::strlen(e.text));
}

void erase_at(int32_t at) {
    UiEditState& e = edit();
    if (at < 0 || at >= e.length) return;
    std::memmove(e.text + at, e.text + at + 1, size_t(e.length - at));
    --e.length;
}

void insert_at_cursor(char c) {
    UiEditState& e = edit();
    if (e.length >= kUiEditCapacity - 1) return;
    std::memmove(e.text + e.cursor + 1, e.text + e.cursor, size_t(e.length - e.cursor + 1));
    e.text[e.cursor++] = c;
    ++e.length;
}

// One line-editing key; false when the key is not one of them.
bool edit_key(uint32_t key) {
    using namespace window;
    UiEditState& e = edit();
    switch (key) {
    case VK_LEFT: if (e.cursor > 0) --e.cursor; return true;
    case VK_RIGHT: if (e.cursor < e.length) ++e.cursor; return true;
    case VK_HOME:
        while (e.cursor > 0 && e.text[e.cursor - 1] != '\n') --e.cursor;
        return true;
    case VK_END:
        while (e.cursor < e.length && e.text[e.cursor] != '\n') ++e.cursor;
        return true;
    case VK_BACK:
        if (e.cursor > 0) erase_at(--e.cursor);
        return true;
    case VK_DELETE: erase_at(e.cursor); return true;
    case VK_RETURN: e.finish = true; return true;
    default: return false;
    }
}

}  // namespace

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
        if (shell().mouse_dx != 0) {
            if (e.edited == id) changed |= adapter(data, UI_PARSE, e.text) != 0;
            changed |= adapter(data, UI_DRAG, scratch) != 0;
            if (e.edited == id) load_text(data, adapter);
        }
    }
    if (e.edited == id && e.finish) {
        e.edited = {};
        e.finish = false;
        changed |= adapter(data, UI_PARSE, e.text) != 0;
    }
    if (e.pending == id && !e.edited) {
        e.edited = id;
        load_text(data, adapter);
        e.finish = false;
    }

    fill_rect(l.x + 2, l.y + 2, l.x + w - 2, l.y + 14, hot ? kFieldHot : kFieldFill);
    if (e.edited == id) {
        draw_text_w(l.x + 4, l.y + 1, w - 4, kEditedText, "%.*s|%s", int(e.cursor), e.text,
                    e.text + e.cursor);
        e.drawn = true;
    } else {
        adapter(data, UI_FORMAT, scratch);
        scratch[kUiEditCapacity - 1] = 0;
        draw_text_w(l.x + 4, l.y + 1, w - 4, kValueText, "%s", scratch);
    }
    ui_advance(w & 0xF0, 16);
    return changed;
}
