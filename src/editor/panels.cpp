#include "editor/panels.h"

#include "document/page.h"
#include "editor/add_menu.h"
#include "editor/parameter_panel.h"
#include "ui/ui_panel.h"

namespace editor {

void panels_forget_operator(Operator* op) { ui_forget(op); }

// A page goes with its operators; a Load that replaces the document destroys them without
// removing them one by one, so the panels forget each here.
void panels_forget_page(OperatorPage* page) {
    for (const auto& op : page->operators) ui_forget(op.get());
    ui_forget(page);
}

void open_params_panel(Operator* op) { ui_open_panel(op, params_panel, "OpParams", nullptr, nullptr); }

// Modal from the moment it opens, so that the keys of the next frame already go to it.
void open_add_panel(OperatorPage& page) {
    if (UiPanel* menu = ui_open_panel(&page, add_menu_panel, "AddOp", nullptr, nullptr))
        menu->on_top = menu->modal = true;
}

}  // namespace editor
