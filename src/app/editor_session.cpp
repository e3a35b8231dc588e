/*
 * Ties every layer's lifetime to an EditorSession: layers start bottom up and stop top down, with
 * rendering ended and the device released after the interface stops and before the headless layers
 * go. The connect calls route renderer and editor hooks to the shell's device, frame counter and
 * main window.
 */
#include "app/editor_session.h"

#include "app/shell.h"
#include "editor/editor_lifecycle.h"
#include "editor/editor_state.h"
#include "export/headless_session.h"
#include "operators/operators_lifecycle.h"
#include "operators/scene/render_state.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_lifecycle.h"

namespace {

const window::Window* cursor_window = nullptr;

void place_cursor(int32_t x, int32_t y) { window::set_cursor_position(*cursor_window, x, y); }

}  // namespace

void editor_session_start() {
    shell_layer_start();
    headless_session_start();
    ui_layer_start();
    editor::editor_layer_start();
}

void editor_session_stop() {
    editor::editor_layer_stop();
    ui_layer_stop();
    end_rendering();
    release_device();
    headless_session_stop();
    shell_layer_stop();
    // Forgotten at stop because place_cursor dereferences it, so connect_window must run again
    // before the editor next places the cursor.
    cursor_window = nullptr;
}

EditorSession::EditorSession() { editor_session_start(); }

EditorSession::~EditorSession() { editor_session_stop(); }

void EditorSession::connect_device() {
    begin_rendering(*shell().device);
    render_host().create_vertex_shader = create_vertex_shader;
    render_host().frame_counter = &shell().frame_counter;
}

void EditorSession::connect_window(const window::Window& main_window) {
    cursor_window = &main_window;
    editor::editor_host().place_cursor = place_cursor;
}
