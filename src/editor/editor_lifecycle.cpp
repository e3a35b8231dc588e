/*
 * Brings the editor layer up, down and back to empty: reset empties the document before the editor
 * state, and start and stop also replace the host links and every hook.
 */
#include "editor/editor_lifecycle.h"

#include "editor/editor_state.h"
#include "ui/ui_panel.h"
#include "ui/ui_value.h"

namespace editor {

void editor_layer_start() {
    editor_layer_reset();
    editor_host() = EditorHost{};
    install_editor();
}

void editor_layer_stop() {
    editor_layer_reset();
    document_hooks() = DocumentHooks{};
    editor_host() = EditorHost{};
    ui_frame_hooks() = UiFrameHooks{};
    ui_hooks() = UiHooks{};
}

void editor_layer_reset() {
    document().reset();
    state().reset();
}

}  // namespace editor
