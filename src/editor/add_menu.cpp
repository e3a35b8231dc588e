/*
 * Draws the add-operator menu as a modal panel: the always-shown ids, then the ids of the page's
 * family. Each id is a button, and its click or menu letter creates that operator and places it on
 * the page. Digit keys switch the family, and other keys close the panel.
 */
#include "editor/add_menu.h"

#include <memory>

#include "document/page.h"
#include "editor/editor_state.h"
#include "editor/grid.h"
#include "operators/registry.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_state.h"
#include "ui/ui_widgets.h"

namespace editor {

namespace {

constexpr uint32_t kWide = 0x80;

// The menu's order within each family; labels and keys come from the type rows.
constexpr int16_t kAlways[] = {-1, -2, -3, 0};
constexpr int16_t kTexture[] = {513, 515, 518, 514, 516, 517, 519, 520, 521, 522, 523, 524, 525};
constexpr int16_t kMesh[] = {769, 776, 770, 771, 772, 773, 775, 777, 778, 779};
constexpr int16_t kScene[] = {3, 5, 2, 4, 1, 6, 7, 8, 10, 11, 0, -4, -5};
constexpr int16_t kMaterialEngine[] = {1025, 1281, 1282, 0, 1537, 1538};

void add_operator(OperatorPage& page, int16_t id) {
    Operator* made = create_operator(id);
    if (!made) return;
    // When create_operator returns null, nothing is added or placed.
    place_operator(page, page.add(std::unique_ptr<Operator>(made)));
}

}  // namespace

std::span<const int16_t> add_menu_ids(int mode) {
    switch (mode) {
    case 0: return kAlways;
    case 1: return kTexture;
    case 2: return kMesh;
    case 3: return kScene;
    case 4: return kMaterialEngine;
    default: return {};
    }
}

void add_menu_panel(void* user_data, int mode, int) {
    // Only modes 1 and 2 draw. Mode 2 ignores the last key, so only button clicks add operators
    // there.
    if (mode != 1 && mode != 2) return;
    UiPanel& panel = *ui_state().layout.panel;
    panel.on_top = panel.modal = true;
    auto* page = static_cast<OperatorPage*>(user_data);
    if (!page) {
        panel.hidden = true;
        return;
    }
    PageView& view = page_view(*page);
    const uint32_t key = mode == 1 ? shell().last_key : 0;
    int16_t chosen = 0;
    // Each id takes one line, so a 0 and any id without a type or label leave an empty line.
    for (int list : {0, view.add_menu_mode})
        for (int16_t id : add_menu_ids(list)) {
            const OperatorType* type = id ? find_operator_type(id) : nullptr;
            if (type && type->menu_label) {
                if (ui_button(type->menu_label, kWide)) chosen = id;
                const char letter = menu_key(type->menu_label);
                if (letter && uint32_t(letter) == key) chosen = id;
            }
            ui_new_line();
        }
    if (chosen) add_operator(*page, chosen);
    if (!key) return;
    shell().last_key = 0;
    // Example: with family 1 showing, key 3 switches to family 3 and keeps the panel open; key 1,
    // a letter or any other key hides it.
    if (key >= '1' && key <= '4' && int(key - '0') != view.add_menu_mode)
        view.add_menu_mode = int(key - '0');
    else
        panel.hidden = true;
}

}  // namespace editor
