#include "editor/panels.h"

#include "document/page.h"
#include "editor/add_menu.h"
#include "editor/editor_state.h"
#include "editor/parameter_panel.h"
#include "ui/ui_panel.h"
#include "ui/ui_value.h"

namespace editor {

namespace {

void forget_operator(Operator* op) { ui_forget(op); }

// A page goes with its operators; a Load that replaces the document destroys them without
// removing them one by one, so the panels forget each here.
void forget_page(OperatorPage* page) {
    for (const auto& op : page->operators) ui_forget(op.get());
    ui_forget(page);
}

void open_params_panel(Operator* op) { ui_open_panel(op, params_panel, "OpParams", nullptr, nullptr); }

// Modal from the moment it opens, so that the keys of the next frame already go to it.
void open_add_panel(OperatorPage* page) {
    if (UiPanel* menu = ui_open_panel(page, add_menu_panel, "AddOp", nullptr, nullptr)) menu->on_top = menu->modal = true;
}

}  // namespace

void install_panels() {
    PanelHooks& hooks = panel_hooks();
    hooks.forget_operator = forget_operator;
    hooks.forget_page = forget_page;
    hooks.detach_panels = forget_operator;
    hooks.open_params_panel = open_params_panel;
    hooks.open_add_menu = open_add_panel;
    // A value field whose typed text is no value says so in the status line.
    ui_hooks().report = [](const std::string& message) { state().status = message; };
}

}  // namespace editor
