/*
 * Runs the options dialog's keyboard and mouse behaviour over the controls built from the option
 * table, keeping focus, the pressed control, the open drop-down and its highlighted item as
 * members. handle routes each message; keys and clicks end in activate or select, which change
 * settings through dialog_command and keep its returned result, while Escape and a close set
 * kDialogClosed directly. Buttons act on a release over the pressed control; a drop-down acts on
 * press.
 */
#include "app/options_ui.h"

#include "platform/window/keys.h"

namespace {
bool inside(const DialogControl& c, int32_t x, int32_t y, int32_t h) {
    return x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + h;
}
}  // namespace

OptionsUi::OptionsUi() {
    // Focus starts on the default button, so an immediate Space or Return means Start.
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].default_button) focus = static_cast<int>(i);
}

int32_t OptionsUi::selected(const DialogControl& c) const {
    return c.row ? *static_cast<const int32_t*>(c.row->value) : 0;
}

bool OptionsUi::checked(const DialogControl& c) const {
    return c.row && *static_cast<const bool*>(c.row->value);
}

bool OptionsUi::interactive(int i) const { return controls[i].type != DialogControl::Static; }

int OptionsUi::control_at(int32_t x, int32_t y) const {
    for (size_t i = 0; i < controls.size(); ++i) {
        const DialogControl& c = controls[i];
        // A drop-down is hit only on its field row; its h of 100 spans the list, which
        // list_item_at handles.
        const int32_t h = c.type == DialogControl::DropDown ? kFieldHeight : c.h;
        if (interactive(static_cast<int>(i)) && inside(c, x, y, h)) return static_cast<int>(i);
    }
    return -1;
}

bool OptionsUi::list_item_at(int list, int32_t x, int32_t y, int& item) const {
    const DialogControl& c = controls[list];
    const int32_t top = c.y + kFieldHeight;
    const int32_t n = static_cast<int32_t>(c.items.size());
    if (x < c.x || x >= c.x + c.w || y < top || y >= top + n * kItemHeight) return false;
    // For example, a y of top + 2 * kItemHeight + 1 gives item 2.
    item = (y - top) / kItemHeight;
    return true;
}

void OptionsUi::move_focus(int step) {
    const int n = static_cast<int>(controls.size());
    int i = focus < 0 ? 0 : focus;
    for (int k = 0; k < n; ++k) {
        // Adding n before the modulo keeps a step of -1 from going negative at index 0; the loop
        // gives up after n tries.
        i = (i + step + n) % n;
        if (interactive(i)) break;
    }
    focus = i;
}

void OptionsUi::select(int list, int item) {
    // Out-of-range items are ignored, so Up on the first entry or Down on the last keeps the
    // selection.
    if (item < 0 || item >= static_cast<int>(controls[list].items.size())) return;
    result = dialog_command(controls[list].id, item, result);
}

// A click or Space on a control: check boxes toggle, buttons end the dialog, the
// drop-down opens or closes its list.
void OptionsUi::activate(int i) {
    const DialogControl& c = controls[i];
    if (c.type == DialogControl::DropDown) {
        open_list = open_list == i ? -1 : i;
        hot_item = selected(c);
        return;
    }
    result = dialog_command(c.id, 0, result);
}

void OptionsUi::key(uint32_t vk) {
    using namespace window;
    if (open_list >= 0) {
        // While a list is open, keys only move or choose its highlight; Return, Space, Escape and
        // Tab close it, and none reaches focus or the dialog.
        const int n = static_cast<int>(controls[open_list].items.size());
        if (vk == VK_UP && hot_item > 0) --hot_item;
        if (vk == VK_DOWN && hot_item + 1 < n) ++hot_item;
        if (vk == VK_RETURN || vk == VK_SPACE) select(open_list, hot_item);
        if (vk == VK_RETURN || vk == VK_SPACE || vk == VK_ESCAPE || vk == VK_TAB) open_list = -1;
        return;
    }
    const bool on_list = focus >= 0 && controls[focus].type == DialogControl::DropDown;
    switch (vk) {
    case VK_TAB: move_focus(shift ? -1 : 1); break;
    case VK_SPACE:
        if (focus >= 0) activate(focus);
        break;
    case VK_RETURN:
        // The focused button, else the default button.
        if (focus >= 0 && controls[focus].type == DialogControl::Button)
            activate(focus);
        else
            result = dialog_command(kStartButtonId, 0, result);
        break;
    case VK_ESCAPE: result = kDialogClosed; break;
    case VK_UP:
    case VK_DOWN:
        if (on_list) select(focus, selected(controls[focus]) + (vk == VK_UP ? -1 : 1));
        else move_focus(vk == VK_UP ? -1 : 1);
        break;
    default: break;
    }
}

void OptionsUi::button_down(int32_t x, int32_t y) {
    int item;
    if (open_list >= 0) {
        if (list_item_at(open_list, x, y, item)) {
            select(open_list, item);
            open_list = -1;
            return;
        }
        const bool on_field = control_at(x, y) == open_list;
        open_list = -1;
        // A click elsewhere closes the list and still acts on whatever it hit.
        if (on_field) return;  // a click on the field closes its list
    }
    pressed = control_at(x, y);
    if (pressed >= 0) focus = pressed;
    if (pressed >= 0 && controls[pressed].type == DialogControl::DropDown) {
        activate(pressed);
        // Drop-downs act on press, so they are not kept as pressed and their release does nothing.
        pressed = -1;
    }
}

void OptionsUi::button_up(int32_t x, int32_t y) {
    const int was = pressed;
    pressed = -1;
    if (was >= 0 && control_at(x, y) == was) activate(was);
}

void OptionsUi::handle(const window::Message& m) {
    using window::Message;
    switch (m.kind) {
    case Message::Close: result = kDialogClosed; break;
    case Message::KeyDown: key(m.key); break;
    case Message::MouseMove:
        mouse_x = m.x;
        mouse_y = m.y;
        // The highlight follows the mouse only over list entries; elsewhere hot_item keeps its
        // value.
        if (open_list >= 0) list_item_at(open_list, m.x, m.y, hot_item);
        break;
    case Message::ButtonDown:
        if (m.key == 1) button_down(m.x, m.y);
        break;
    case Message::ButtonUp:
        if (m.key == 1) button_up(m.x, m.y);
        break;
    default: break;
    }
}
