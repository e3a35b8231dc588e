#include "editor/edit_history.h"

#include <algorithm>

#include "document/page.h"
#include "document/project_file.h"
#include "editor/editor_state.h"
#include "editor/project_session.h"
#include "platform/shell/shell_state.h"
#include "platform/window/window.h"
#include "ui/text_editor.h"
#include "ui/ui_state.h"
#include "ui/ui_value.h"

namespace editor {

namespace {

// The text editor changes the document with every key: its session ends when it loses
// the focus. A value field changes nothing before its text is committed.
bool text_editor_focused() {
    const UiState& ui = ui_state();
    return ui.focused && !ui.focused->hidden && ui.focused->callback == text_editor_panel;
}

// An operator the editor shows, by where it stands: the same place finds it again after
// its page was read anew.
struct Place {
    size_t page = 0;
    int32_t x = 0, y = 0;
    bool found = false;
};

Place place_of(const Operator* op) {
    const auto& pages = document().pages;
    for (size_t i = 0; op && i < pages.size(); ++i)
        for (const auto& held : pages[i]->operators)
            if (held.get() == op) return {i, op->x, op->y, true};
    return {};
}

Operator* at_place(const Place& place) {
    const auto& pages = document().pages;
    if (!place.found || place.page >= pages.size()) return nullptr;
    for (const auto& op : pages[place.page]->operators)
        if (op->x == place.x && op->y == place.y) return op.get();
    return nullptr;
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "'" : ", '") + name + "'";
    return text;
}

// What a step did, from the pages its undo or redo read again. Undoing an added page
// removes it, so `forward` says which way the report runs.
std::string describe(const RestoreReport& r, bool forward) {
    const auto& made = forward ? r.added : r.removed;
    const auto& gone = forward ? r.removed : r.added;
    std::string text;
    if (!made.empty()) text = (made.size() == 1 ? "adding page " : "adding pages ") + quoted_list(made);
    if (!gone.empty())
        text += (text.empty() ? "" : ", ") + std::string(gone.size() == 1 ? "removing page " : "removing pages ") +
                quoted_list(gone);
    if (!r.changed.empty())
        text += (text.empty() ? "a change on " : ", a change on ") +
                std::string(r.changed.size() == 1 ? "page " : "pages ") + quoted_list(r.changed);
    // What the history keeps beside the project is the song panel's score.
    if (r.companion_changed) text += text.empty() ? "a change to the song" : ", a change to the song";
    return text.empty() ? "a change" : text;
}

using Move = bool (*)(std::string*, RestoreReport*);

void move_in_history(Move move, const char* done, const char* none, bool forward) {
    // A value field open for typing closes without committing: what it shows would
    // otherwise be written back over the undone value.
    ui_edit_cancel();
    history_step();
    EditorState& s = state();
    const Place params = place_of(s.params_operator), preview = place_of(s.preview_operator);
    std::string label;
    RestoreReport report;
    if (!move(&label, &report)) {
        s.status = none;
        return;
    }
    if (Operator* op = at_place(params); op && op != s.params_operator) select_operator(op, SelectKind::Params);
    if (Operator* op = at_place(preview)) s.preview_operator = op;
    s.status = std::string(done) + (label.empty() ? describe(report, forward) : label);
}

// Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y and Ctrl+S, by the modifiers held when the key went down
// (a fast press may be over before the frame looks); true when the key was one of them.
bool shortcut(uint32_t key, uint32_t modifiers) {
    if (!(modifiers & window::MOD_CONTROL)) return false;
    if (key == 'Z' && (modifiers & window::MOD_SHIFT)) editor_redo();
    else if (key == 'Z') editor_undo();
    else if (key == 'Y') editor_redo();
    else if (key == 'S') save_project(state().project.path);
    else return false;
    return true;
}

}  // namespace

bool history_step(const std::string& label) {
    state().step_watch.pending = false;
    return history_record(label);
}

bool change_in_progress() { return shell().mouse_buttons != 0 || text_editor_focused(); }

void history_frame() {
    StepWatch& w = state().step_watch;
    if (w.pending && !change_in_progress()) history_step();
    if (shell().last_key || shell().last_char || shell().mouse_pressed || shell().mouse_buttons != w.buttons)
        w.pending = true;
    w.buttons = shell().mouse_buttons;
    if (shell().last_key && !text_editor_focused() && shortcut(shell().last_key, shell().last_key_modifiers)) {
        shell().last_key = 0;
        shell().last_char = 0;
    }
}

void editor_undo() { move_in_history(history_undo, "Undone: ", "Nothing to undo", false); }

void editor_redo() { move_in_history(history_redo, "Redone: ", "Nothing to redo", true); }

}  // namespace editor
