#include "app/input.h"
#include "app/options_dialog.h"
#include "app/shell.h"
#include "platform/shell/shell_state.h"
#include "document/page.h"
#include "editor/editor_state.h"
#include "editor/project_session.h"
#include "music/music.h"
#include "operators/registry.h"
#include "operators/scene/engine_compute.h"
#include "operators/scene/render_state.h"
#include "operators/texture/texture_noise.h"
#include "ui/ui_font.h"
#include "ui/ui_state.h"
#include "script/convert.h"

#include <cstdio>
#include <string>

namespace {

// The capture rules move and show the system cursor of the main window.
struct WindowCursor : CursorControl {
    const window::Window& w;
    explicit WindowCursor(const window::Window& win) : w(win) {}
    void place(int32_t x, int32_t y) override { window::set_cursor_position(w, x, y); }
    void show(bool visible) override { window::show_cursor(visible); }
};

void prepare_music() {
    if (shell.settings.load_wav)
        music_load_wav();
    else
        music_render_song([](double fraction) { show_progress(static_cast<float>(fraction)); });
    // No status line exists before the editor opens: the reason goes to the console.
    std::string error;
    if (shell.settings.save_wav && !music_save_wav(kSongWavPath, kSongFrames, &error))
        std::fprintf(stderr, "%s\n", error.c_str());
    music_open_output();
}

// The title names the project and shows a "*" while it has unsaved changes.
void update_title(window::Window& main_window, std::string& shown) {
    const std::string title = editor::window_title();
    if (title == shown) return;
    main_window.set_title(title);
    shown = title;
}

void main_loop(window::Window& main_window) {
    WindowCursor cursor(main_window);
    const uint64_t frequency = window::counter_frequency();
    uint64_t previous = window::counter();
    std::string title;
    while (!editor::state().project.quit) {
        window::Message m;
        if (window::poll_message(main_window, m)) {
            // A close request ends the loop, unless unsaved changes make it ask first.
            if (main_window_message(m, cursor) && editor::close_requested()) return;
            continue;
        }
        const uint64_t now = window::counter();
        shell.frame_time = static_cast<float>(static_cast<double>(now - previous) / frequency);
        render_frame();
        update_title(main_window, title);
        previous = now;
    }
}

// The renderer draws on the shell's device, creates its shaders through the shell and
// binds the engine functions its scripts call.
void connect_renderer() {
    RenderHost& host = render_host();
    host.device = shell.device;
    host.create_vertex_shader = create_vertex_shader;
    host.frame_counter = &shell.frame_counter;
    install_engine_functions();
}

// The page editor puts the system cursor on the grid cell it scrolls to.
void connect_editor(const window::Window& main_window) {
    static const window::Window* cursor_window = nullptr;
    cursor_window = &main_window;
    editor::editor_host().place_cursor = [](int32_t x, int32_t y) {
        window::set_cursor_position(*cursor_window, x, y);
    };
}

// Everything made on the device goes before the device does, while the list of device
// resources still exists: the document's textures and buffers, the engine's render targets,
// the interface's font atlases and vertex buffer.
void release_editor_resources() {
    document().reset();
    ui_state().reset();
    font::ui_fonts.reset();
    release_rendering();
}

}  // namespace

int run_corvane(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: corvane [FILE.opg]\n");
        return 2;
    }
    install_operators();
    editor::install_editor();
    const ScriptSession scripts;  // "Code" rows compile on load and on "Compile"
    if (!run_options_dialog()) return 0;

    window::Window main_window;
    if (!main_window.create("Corvane", 0, 0, shell.screen_width, shell.screen_height, true, true)) {
        window::message_box("Can't setup Direct3D!", "Error!", nullptr);
        return 0;
    }
    shell.software_vertex_processing = !shell.settings.vs_1_1;
    if (!create_device(main_window)) {
        window::message_box("Can't setup Direct3D!", "Error!", &main_window);
        release_device();
        return 0;
    }
    texture_tables();
    connect_renderer();
    connect_editor(main_window);
    main_window.show_and_focus();
    main_window.client_origin(shell.window_x, shell.window_y);
    prepare_music();
    editor::open_project(argc == 2 ? argv[1] : "work.opg", argc == 2);
    main_loop(main_window);
    editor::end_session();
    release_editor_resources();
    editor::editor_host() = editor::EditorHost{};
    release_device();
    return 0;
}
