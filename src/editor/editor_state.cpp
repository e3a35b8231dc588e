/*
 * Holds the editor's process-wide state and settings in function-local statics and keeps them in
 * step with the document. install_editor registers forget hooks, so an operator or page that the
 * document removes is cleared from the preview, the parameter panel, the text error and the page
 * views. Selection, tab and add-menu lookups all go through the same state, and reset replaces the
 * whole state with a fresh one.
 */
#include "editor/editor_state.h"

#include <algorithm>

#include "document/flt16.h"
#include "editor/edit_history.h"
#include "editor/song_session.h"
#include "editor/panels.h"
#include "ui/text_editor.h"
#include "ui/ui_panel.h"
#include "ui/ui_value.h"

namespace editor {

namespace {

void forget_operator(Operator* op) {
    // An operator's texts may be the document that the text error points at; clearing the error
    // means it no longer refers to a text of the removed operator.
    for (const auto& text : op->texts)
        if (text_error().doc == text.get()) text_error() = TextError{};
    EditorState& s = state();
    if (s.preview_operator == op) s.preview_operator = nullptr;
    if (s.params_operator == op) s.params_operator = nullptr;
    panels_forget_operator(op);
}

bool holds(const OperatorPage& page, const Operator* op) {
    return std::any_of(page.operators.begin(), page.operators.end(), [op](const auto& p) { return p.get() == op; });
}

// A page goes away with its operators, which are forgotten first.
void forget_page(OperatorPage* page) {
    EditorState& s = state();
    // Only the preview and parameter operators are looked up in the page; whichever lies on the
    // removed page is forgotten before the page's view is erased.
    for (Operator* op : {s.preview_operator, s.params_operator})
        if (op && holds(*page, op)) forget_operator(op);
    s.page_views.erase(page);
    panels_forget_page(page);
}

}  // namespace

EditorHost& editor_host() {
    static EditorHost host;
    return host;
}

EditorSettings::EditorSettings()
    : cam_speed(flt16_encode(8.0f)), cam_msens(flt16_encode(1.0f)), cam_fov(flt16_encode(90.0f)),
      end(flt16_encode(8.0f)), speed(flt16_encode(1.0f)) {}

void EditorState::reset() { *this = EditorState{}; }

EditorState& state() {
    static EditorState s;
    return s;
}

void install_editor() {
    document_hooks().forget_operator = forget_operator;
    document_hooks().forget_page = forget_page;
    ui_frame_hooks().frame_start = history_frame;
    install_song_history();
    // A value field whose typed text is no value says so in the status line.
    ui_hooks().report = [](const std::string& message) { state().status = message; };
}

PageView& page_view(const OperatorPage& page) { return state().page_views[&page]; }

uint8_t& selected_tab(const OperatorType& type) {
    // try_emplace inserts 0 only on the first lookup of a type code, and the scan then puts in the
    // default of the first PT_TABS row, so later calls keep the user's choice; a type with no tabs
    // row stays at 0.
    auto [it, added] = state().selected_tabs.try_emplace(type.type_code, 0);
    if (added)
        for (const ParamDescriptor* r = type.descriptors; r && r->type != PT_END; ++r)
            if (r->type == PT_TABS) {
                it->second = static_cast<uint8_t>(r->def);
                break;
            }
    return it->second;
}

void select_operator(Operator* op, SelectKind kind) {
    EditorState& s = state();
    if (kind == SelectKind::Params) {
        Operator* previous = s.params_operator;
        if (previous) {
            const uint32_t cat = category_of(previous->block.type_code);
            // Scene and engine operators keep their panels attached when the parameter panel moves
            // on to another operator.
            if (cat != CAT_SCENE && cat != CAT_ENGINE) panels_forget_operator(previous);
        }
        s.params_operator = op;
        open_params_panel(op);
    } else {
        s.preview_operator = op;
    }
}

void open_add_menu(OperatorPage& page, int mode) {
    // For example, the grid's '2' key passes 2 and switches the menu to meshes, while 'A' passes
    // -1 and reopens the list used last.
    if (mode >= 0) page_view(page).add_menu_mode = mode;
    open_add_panel(page);
}

std::string name_clash_notes() {
    std::string text;
    // Each clash is prefixed with "; ", so the result can be appended straight after a status
    // message; with no clashes the result is empty.
    for (const NameClash& clash : global_name_clashes()) text += "; " + name_clash_text(clash);
    return text;
}

}  // namespace editor
